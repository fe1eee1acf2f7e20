// Walking the complete tags of a movie buffer (or of a sprite's body) for the dumps.
#pragma once

#include <cstdint>

#include "core/movie/movie_stream.h"
#include "core/base/tag_reader.h"

namespace vexel::tools {

constexpr int kSpriteTag = 39;
// Sprites inside sprites are listed to this depth.
constexpr int kMaxDumpNesting = 8;

struct TagInfo {
    int code;
    int32_t offset;
    int32_t length;
    int32_t bodyStart;
};

constexpr int kEndTag = 0;

// Visits every complete tag in [start, end) of the movie buffer with its index, up to and
// including the End tag, where the player stops reading a timeline. Returns the offset
// after the End tag, or -1 when the tags ran out before one.
template <class F>
int32_t walkTags(const MovieStream& s, int32_t start, int32_t end, F&& visit) {
    TagReader r(s.data, start, end, s.version);
    for (int index = 0;; ++index) {
        int code = r.nextTag(end);
        if (code < 0) return -1;
        visit(index, TagInfo{code, r.tagStart, r.tagEnd - r.pos, r.pos});
        r.pos = r.tagEnd;
        if (code == kEndTag) return r.pos;
    }
}

// A sprite's own tags start after its id and frame count.
inline int32_t spriteTagsStart(const TagInfo& t) { return t.bodyStart + 4; }
inline int32_t tagsEnd(const MovieStream& s) {
    return s.bytesLoaded < s.totalLength ? s.bytesLoaded : s.totalLength;
}

}  // namespace vexel::tools
