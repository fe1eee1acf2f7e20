// Files for settings, shared objects and downloads, and the helper programs kept beside
// the player's settings.
#pragma once

#include <cstdint>

namespace vexel {

enum class FileMode : int32_t {
    read = 0,              // an existing file, sequential reading
    write = 1,             // created or truncated, written through
    readWrite = 2,         // created or truncated, random access
    readWriteTemporary = 3 // as readWrite, deleted when closed
};

// Seek origins; any other value seeks from the current position.
constexpr int32_t seekFromStart = 1;
constexpr int32_t seekFromEnd = 2;
constexpr int32_t seekFromCurrent = 0;

constexpr int32_t invalidFile = -1;

class FileService {
public:
    virtual ~FileService() = default;
    virtual bool fileExists(const char* path) = 0;
    virtual int32_t openFile(const char* path, FileMode mode) = 0;  // invalidFile on failure
    virtual int32_t readFile(int32_t handle, void* buffer, int32_t count) = 0;
    virtual int32_t writeFile(int32_t handle, const void* bytes, int32_t count) = 0;
    // Returns the new position, or -1.
    virtual int64_t seekFile(int32_t handle, int64_t offset, int32_t origin) = 0;
    virtual bool closeFile(int32_t handle) = 0;
    virtual bool fileSize(const char* path, int64_t& size) = 0;
    // Both write a zero-terminated path into `out` and fail when it does not fit.
    virtual bool temporaryFileName(char* out, int32_t capacity) = 0;
    virtual bool appDataFolder(char* out, int32_t capacity) = 0;

    virtual bool isHelperRunning(const char* name) = 0;
    virtual bool isHelperInstalled(const char* name) = 0;
    virtual bool launchHelper(const char* name) = 0;
};

class NullFileService final : public FileService {
public:
    bool fileExists(const char*) override { return false; }
    int32_t openFile(const char*, FileMode) override { return invalidFile; }
    int32_t readFile(int32_t, void*, int32_t) override { return 0; }
    int32_t writeFile(int32_t, const void*, int32_t) override { return 0; }
    int64_t seekFile(int32_t, int64_t, int32_t) override { return -1; }
    bool closeFile(int32_t) override { return false; }
    bool fileSize(const char*, int64_t&) override { return false; }
    bool temporaryFileName(char*, int32_t) override { return false; }
    bool appDataFolder(char*, int32_t) override { return false; }
    bool isHelperRunning(const char*) override { return false; }
    bool isHelperInstalled(const char*) override { return false; }
    bool launchHelper(const char*) override { return false; }
};

}  // namespace vexel
