// vexel-dump --actions (every action list of the movie, disassembled) and --run (the movie
// played headlessly, printing only what its scripts trace).
#include <cstdio>
#include <sstream>

#include "core/movie/player.h"
#include "core/script/action_interpreter.h"
#include "core/script/builtin_script.h"
#include "core/script/compiled_code.h"
#include "core/script/disassembler.h"
#include "host/headless/headless_host.h"
#include "tools/vexel-dump/dump.h"
#include "tools/vexel-dump/json_writer.h"
#include "tools/vexel-dump/tag_walk.h"

namespace vexel::tools {

namespace {

constexpr int kFrameActionsTag = 12;
constexpr int kInitActionsTag = 59;
constexpr int kShowFrameTag = 1;

// Where an action list sits: its timeline ("movie" or "sprite N"), frame and kind.
struct ListPlace {
    // Held by reference, so a place must not outlive the string. The "sprite N" temporary made in
    // printIn lasts until the nested call returns, which covers its use.
    const std::string& owner;
    int32_t frame;
    int32_t initSprite;  // -1 for frame actions
};

// Two pointers choose the form of the output: a null compiledEngine gives the plain disassembly,
// and a null json gives text on stdout. printIn finds the lists, print formats one, and listing
// produces its lines.
struct ListPrinter {
    const MovieStream& s;
    ActionInterpreter* compiledEngine;  // with one, functions are listed compiled
    JsonWriter* json;

    std::string listing(int32_t start, int32_t length) const {
        return compiledEngine != nullptr ? compiledListing(*compiledEngine, s.data + start, length, s.version)
                                         : disassembleActions(s.data + start, length);
    }
    void printJson(const ListPlace& place, int32_t start, int32_t length, const std::string& text) const {
        json->beginObject();
        json->field("timeline", place.owner.c_str());
        json->field("frame", place.frame);
        json->field("kind", place.initSprite < 0 ? "frame actions" : "init actions");
        if (place.initSprite >= 0) json->field("sprite", place.initSprite);
        json->field("offset", start);
        json->field("length", length);
        json->key("lines");
        json->beginArray();
        // Reading by getline drops the newlines, and a final newline adds no empty entry: "a\nb\n"
        // becomes two values.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) json->value(line.c_str());
        json->endArray();
        json->endObject();
    }
    void print(const ListPlace& place, int32_t start, int32_t length) const {
        const std::string text = listing(start, length);
        // The listing is made once above and handed on, so both forms show the same lines.
        if (json != nullptr) return printJson(place, start, length, text);
        std::printf("%s frame %d: ", place.owner.c_str(), place.frame);
        if (place.initSprite < 0) std::printf("frame actions");
        else std::printf("init actions of sprite %d", place.initSprite);
        std::printf(", @%d, %d bytes\n", start, length);
        std::fputs(text.c_str(), stdout);
        // A listing without a final newline gets one here, so that the next character written
        // always leaves a blank line between lists.
        if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
        std::fputc('\n', stdout);
    }
    void printIn(int32_t start, int32_t end, const std::string& owner, int depth) const {
        // Local to the call, so a sprite counts its own frames from 0 and the count of the
        // enclosing timeline goes on undisturbed. It rises at each show-frame tag, so actions
        // before the first one belong to frame 0.
        int32_t frame = 0;
        walkTags(s, start, end, [&](int, const TagInfo& t) {
            if (t.code == kShowFrameTag) ++frame;
            if (t.code == kFrameActionsTag) {
                print({owner, frame, -1}, t.bodyStart, t.length);
            } else if (t.code == kInitActionsTag && t.length >= 2) {
                // Low byte first: the bytes 05 01 give 0x05 | 0x01 << 8 = 261.
                const int32_t sprite = s.data[t.bodyStart] | s.data[t.bodyStart + 1] << 8;
                print({owner, frame, sprite}, t.bodyStart + 2, t.length - 2);
            } else if (t.code == kSpriteTag && t.length >= 4 && depth < kMaxDumpNesting) {
                const unsigned id = s.data[t.bodyStart] | s.data[t.bodyStart + 1] << 8;
                printIn(spriteTagsStart(t), t.bodyStart + t.length, "sprite " + std::to_string(id), depth + 1);
            }
        });
    }
};

}  // namespace

void DumpHost::trace(const char* text) {
    if (collected == nullptr) return HeadlessHost::trace(text);
    // A std::string cannot be built from a null pointer, so a null text is kept as an empty entry.
    collected->push_back(text != nullptr ? text : "");
}

// The JSON form makes its own writer on stdout and produces a complete document, so it must not be
// called while another writer has an object open there.
void printBuiltinScript(bool json) {
    const std::string text = disassembleActions(builtinScriptBytes(), builtinScriptLength());
    if (!json) {
        std::printf("built-in class script, version %d, %d bytes\n", kBuiltinScriptVersion, builtinScriptLength());
        std::fputs(text.c_str(), stdout);
        return;
    }
    JsonWriter out(stdout);
    out.beginObject();
    out.field("version", kBuiltinScriptVersion);
    out.field("length", builtinScriptLength());
    out.key("lines");
    out.beginArray();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out.value(line.c_str());
    out.endArray();
    out.endObject();
    std::fputc('\n', stdout);
}

void printActions(const MovieStream& s, bool compiled, JsonWriter* json) {
    // One engine serves every list of the call and must outlive the printer, which keeps a pointer
    // to it when `compiled` is set.
    ActionInterpreter engine;
    const ListPrinter printer{s, compiled ? &engine : nullptr, json};
    if (json != nullptr) {
        json->key("actionLists");
        json->beginArray();
    }
    // Without a parsed header there is no first tag to start from, and the JSON member stays an
    // empty array.
    if (s.headerParsed) printer.printIn(s.firstTagPos, tagsEnd(s), "movie", 0);
    if (json != nullptr) json->endArray();
}

void runTraced(Player& player, HeadlessHost& host, int32_t maxFrames) {
    HeadlessDriver driver(host, player);
    // Zero as well as a negative value selects 1000 here, whereas printFrames takes 0 as a real
    // limit.
    int32_t limit = maxFrames > 0 ? maxFrames : 1000;
    MovieStream& s = player.level0;
    // The frame already loaded counts as the first, so the default limit allows at most 999
    // advances. The loop also ends when the root stops, on an abort request, or when the driver
    // does not advance the one frame asked for.
    for (int32_t shown = 1; shown < limit && s.playing && !player.abortRequested(); ++shown)
        if (driver.advanceFrames(1) != 1) break;
    std::fflush(stdout);
}

}  // namespace vexel::tools
