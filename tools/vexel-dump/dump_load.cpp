#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/movie/movie_stream.h"
#include "core/movie/player.h"
#include "tools/vexel-dump/dump.h"

namespace vexel::tools {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) reason = "read error (is it a folder?)";
    return !failed;
}

static std::string notAMovieReason(const std::vector<uint8_t>& bytes, const MovieStream& s) {
    if (bytes.size() < 8)
        return "not a movie: only " + std::to_string(bytes.size()) + " bytes, a movie has at least 8";
    if (s.errorState == kStreamOutOfMemory) return "out of memory for the movie buffer";
    bool signature = (bytes[0] == 'Q' || bytes[0] == 'Z') && bytes[1] == 'V' && bytes[2] == 'M';
    if (!signature) return "not a movie: the file does not start with \"QVM\" or \"ZVM\"";
    return "not a movie: its declared length is below 8";
}

bool loadMovie(Player& player, const std::vector<uint8_t>& bytes, int32_t chunk,
               std::string& reason) {
    MovieStream* s = player.openLevel(0, false, false);
    if (!s) {
        reason = "cannot open level 0";
        return false;
    }
    size_t step = static_cast<size_t>(std::max(chunk, 1));
    for (size_t at = 0; at < bytes.size() && s->errorState == 0; at += step) {
        size_t n = std::min(step, bytes.size() - at);
        s->pushData(bytes.data() + at, static_cast<int32_t>(n));
        s->updateProgress();
    }
    if (bytes.empty() || s->errorState != 0 || s->headerCount < 8) {
        reason = notAMovieReason(bytes, *s);
        return false;
    }
    s->finishLoad(true, s->version);
    s->runToFrame(INT32_MAX);
    return true;
}

}  // namespace vexel::tools
