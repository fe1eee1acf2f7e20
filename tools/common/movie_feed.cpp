/*
 * Pushes movie bytes into a stream that is kept open for more and, after a refusal, works out the
 * cause from the header bytes the stream has kept.
 */
#include "tools/common/movie_feed.h"

namespace vexel::tools {

namespace {

uint32_t declaredLength(const MovieStream& s) {
    // Low byte first, each widened before its shift.
    const uint8_t* h = s.headerBytes;
    return uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
}

}  // namespace

bool feedMovie(MovieStream& s, const uint8_t* bytes, int32_t count, int32_t step) {
    s.load(bytes, count, step, kLoadKeepOpen);
    return s.errorState == kStreamGood && !s.allBytesPresent();
}

// Each check relies on the one before: the signature and length are read only once all header
// bytes are there. Lack of memory is what remains when none applies, so call this only after a
// refusal.
std::string refusedReason(const MovieStream& s) {
    if (s.headerCount < MovieStream::kHeaderSize)
        return "not a movie: only " + std::to_string(s.headerCount) + " bytes, a movie has at least 8";
    const uint8_t* h = s.headerBytes;
    const bool signature = (h[0] == 'Q' || h[0] == 'Z') && h[1] == 'V' && h[2] == 'M';
    if (!signature) return "not a movie: it does not start with \"QVM\" or \"ZVM\"";
    const uint32_t length = declaredLength(s);
    if (length < uint32_t(MovieStream::kHeaderSize)) return "not a movie: its declared length is below 8";
    if (length > uint32_t(MovieStream::maxMovieLength))
        return "the movie declares " + std::to_string(length) + " bytes, more than the movie limit of " +
               std::to_string(MovieStream::maxMovieLength >> 20) + " MiB";
    return "out of memory for a movie buffer of " + std::to_string(length) + " bytes";
}

}  // namespace vexel::tools
