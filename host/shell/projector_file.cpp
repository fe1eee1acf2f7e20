/*
 * Builds and reads projector files with plain POSIX calls. writeProjector copies the player
 * without any movie it already carries, adds the new movie and a trailer under a temporary name,
 * then renames the result into place. Reading goes the other way: trailerOf checks the last eight
 * bytes, and readAppendedMovie uses the offset and length it finds. Every descriptor sits in a
 * FileHandle, so early returns close it, and errno is left for the caller to turn into a message
 * with projectorFailureText.
 */
#include "host/shell/projector_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vexel::shell {
namespace {

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. close() can be called early to learn whether it succeeded, and sets fd_ to -1 so the
// destructor does nothing afterwards.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool close() {
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

// Assembles the value byte by byte, so the result does not depend on the machine's byte order: 56
// 34 12 FA reads as 0xFA123456. Each byte is widened before its shift to keep the top one out of
// the sign bit of an int.
uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// pread may return less than asked, so the loop goes on from where it stopped. End of file before
// `count` bytes is a failure. The descriptor's own position is neither used nor moved.
bool readExactly(int fd, uint8_t* out, size_t count, off_t offset) {
    while (count > 0) {
        const ssize_t n = ::pread(fd, out, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += n;
        count -= size_t(n);
    }
    return true;
}

// Continues after short writes and retries when a signal interrupts the call. Data lands at the
// descriptor's current position, so successive calls append one after another.
bool writeAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        count -= size_t(n);
    }
    return true;
}

// Works back from the end of the file. With a size of 1008 and a stored length of 200, the trailer
// starts at 1000 and the movie at 1000 - 200 = 800. Each early return hands back the default
// trailer, whose `present` is false.
ProjectorTrailer trailerOf(int fd) {
    ProjectorTrailer trailer;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) < kProjectorTrailerSize) return trailer;
    uint8_t bytes[kProjectorTrailerSize];
    const uint64_t size = uint64_t(st.st_size);
    if (!readExactly(fd, bytes, sizeof bytes, off_t(size - kProjectorTrailerSize))) return trailer;
    const uint32_t length = readLe32(bytes + 4);
    if (readLe32(bytes) != kProjectorMarker || length == 0) return trailer;
    // Compared before the subtraction below, which is unsigned and would wrap to a huge offset if
    // the length were larger than the space before the trailer.
    if (length > size - kProjectorTrailerSize) return trailer;
    trailer.present = true;
    trailer.movieLength = length;
    trailer.movieOffset = size - kProjectorTrailerSize - length;
    return trailer;
}

// Copies the first `count` bytes of `in` to `out`.
bool copyPrefix(int in, int out, uint64_t count) {
    uint8_t buffer[65536];
    uint64_t offset = 0;
    while (offset < count) {
        const size_t piece = size_t(std::min<uint64_t>(sizeof buffer, count - offset));
        if (!readExactly(in, buffer, piece, off_t(offset))) return false;
        if (!writeAll(out, buffer, piece)) return false;
        offset += piece;
    }
    return true;
}

// Device and inode identify the file itself, so a link or another spelling of the path is
// recognised too. An output that does not exist yet makes stat fail and counts as a different
// file.
bool sameFile(int fd, const std::string& path) {
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool writeBody(int player, int out, const uint8_t* movie, size_t movieSize) {
    const ProjectorTrailer own = trailerOf(player);
    struct stat st {};
    if (::fstat(player, &st) != 0) return false;
    // A player that is itself a projector is cut where its movie starts. Otherwise each new
    // projector would carry the older movie along as dead weight.
    const uint64_t playerSize = own.present ? own.movieOffset : uint64_t(st.st_size);
    if (!copyPrefix(player, out, playerSize)) return false;
    if (!writeAll(out, movie, movieSize)) return false;
    uint8_t trailer[kProjectorTrailerSize];
    writeLe32(trailer, kProjectorMarker);
    writeLe32(trailer + 4, uint32_t(movieSize));
    if (!writeAll(out, trailer, sizeof trailer)) return false;
    // An executable projector keeps the player's permission bits.
    return ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
}

}  // namespace

ProjectorTrailer readProjectorTrailer(const std::string& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return {};
    return trailerOf(file.fd());
}

bool readAppendedMovie(const std::string& path, std::vector<uint8_t>& movie) {
    movie.clear();
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return false;
    const ProjectorTrailer trailer = trailerOf(file.fd());
    if (!trailer.present) return false;
    // trailerOf has already checked the length against the file's size, so a damaged trailer
    // cannot ask for more memory than the file has bytes.
    movie.resize(trailer.movieLength);
    if (readExactly(file.fd(), movie.data(), movie.size(), off_t(trailer.movieOffset))) return true;
    movie.clear();
    return false;
}

ProjectorStatus writeProjector(const std::string& playerPath, const uint8_t* movie,
                               size_t movieSize, const std::string& outputPath) {
    // The trailer keeps the length in 32 bits, so a larger movie could not be recorded. The test
    // comes before any file is opened or created.
    if (movie == nullptr || movieSize == 0 || movieSize > 0xFFFFFFFFu) {
        return ProjectorStatus::emptyMovie;
    }
    FileHandle player(::open(playerPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!player.valid()) return ProjectorStatus::cannotReadPlayer;
    // Has to come before the output is touched: the final rename would otherwise put the projector
    // in the player's place.
    if (sameFile(player.fd(), outputPath)) return ProjectorStatus::sameFileAsPlayer;
    // The same folder means the same file system, which rename needs. An existing output stays as
    // it was until the rename replaces it in one step.
    const std::string partial = outputPath + ".partial";
    FileHandle out(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out.valid()) return ProjectorStatus::cannotCreateOutput;
    const bool written = writeBody(player.fd(), out.fd(), movie, movieSize);
    // close() stands first so that it runs even after a failed write, and because some write
    // errors show up only there. The rename is reached when both went well.
    if (!out.close() || !written || ::rename(partial.c_str(), outputPath.c_str()) != 0) {
        const int error = errno;  // the failure's reason, not the clean-up's
        ::unlink(partial.c_str());
        errno = error;
        return ProjectorStatus::writeFailed;
    }
    return ProjectorStatus::ok;
}

const char* projectorStatusText(ProjectorStatus status) {
    switch (status) {
        case ProjectorStatus::ok: return "The projector was created.";
        case ProjectorStatus::emptyMovie: return "There is no movie to put into the projector.";
        case ProjectorStatus::cannotReadPlayer: return "The player program could not be read.";
        case ProjectorStatus::cannotCreateOutput: return "The projector file could not be created.";
        case ProjectorStatus::sameFileAsPlayer:
            return "The projector cannot replace the running player program.";
        case ProjectorStatus::writeFailed:
            return "Writing the projector failed; the partly written file was removed.";
    }
    return "";
}

std::string projectorFailureText(ProjectorStatus status, const std::string& outputPath, int error) {
    std::string text = projectorStatusText(status);
    // These two outcomes have nothing to do with the output's path or a system error, so their
    // text stands alone.
    if (status == ProjectorStatus::emptyMovie || status == ProjectorStatus::ok) return text;
    text += " (" + outputPath;
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return text + ")";
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // st_size tells the length of the content for regular files; pipes, devices and folders are
    // refused.
    if (!file.valid() || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    bytes.resize(size_t(st.st_size));
    // An empty file is a success with no bytes, unlike a failed read, which returns false.
    if (bytes.empty() || readExactly(file.fd(), bytes.data(), bytes.size(), 0)) return true;
    bytes.clear();
    return false;
}

}  // namespace vexel::shell
