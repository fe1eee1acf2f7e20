// The block of memory that every player on the machine maps for local connections, and
// the named lock that guards it.
#pragma once

#include <cstdint>

namespace vexel {

constexpr int32_t sharedSegmentSize = 64528;
constexpr int32_t sharedSegmentFlagOffset = 40976;
constexpr uint32_t sharedSegmentLayoutVersion = 1;

class SharedMemoryService {
public:
    virtual ~SharedMemoryService() = default;
    // The mapped block of sharedSegmentSize bytes, or null when there is none. Opened once;
    // later calls give the same block.
    virtual uint8_t* openSharedSegment() = 0;
    virtual void closeSharedSegment() = 0;
    // The named lock the local-connection protocol holds around its accesses.
    virtual bool lockSegment() = 0;
    virtual void unlockSegment() = 0;
};

class NullSharedMemoryService final : public SharedMemoryService {
public:
    uint8_t* openSharedSegment() override { return nullptr; }
    void closeSharedSegment() override {}
    bool lockSegment() override { return false; }
    void unlockSegment() override {}
};

}  // namespace vexel
