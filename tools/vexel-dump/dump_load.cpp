#include <algorithm>
#include <climits>

#include "core/host/host_services.h"
#include "core/movie/movie_stream.h"
#include "core/movie/player.h"
#include "tools/common/movie_feed.h"
#include "tools/common/url_source.h"
#include "tools/vexel-dump/dump.h"

namespace vexel::tools {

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
        source, [&](const uint8_t* bytes, int32_t count) { return feedMovie(*s, bytes, count, step); }, reason);
    if (s->errorState != 0 || s->headerCount < MovieStream::kHeaderSize) {
        if (complete || s->headerCount == MovieStream::kHeaderSize) reason = refusedReason(*s);
        return false;
    }
    // What arrived is listed; the network's reason for the rest is noted.
    if (!complete && player.host != nullptr) player.host->note(reason.c_str());
    s->finishLoad(complete, s->version);
    if (toEnd) s->runToFrame(INT32_MAX);
    return true;
}

}  // namespace vexel::tools
