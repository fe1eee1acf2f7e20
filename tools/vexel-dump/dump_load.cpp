#include <algorithm>
#include <climits>

#include "core/movie/movie_stream.h"
#include "core/movie/player.h"
#include "tools/common/url_source.h"
#include "tools/vexel-dump/dump.h"

namespace vexel::tools {

namespace {

std::string notAMovieReason(const MovieStream& s) {
    if (s.errorState == kStreamOutOfMemory) return "out of memory for the movie buffer";
    if (s.headerCount < MovieStream::kHeaderSize)
        return "not a movie: only " + std::to_string(s.headerCount) +
               " bytes, a movie has at least 8";
    const uint8_t* h = s.headerBytes;
    bool signature = (h[0] == 'Q' || h[0] == 'Z') && h[1] == 'V' && h[2] == 'M';
    if (!signature) return "not a movie: it does not start with \"QVM\" or \"ZVM\"";
    return "not a movie: its declared length is below 8";
}

}  // namespace

std::string truncationReason(const MovieStream& s) {
    if (s.bytesLoaded >= s.totalLength) return {};
    return "truncated: " + std::to_string(s.bytesLoaded) + " of the " + std::to_string(s.totalLength) +
           " bytes its header announces";
}

bool loadMovie(Player& player, const std::string& source, int32_t chunk, bool toEnd,
               std::string& reason) {
    MovieStream* s = player.openLevel(0, false, false);
    if (!s) {
        reason = "cannot open level 0";
        return false;
    }
    int32_t step = std::max(chunk, 1);
    // Pieces arrive as the file or the network delivers them; each is fed in `chunk`-byte
    // parts, as the projector does, so the result shows that chunking changes nothing.
    bool complete = readSource(
        source,
        [&](const uint8_t* bytes, int32_t count) { s->load(bytes, count, step, kLoadKeepOpen); },
        reason);
    if (s->errorState != 0 || s->headerCount < MovieStream::kHeaderSize) {
        if (complete || s->headerCount == MovieStream::kHeaderSize) reason = notAMovieReason(*s);
        return false;
    }
    s->finishLoad(complete, s->version);
    if (toEnd) s->runToFrame(INT32_MAX);
    return true;
}

}  // namespace vexel::tools
