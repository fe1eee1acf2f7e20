// Files, temporary names, the XDG data home and helper programs on Linux.
#pragma once

#include <string>
#include <vector>

#include "core/host/file_service.h"

namespace vexel {

class PosixFileService final : public FileService {
public:
    ~PosixFileService() override;

    bool fileExists(const char* path) override;
    int32_t openFile(const char* path, FileMode mode) override;
    int32_t readFile(int32_t handle, void* buffer, int32_t count) override;
    int32_t writeFile(int32_t handle, const void* bytes, int32_t count) override;
    int64_t seekFile(int32_t handle, int64_t offset, int32_t origin) override;
    bool closeFile(int32_t handle) override;
    bool fileSize(const char* path, int64_t& size) override;
    bool temporaryFileName(char* out, int32_t capacity) override;
    bool appDataFolder(char* out, int32_t capacity) override;

    bool isHelperRunning(const char* name) override;
    bool isHelperInstalled(const char* name) override;
    bool launchHelper(const char* name) override;

    // The program a helper name stands for, below the player's settings folder.
    bool helperPath(const char* name, std::string& path);

private:
    int descriptor(int32_t handle) const;

    std::vector<int> descriptors;
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::string dataHomeFolder();

}  // namespace vexel
