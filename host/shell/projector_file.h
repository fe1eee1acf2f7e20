// The projector file: the player executable with one movie appended, followed by an
// eight-byte trailer (u32 marker, u32 movie length, both little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexel::shell {

constexpr uint32_t kProjectorMarker = 0xFA123456;
constexpr size_t kProjectorTrailerSize = 8;

struct ProjectorTrailer {
    bool present = false;
    uint64_t movieOffset = 0;  // where the appended movie starts
    uint32_t movieLength = 0;
};

// A trailer whose length does not fit in the file, or names an empty movie, counts as
// absent: the file is then a plain player.
ProjectorTrailer readProjectorTrailer(const std::string& path);

// Reads the appended movie; false when there is none or it cannot be read whole.
bool readAppendedMovie(const std::string& path, std::vector<uint8_t>& movie);

enum class ProjectorStatus {
    ok,
    emptyMovie,
    cannotReadPlayer,
    cannotCreateOutput,
    sameFileAsPlayer,
    writeFailed,
};

// Writes `outputPath` as a copy of the player at `playerPath` (without any movie that
// player carries) with `movie` appended and the trailer after it. The file is built under
// a temporary name beside the output and renamed into place only when every write went
// through, so a failure never leaves a partial projector behind.
ProjectorStatus writeProjector(const std::string& playerPath, const uint8_t* movie,
                               size_t movieSize, const std::string& outputPath);

const char* projectorStatusText(ProjectorStatus status);
// The status text with the output's path and the system's reason (`error`, an errno).
std::string projectorFailureText(ProjectorStatus status, const std::string& outputPath, int error);

// Reads a whole file (used for movies named on the command line).
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace vexel::shell
