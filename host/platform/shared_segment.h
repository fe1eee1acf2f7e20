// The shared-memory block of local connections (POSIX shared memory) and its named lock
// (a named semaphore), opened once per player.
#pragma once

#include <semaphore.h>

#include <string>

#include "core/host/shared_memory_service.h"

namespace vexel {

class PosixSharedMemory final : public SharedMemoryService {
public:
    // The names are those every player uses; tests give their own to stay apart.
    explicit PosixSharedMemory(std::string lockName = "QuorvadyneMutexOmega",
                               std::string blockName = "QuorvadyneFMOmega");
    ~PosixSharedMemory() override;
    PosixSharedMemory(const PosixSharedMemory&) = delete;
    PosixSharedMemory& operator=(const PosixSharedMemory&) = delete;

    uint8_t* openSharedSegment() override;
    void closeSharedSegment() override;
    bool lockSegment() override;
    void unlockSegment() override;

private:
    bool mapBlock(bool& created);

    std::string lockName;
    std::string blockName;
    sem_t* lock = nullptr;
    uint8_t* block = nullptr;
    bool tried = false;
};

}  // namespace vexel
