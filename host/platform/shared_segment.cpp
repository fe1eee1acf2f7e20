/*
 * Maps one block of memory shared by the processes that use the same names and guards it with a
 * named semaphore. openSharedSegment takes the lock, creates or opens the block, checks its layout
 * version and releases the lock; lockSegment and unlockSegment then bracket later use. Closing
 * only unmaps, leaving both names in place for other players.
 */
#include "host/platform/shared_segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vexel {
namespace {

// A holder that died with the lock held must not stall every other player for ever.
constexpr int lockWaitSeconds = 5;

bool waitFor(sem_t* lock) {
    // sem_timedwait takes an absolute CLOCK_REALTIME time, so one deadline holds across
    // interrupted waits.
    timespec due{};
    clock_gettime(CLOCK_REALTIME, &due);
    due.tv_sec += lockWaitSeconds;
    while (sem_timedwait(lock, &due) != 0)
        if (errno != EINTR) return false;
    return true;
}

void writeWord(uint8_t* block, int index, uint32_t value) {
    std::memcpy(block + index * 4, &value, 4);
}

}  // namespace

PosixSharedMemory::PosixSharedMemory(std::string lockName, std::string blockName)
    : lockName("/" + lockName), blockName("/" + blockName) {}

PosixSharedMemory::~PosixSharedMemory() { closeSharedSegment(); }

bool PosixSharedMemory::mapBlock(bool& created) {
    created = false;
    int fd = shm_open(blockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        created = true;
        if (ftruncate(fd, sharedSegmentSize) != 0) {
            ::close(fd);
            // An unsized block left under this name would be found by the next player and refused
            // as too short.
            shm_unlink(blockName.c_str());
            return false;
        }
    } else if (errno == EEXIST) {
        fd = shm_open(blockName.c_str(), O_RDWR | O_CLOEXEC, 0600);
    }
    if (fd < 0) return false;
    struct stat info {};
    // Touching a mapping beyond the end of its object raises SIGBUS, so a block that is too short
    // is refused.
    bool sized = fstat(fd, &info) == 0 && info.st_size >= sharedSegmentSize;
    void* mapped = sized ? mmap(nullptr, sharedSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                         : MAP_FAILED;
    ::close(fd);
    if (mapped == MAP_FAILED) return false;
    block = static_cast<uint8_t*>(mapped);
    return true;
}

uint8_t* PosixSharedMemory::openSharedSegment() {
    // One attempt until closeSharedSegment: after a failure, later calls return null without
    // waiting for the lock again.
    if (tried) return block;
    tried = true;
    lock = sem_open(lockName.c_str(), O_CREAT, 0600, 1);
    if (lock == SEM_FAILED) {
        lock = nullptr;
        return nullptr;
    }
    // Held while the header is written, so another player that takes the lock does not read it
    // half done.
    bool owned = waitFor(lock);
    bool created = false;
    if (owned && mapBlock(created)) {
        uint32_t first = 0;
        std::memcpy(&first, block, 4);
        if (created) {
            writeWord(block, 0, sharedSegmentLayoutVersion);
            writeWord(block, 1, 1);
            writeWord(block, 2, 0);
            writeWord(block, 3, 0);
            block[sharedSegmentFlagOffset] = 0;
        } else if (first != sharedSegmentLayoutVersion) {
            munmap(block, sharedSegmentSize);
            block = nullptr;
        }
    }
    if (owned) sem_post(lock);
    if (!block) {
        sem_close(lock);
        lock = nullptr;
    }
    return block;
}

void PosixSharedMemory::closeSharedSegment() {
    if (block) munmap(block, sharedSegmentSize);
    if (lock) sem_close(lock);
    block = nullptr;
    lock = nullptr;
    tried = false;
}

// Call unlockSegment only after this returned true; an extra post would let two holders in.
bool PosixSharedMemory::lockSegment() { return lock && waitFor(lock); }

void PosixSharedMemory::unlockSegment() {
    if (lock) sem_post(lock);
}

}  // namespace vexel
