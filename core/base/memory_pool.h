// Fixed-size block pool and the general allocator built on it. Records that the engine
// makes by the thousand (instances, characters, edges, fills) come from pools so that
// allocating one costs a free-list pop and never fragments the system heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vexel {

// Elements of one size, carved from blocks kept under 65000 bytes. Each element is preceded
// by one word pointing back to its block, and each block keeps its own free list, so freeing
// is O(1) and a block whose last element is freed goes back to the system heap (unless the
// pool keeps its blocks).
class FixedPool {
public:
    static constexpr int32_t kMaxBlockBytes = 65000;

    FixedPool() = default;
    FixedPool(int32_t elementSize, int32_t perBlock, bool keepBlocks = false) {
        init(elementSize, perBlock, keepBlocks);
    }
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;
    ~FixedPool() { reset(); }

    // Sets the element size and block size; only valid while the pool holds no blocks.
    void init(int32_t elementSize, int32_t perBlock, bool keepBlocks = false);
    // Uninitialised memory for one element, aligned for any pointer-sized field; null when
    // the pool is not initialised or the system heap is exhausted.
    void* allocate();
    // Returns an element to its block; p must come from this pool (or be null).
    void release(void* p);
    // Frees every block, live elements included, and forgets the configuration.
    void reset();

    int32_t elementSize() const { return elementBytes; }
    int32_t elementsPerBlock() const { return perBlockCount; }
    int32_t liveCount() const { return live; }
    int32_t blockCount() const { return blocks; }

private:
    struct Block;
    Block* newBlock();
    void unlinkBlock(Block* b);
    void pushFront(Block* b);
    void pushBack(Block* b);

    int32_t elementBytes = 0;
    int32_t slotBytes = 0;
    int32_t perBlockCount = 0;
    bool keep = false;
    // Blocks with free elements come first, full ones after them.
    Block* head = nullptr;
    Block* tail = nullptr;
    int32_t live = 0;
    int32_t blocks = 0;
};

// Seven size classes (16 to 1024 bytes) served by pools; larger requests go to the system
// heap. The requested size is kept in the word before the returned memory. One lock guards
// it so that any thread may allocate.
class GeneralAllocator {
public:
    static constexpr int kClassCount = 7;
    static constexpr size_t kLargestClass = 1024;

    GeneralAllocator() = default;
    GeneralAllocator(const GeneralAllocator&) = delete;
    GeneralAllocator& operator=(const GeneralAllocator&) = delete;

    // Null for a size of 0 or when memory is exhausted.
    void* allocate(size_t size);
    void release(void* p);
    // The size that was requested for p.
    static size_t sizeOf(const void* p);
    // Elements of class `index` in use, for tests and statistics.
    int32_t liveInClass(int index);

private:
    FixedPool& poolFor(int index);

    std::mutex lock;
    FixedPool pools[kClassCount];
};

// The allocator shared by the whole engine.
GeneralAllocator& generalAllocator();

}  // namespace vexel
