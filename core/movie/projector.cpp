/*
 * Finds a movie appended to an executable and plays it into the player's level 0. The last eight
 * bytes are checked first and give the movie's length; its offset follows from the file size.
 * Level 0 is opened after these checks, then the bytes are pushed in order, and the progress
 * update and the end of the load close the sequence.
 */
#include "core/movie/projector.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "core/movie/movie_stream.h"
#include "core/movie/player.h"

namespace vexel {

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters: 56 34 12
// FA gives 0xFA123456.
uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Closes the file however the caller returns.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr) std::fclose(file);
    }
};

bool readTrailer(std::FILE* file, AppendedMovie& out) {
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    int64_t size = ftello(file);
    // The size test also catches the -1 that ftello returns on failure, before a negative seek
    // position can arise.
    if (size < kProjectorTrailerSize || fseeko(file, size - kProjectorTrailerSize, SEEK_SET) != 0)
        return false;
    uint8_t trailer[kProjectorTrailerSize];
    if (std::fread(trailer, 1, sizeof trailer, file) != sizeof trailer) return false;
    return parseProjectorTrailer(trailer, size, out);
}

// The level-0 URL: the executable's own path as a file URL.
void setFileUrl(MovieStream& stream, const char* path) {
    char url[4096];
    std::snprintf(url, sizeof url, "file://%s", path);
    stream.setUrl(url);
}

}  // namespace

bool parseProjectorTrailer(const uint8_t trailer[kProjectorTrailerSize], int64_t fileSize,
                           AppendedMovie& out) {
    if (loadU32(trailer) != kProjectorMagic) return false;
    uint32_t length = loadU32(trailer + 4);
    // Compared in 64 bits so a huge length cannot wrap. In a file of 1008 bytes the length may be
    // at most 1000; a length of 600 puts the movie at offset 400.
    if (int64_t(length) > fileSize - kProjectorTrailerSize) return false;
    out.length = length;
    out.offset = fileSize - kProjectorTrailerSize - int64_t(length);
    return true;
}

bool findAppendedMovie(const char* path, AppendedMovie& out) {
    if (path == nullptr) return false;
    FileCloser closer{std::fopen(path, "rb")};
    return closer.file != nullptr && readTrailer(closer.file, out);
}

bool loadAppendedMovie(Player& player, const char* path) {
    if (path == nullptr) return false;
    FileCloser closer{std::fopen(path, "rb")};
    AppendedMovie movie;
    if (closer.file == nullptr || !readTrailer(closer.file, movie)) return false;
    if (fseeko(closer.file, movie.offset, SEEK_SET) != 0) return false;
    MovieStream* stream = player.openLevel(0, false, false);
    if (stream == nullptr) return false;
    // Paths are already UTF-8 here, which is what movies after version 5 expect.
    setFileUrl(*stream, path);
    uint8_t chunk[kProjectorChunkSize];
    for (uint32_t left = movie.length; left > 0;) {
        size_t want = left < sizeof chunk ? left : sizeof chunk;
        size_t got = std::fread(chunk, 1, want, closer.file);
        // Without this exit, a file that ends early or fails to read would leave `left` unchanged
        // and the loop would not end.
        if (got == 0) break;
        stream->pushData(chunk, int32_t(got));
        left -= uint32_t(got);
    }
    stream->updateProgress();
    stream->finishLoad(true, player.level0.version);
    return true;
}

}  // namespace vexel
