/*
 * Hands out small integer handles for files, and finds, checks and starts helper programs. A
 * handle is an index into the descriptors table: openFile fills a slot, descriptor looks it up for
 * reads, writes and seeks, and closeFile empties it. The helper calls check the name first, and
 * those that need a path build it under dataHomeFolder. Nothing here takes a mutex, so calls that
 * share one table must not overlap between threads.
 */
#include "host/platform/file_service.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/platform/process_launch.h"

namespace vexel {
namespace {

// The terminating zero must fit too: ten characters need a capacity of 11. On failure nothing is
// written to out.
bool copyOut(const std::string& text, char* out, int32_t capacity) {
    if (!out || capacity <= 0 || text.size() >= static_cast<size_t>(capacity)) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

int openFlags(FileMode mode) {
    switch (mode) {
    case FileMode::read: return O_RDONLY;
    case FileMode::write: return O_WRONLY | O_CREAT | O_TRUNC | O_SYNC;
    case FileMode::readWrite:
    case FileMode::readWriteTemporary: return O_RDWR | O_CREAT | O_TRUNC;
    }
    return -1;
}

}  // namespace

std::string dataHomeFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

PosixFileService::~PosixFileService() {
    for (int fd : descriptors)
        if (fd >= 0) ::close(fd);
}

bool PosixFileService::fileExists(const char* path) {
    struct stat info {};
    return path && *path && ::stat(path, &info) == 0;
}

// Files are opened without sharing: a second open of a file already open fails.
int32_t PosixFileService::openFile(const char* path, FileMode mode) {
    int flags = openFlags(mode);
    if (!path || !*path || flags < 0) return invalidFile;
    int fd = ::open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0) return invalidFile;
    struct stat info {};
    // flock belongs to the open file description, so a second open fails even within this process;
    // LOCK_NB makes it fail at once instead of waiting.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return invalidFile;
    }
    // The name goes at once while the data lives until the descriptor closes, so even a crash
    // leaves no file behind.
    if (mode == FileMode::readWriteTemporary) ::unlink(path);
    // Reuses the lowest empty slot so the table stays small: with 0, 1 and 2 open, closing 1 makes
    // the next open return 1.
    for (size_t i = 0; i < descriptors.size(); ++i)
        if (descriptors[i] < 0) {
            descriptors[i] = fd;
            return static_cast<int32_t>(i);
        }
    descriptors.push_back(fd);
    return static_cast<int32_t>(descriptors.size() - 1);
}

int PosixFileService::descriptor(int32_t handle) const {
    if (handle < 0 || static_cast<size_t>(handle) >= descriptors.size()) return -1;
    return descriptors[handle];
}

// End of file, a read error and a bad handle all give 0, so a caller cannot tell them apart.
int32_t PosixFileService::readFile(int32_t handle, void* buffer, int32_t count) {
    int fd = descriptor(handle);
    if (fd < 0 || !buffer || count <= 0) return 0;
    ssize_t n = ::read(fd, buffer, static_cast<size_t>(count));
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t PosixFileService::writeFile(int32_t handle, const void* bytes, int32_t count) {
    int fd = descriptor(handle);
    if (fd < 0 || !bytes || count <= 0) return 0;
    ssize_t n = ::write(fd, bytes, static_cast<size_t>(count));
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t PosixFileService::seekFile(int32_t handle, int64_t offset, int32_t origin) {
    int fd = descriptor(handle);
    if (fd < 0) return -1;
    int whence = origin == seekFromStart ? SEEK_SET : origin == seekFromEnd ? SEEK_END : SEEK_CUR;
    return ::lseek(fd, offset, whence);
}

bool PosixFileService::closeFile(int32_t handle) {
    int fd = descriptor(handle);
    if (fd < 0) return false;
    // The slot is freed before the close, so the handle is gone even when close reports an error.
    descriptors[handle] = -1;
    return ::close(fd) == 0;
}

bool PosixFileService::fileSize(const char* path, int64_t& size) {
    // Going through openFile means a file that is already open and locked gives false here; size
    // is then left unchanged.
    int32_t handle = openFile(path, FileMode::read);
    if (handle == invalidFile) return false;
    struct stat info {};
    bool ok = fstat(descriptors[handle], &info) == 0;
    size = ok ? info.st_size : 0;
    closeFile(handle);
    return ok;
}

bool PosixFileService::temporaryFileName(char* out, int32_t capacity) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && folder[0] == '/' ? folder : "/tmp") + "/vxl-XXXXXX";
    // mkstemp fills in the X characters in place and creates the file, which stays on disk, empty,
    // to hold the name.
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    return copyOut(pattern, out, capacity);
}

bool PosixFileService::appDataFolder(char* out, int32_t capacity) {
    return copyOut(dataHomeFolder(), out, capacity);
}

// A running helper holds a named lock; creating the lock succeeds only when it does not.
bool PosixFileService::isHelperRunning(const char* name) {
    if (!isValidHelperName(name)) return false;
    std::string lockName = std::string("/QuorvadyneMutexGamma") + name;
    sem_t* lock = sem_open(lockName.c_str(), O_CREAT | O_EXCL, 0600, 1);
    if (lock == SEM_FAILED) return errno == EEXIST;
    sem_close(lock);
    // The probe's own lock is removed, or the next check would take it for a running helper.
    sem_unlink(lockName.c_str());
    return false;
}

bool PosixFileService::helperPath(const char* name, std::string& path) {
    if (!isValidHelperName(name)) return false;
    path = dataHomeFolder() + "/Quorvadyne/Vexel Player/Helpers/" + name + "/" + name;
    return true;
}

bool PosixFileService::isHelperInstalled(const char* name) {
    std::string path;
    struct stat info {};
    return helperPath(name, path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFileService::launchHelper(const char* name) {
    std::string path;
    if (!isHelperInstalled(name) || !helperPath(name, path)) return false;
    std::string folder = path.substr(0, path.rfind('/'));
    return launchDetached({path}, folder.c_str());
}

}  // namespace vexel
