/*
 * Prints a loaded movie as text or JSON: its header, load state, nested tag list and characters.
 * Both forms follow the same path: walkTags goes through the bytes of the root timeline, a sprite
 * tag makes the printer call itself on the tags inside, and the position returned by the outermost
 * walk yields the count of bytes after the End tag. The characters come from the dictionary
 * instead of the bytes, so they show what the engine has defined. Before the header is parsed
 * there is no tag walk, and each form deals with that case itself.
 */
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/movie/movie_stream.h"
#include "core/movie/tag_names.h"
#include "core/base/tag_reader.h"
#include "tools/vexel-dump/dump.h"
#include "tools/vexel-dump/json_writer.h"
#include "tools/vexel-dump/tag_walk.h"

namespace vexel::tools {

namespace {

// Returns the position that walkTags gives for this range. Only the outermost result is used, for
// the unread bytes; the nested calls drop theirs.
int32_t printTagsText(const MovieStream& s, int32_t start, int32_t end, int depth) {
    return walkTags(s, start, end, [&](int index, const TagInfo& t) {
        std::printf("%*s%5d  @%-8d %3d %-20s %d\n", depth * 4, "", index, t.offset, t.code,
                    tagName(t.code), t.length);
        // A sprite body shorter than 4 bytes has no room for what precedes its tags, so it is
        // listed without children. The nesting limit bounds the recursion however deep the movie
        // nests its sprites.
        if (t.code == kSpriteTag && depth < kMaxDumpNesting && t.length >= 4)
            printTagsText(s, spriteTagsStart(t), t.bodyStart + t.length, depth + 1);
    });
}

// The JSON twin of printTagsText, with the same conditions for descending. It opens an array at
// once, so the caller must have just written the key it belongs to.
int32_t printTagsJson(JsonWriter& out, const MovieStream& s, int32_t start, int32_t end, int depth) {
    out.beginArray();
    const int32_t after = walkTags(s, start, end, [&](int index, const TagInfo& t) {
        out.beginObject();
        out.field("index", index);
        out.field("code", t.code);
        out.field("name", tagName(t.code));
        out.field("offset", t.offset);
        out.field("length", t.length);
        if (t.code == kSpriteTag && depth < kMaxDumpNesting && t.length >= 4) {
            out.key("tags");
            printTagsJson(out, s, spriteTagsStart(t), t.bodyStart + t.length, depth + 1);
        }
        out.endObject();
    });
    out.endArray();
    return after;
}

// The bytes of the movie after the root timeline's End tag, which the player never reads.
int32_t unreadAfterEnd(const MovieStream& s, int32_t after) {
    // A negative position means there was no usable end and counts as nothing unread. With an
    // announced length of 1000 and a walk that ended at 990, the result is 10.
    return after < 0 || s.totalLength < after ? 0 : s.totalLength - after;
}

// Sorting by id makes the listing independent of the order in which the dictionary visits its
// characters. The pointers refer to the dictionary's own characters, so the list must not outlive
// them.
std::vector<const Character*> sortedCharacters(const MovieStream& s) {
    std::vector<const Character*> list;
    s.dictionary.forEachCharacter([&](const Character& c) { list.push_back(&c); });
    std::sort(list.begin(), list.end(),
              [](const Character* a, const Character* b) { return a->id < b->id; });
    return list;
}

}  // namespace

const char* framesLoadedMeaning(const MovieStream& s) {
    // The sentinel is tested before the sign, so it gets its own text whatever its value is.
    if (s.framesLoaded == MovieStream::kAllFramesLoaded) return "every frame present";
    if (s.framesLoaded < 0) return "no frame complete yet";
    return "index of the last complete frame";
}

int32_t completeFrames(const MovieStream& s) {
    int32_t frames = 0;
    // Adds one for each tag of code 1, which ends a frame. The callback does not descend into
    // sprites, so their frames are not counted, and an unparsed header gives 0.
    if (s.headerParsed) walkTags(s, s.firstTagPos, tagsEnd(s), [&](int, const TagInfo& t) { frames += t.code == 1; });
    return frames;
}

void printText(const MovieStream& s) {
    // The precision in %.3s stops the read after three bytes, so the header bytes need no
    // terminator.
    std::printf("container: signature %.3s, version %d, length %d%s\n",
                reinterpret_cast<const char*>(s.headerBytes), s.version, s.totalLength,
                s.isCompressed() ? " (compressed)" : "");
    std::printf("loaded: %d bytes, framesLoaded %d (%s), %d complete frames, errorState %d\n",
                s.bytesLoaded, s.framesLoaded, framesLoadedMeaning(s), completeFrames(s), s.errorState);
    if (!s.headerParsed) {
        std::printf("movie header: not yet present\n");
        return;
    }
    const Rect& r = s.stageRect;
    std::printf("stage: x %d..%d, y %d..%d twips (%d x %d pixels)\n", r.xmin, r.xmax, r.ymin,
                r.ymax, s.stageWidth(), s.stageHeight());
    // The rate is 16.16 fixed point. For 0x000C8000 the whole part is 12, the fraction is 0x8000 *
    // 1000 >> 16 = 500, and the shift by 8 gives 0x0C80, so the line reads 12.500 fps (0x0C80).
    std::printf("frame rate: %d.%03d fps (0x%04X), interval %d ms, frame count %d\n",
                s.frameRate >> 16, ((s.frameRate & 0xFFFF) * 1000) >> 16, s.frameRate >> 8,
                s.frameInterval, s.frameCount);
    std::printf("\ntags: index  offset   code name                 length\n");
    // The tag list is printed while this argument is evaluated, so it comes out before the line
    // about unread bytes.
    const int32_t unread = unreadAfterEnd(s, printTagsText(s, s.firstTagPos, tagsEnd(s), 0));
    if (unread > 0) std::printf("%d bytes follow the End tag and are not read\n", unread);
    std::printf("\ncharacters (%d):\n", s.dictionary.characterCount());
    for (const Character* c : sortedCharacters(s)) {
        std::printf("  id %5u  %-10s tag %-3u", c->id, characterKindName(c->kind), c->tagCode);
        if (!c->bounds.isEmpty())
            std::printf("  bounds %d..%d, %d..%d", c->bounds.xmin, c->bounds.xmax, c->bounds.ymin,
                        c->bounds.ymax);
        if (c->exportName) std::printf("  exported as \"%s\"", c->exportName);
        std::printf("\n");
    }
}

// Writes members only, neither opening nor closing an object, so the caller must have one open and
// can add members of its own.
void printJson(JsonWriter& out, const MovieStream& s) {
    // Copied into a terminated array because the writer takes a C string.
    char signature[4] = {static_cast<char>(s.headerBytes[0]), static_cast<char>(s.headerBytes[1]),
                         static_cast<char>(s.headerBytes[2]), 0};
    out.field("signature", signature);
    out.field("version", static_cast<int>(s.version));
    out.field("length", s.totalLength);
    out.field("compressed", s.isCompressed());
    out.field("bytesLoaded", s.bytesLoaded);
    out.key("stage");
    out.beginObject();
    out.field("xmin", s.stageRect.xmin);
    out.field("xmax", s.stageRect.xmax);
    out.field("ymin", s.stageRect.ymin);
    out.field("ymax", s.stageRect.ymax);
    out.endObject();
    out.field("frameRate", s.frameRate >> 8);  // the header's 8.8 field as stored
    out.field("framesPerSecond", double(s.frameRate) / 65536.0);
    out.field("frameCount", static_cast<int>(s.frameCount));
    out.field("frameInterval", s.frameInterval);
    out.field("framesLoaded", s.framesLoaded);
    out.field("framesLoadedMeaning", framesLoadedMeaning(s));
    out.field("completeFrames", completeFrames(s));
    out.field("errorState", s.errorState);
    out.key("tags");
    // Stays -1 when the header is not parsed, which unreadAfterEnd turns into 0. "tags" is then an
    // empty array, so a reader finds the same keys in both cases.
    int32_t after = -1;
    if (s.headerParsed) {
        after = printTagsJson(out, s, s.firstTagPos, tagsEnd(s), 0);
    } else {
        out.beginArray();
        out.endArray();
    }
    out.field("unreadAfterEnd", unreadAfterEnd(s, after));
    out.key("characters");
    out.beginArray();
    for (const Character* c : sortedCharacters(s)) {
        out.beginObject();
        out.field("id", static_cast<int>(c->id));
        out.field("kind", characterKindName(c->kind));
        out.field("tag", static_cast<int>(c->tagCode));
        if (c->exportName) out.field("exportName", static_cast<const char*>(c->exportName));
        out.endObject();
    }
    out.endArray();
}

}  // namespace vexel::tools
