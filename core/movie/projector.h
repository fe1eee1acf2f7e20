// The projector trailer: a movie appended to the player's own executable is followed by the
// magic 0xFA123456 and the movie's length, both unsigned 32-bit little-endian.
#pragma once

#include <cstdint>

namespace vexel {

class Player;

constexpr uint32_t kProjectorMagic = 0xFA123456u;
constexpr int32_t kProjectorTrailerSize = 8;
// The appended movie is fed to level 0 in chunks of this size, like a network load.
constexpr int32_t kProjectorChunkSize = 1024;

struct AppendedMovie {
    int64_t offset = 0;
    uint32_t length = 0;
};

// Reads the trailer of a file of `fileSize` bytes; false when the magic is wrong or the
// announced movie does not fit in front of the trailer.
bool parseProjectorTrailer(const uint8_t trailer[kProjectorTrailerSize], int64_t fileSize,
                           AppendedMovie& out);
// The appended movie of the file at `path`, if it has one.
bool findAppendedMovie(const char* path, AppendedMovie& out);
// Start-up of a projector: feeds the movie appended to `path` to level 0 and finishes the
// load. False (and the player untouched) when the file has no appended movie.
bool loadAppendedMovie(Player& player, const char* path);

}  // namespace vexel
