// vexel-dump --actions (every action list of the movie, disassembled) and --run (the movie
// played headlessly, printing only what its scripts trace).
#include <cstdio>

#include "core/movie/player.h"
#include "core/script/action_interpreter.h"
#include "core/script/compiled_code.h"
#include "core/script/disassembler.h"
#include "host/headless/headless_host.h"
#include "tools/vexel-dump/dump.h"
#include "tools/vexel-dump/tag_walk.h"

namespace vexel::tools {

namespace {

constexpr int kFrameActionsTag = 12;
constexpr int kInitActionsTag = 59;
constexpr int kShowFrameTag = 1;

// With an engine, the list's functions are listed in their compiled form instead.
ActionInterpreter* compiledEngine = nullptr;

void printList(const char* where, const MovieStream& s, int32_t start, int32_t length) {
    std::printf("%s, @%d, %d bytes\n", where, start, length);
    std::string text = compiledEngine != nullptr
                           ? compiledListing(*compiledEngine, s.data + start, length, s.version)
                           : disassembleActions(s.data + start, length);
    std::fputs(text.c_str(), stdout);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
    std::fputc('\n', stdout);
}

// `owner` names the timeline: "movie" or "sprite N".
void printActionsIn(const MovieStream& s, int32_t start, int32_t end, const std::string& owner,
                    int depth) {
    int32_t frame = 0;
    walkTags(s, start, end, [&](int, const TagInfo& t) {
        char where[96];
        if (t.code == kShowFrameTag) ++frame;
        if (t.code == kFrameActionsTag) {
            std::snprintf(where, sizeof where, "%s frame %d: frame actions", owner.c_str(), frame);
            printList(where, s, t.bodyStart, t.length);
        } else if (t.code == kInitActionsTag && t.length >= 2) {
            unsigned sprite = s.data[t.bodyStart] | s.data[t.bodyStart + 1] << 8;
            std::snprintf(where, sizeof where, "%s frame %d: init actions of sprite %u",
                          owner.c_str(), frame, sprite);
            printList(where, s, t.bodyStart + 2, t.length - 2);
        } else if (t.code == kSpriteTag && t.length >= 4 && depth < kMaxDumpNesting) {
            unsigned id = s.data[t.bodyStart] | s.data[t.bodyStart + 1] << 8;
            printActionsIn(s, spriteTagsStart(t), t.bodyStart + t.length,
                           "sprite " + std::to_string(id), depth + 1);
        }
    });
}

}  // namespace

void printActions(const MovieStream& s, bool compiled) {
    ActionInterpreter engine;
    compiledEngine = compiled ? &engine : nullptr;
    if (s.headerParsed) printActionsIn(s, s.firstTagPos, tagsEnd(s), "movie", 0);
    compiledEngine = nullptr;
}

void runTraced(Player& player, HeadlessHost& host, int32_t maxFrames) {
    HeadlessDriver driver(host, player);
    int32_t limit = maxFrames > 0 ? maxFrames : 1000;
    MovieStream& s = player.level0;
    for (int32_t shown = 1; shown < limit && s.playing && !player.abortRequested(); ++shown)
        if (driver.advanceFrames(1) != 1) break;
    std::fflush(stdout);
}

}  // namespace vexel::tools
