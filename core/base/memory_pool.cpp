/*
 * Hands out small records from malloc'd blocks and larger ones straight from the system heap.
 * FixedPool keeps its blocks in a doubly linked list, so allocate looks only at the head; release
 * finds the block through the word before the element and moves one that was full to the front.
 * GeneralAllocator picks a pool by size under its lock and stores the requested size ahead of the
 * memory, from which release works out the same pool again. FixedPool itself takes no lock.
 */
#include "core/base/memory_pool.h"

#include <cassert>
#include <cstdlib>

namespace vexel {

namespace {

constexpr int32_t kWord = static_cast<int32_t>(sizeof(void*));

int32_t roundUp(int32_t n, int32_t to) { return (n + to - 1) / to * to; }

}  // namespace

// A block header; its elements follow it directly.
struct FixedPool::Block {
    Block* next;
    Block* prev;
    // Null when the block is full; allocate and release both read fullness from this.
    void* freeList;
    int32_t used;
    int32_t padding;
};

void FixedPool::init(int32_t elementSize, int32_t perBlock, bool keepBlocks) {
    assert(head == nullptr && elementSize > 0 && perBlock > 0);
    // Elements are word-aligned so that records with pointers may live in them.
    elementBytes = roundUp(elementSize, kWord);
    slotBytes = elementBytes + kWord;
    int32_t fit = (kMaxBlockBytes - int32_t(sizeof(Block))) / slotBytes;
    // An element too big for the block limit still gets a block of its own.
    perBlockCount = perBlock < fit ? perBlock : (fit > 0 ? fit : 1);
    keep = keepBlocks;
}

FixedPool::Block* FixedPool::newBlock() {
    size_t bytes = sizeof(Block) + size_t(slotBytes) * size_t(perBlockCount);
    auto* b = static_cast<Block*>(std::malloc(bytes));
    if (b == nullptr) return nullptr;
    b->next = b->prev = nullptr;
    b->used = 0;
    b->freeList = nullptr;
    auto* base = reinterpret_cast<uint8_t*>(b + 1);
    // Running from the last slot down leaves the lowest address on top of the free list. A slot is
    // a word holding the block pointer, then the element, whose first word links the free list
    // until it is handed out.
    for (int32_t i = perBlockCount - 1; i >= 0; --i) {
        uint8_t* slot = base + size_t(i) * size_t(slotBytes);
        *reinterpret_cast<Block**>(slot) = b;
        void** element = reinterpret_cast<void**>(slot + kWord);
        *element = b->freeList;
        b->freeList = element;
    }
    ++blocks;
    return b;
}

void FixedPool::unlinkBlock(Block* b) {
    (b->prev ? b->prev->next : head) = b->next;
    (b->next ? b->next->prev : tail) = b->prev;
    b->next = b->prev = nullptr;
}

void FixedPool::pushFront(Block* b) {
    b->prev = nullptr;
    b->next = head;
    (head ? head->prev : tail) = b;
    head = b;
}

void FixedPool::pushBack(Block* b) {
    b->next = nullptr;
    b->prev = tail;
    (tail ? tail->next : head) = b;
    tail = b;
}

void* FixedPool::allocate() {
    if (slotBytes == 0) return nullptr;
    // Full blocks sit at the back, so a full head means that no block has room.
    if (head == nullptr || head->freeList == nullptr) {
        Block* b = newBlock();
        if (b == nullptr) return nullptr;
        pushFront(b);
    }
    Block* b = head;
    void** element = static_cast<void**>(b->freeList);
    b->freeList = *element;
    ++b->used;
    ++live;
    // A head that is also the tail is the only block and need not move.
    if (b->freeList == nullptr && b != tail) {
        unlinkBlock(b);
        pushBack(b);
    }
    return element;
}

void FixedPool::release(void* p) {
    if (p == nullptr) return;
    Block* b = *reinterpret_cast<Block**>(static_cast<uint8_t*>(p) - kWord);
    assert(b->used > 0 && live > 0);
    // Must be read before p joins the free list, which ends the full state.
    bool wasFull = b->freeList == nullptr;
    *static_cast<void**>(p) = b->freeList;
    b->freeList = p;
    --b->used;
    --live;
    if (b->used == 0 && !keep) {
        unlinkBlock(b);
        std::free(b);
        --blocks;
    } else if (wasFull) {
        unlinkBlock(b);
        pushFront(b);
    }
}

void FixedPool::reset() {
    while (head != nullptr) {
        Block* b = head;
        head = b->next;
        std::free(b);
    }
    tail = nullptr;
    live = blocks = 0;
    // A zero slotBytes makes allocate return null until init is called again.
    elementBytes = slotBytes = perBlockCount = 0;
    keep = false;
}

namespace {

constexpr size_t kClassSizes[GeneralAllocator::kClassCount] = {16, 32, 64, 128, 256, 512, 1024};
constexpr int32_t kClassCounts[GeneralAllocator::kClassCount] = {1200, 800, 400, 200, 100, 50, 25};
// The requested size is kept in this word before the memory handed out; it also tells
// release whether the memory came from a pool or straight from the system heap.
constexpr size_t kSizeWord = sizeof(size_t);

// Gives the smallest class that holds size: 16 gives 0, 17 gives 1, 1025 gives -1. allocate and
// release must get the same answer, so the stored size word has to stay intact.
int classFor(size_t size) {
    for (int i = 0; i < GeneralAllocator::kClassCount; ++i)
        if (size <= kClassSizes[i]) return i;
    return -1;
}

}  // namespace

// Sets a pool up on first use, so the caller must hold the lock. Elements are enlarged by the size
// word so that a request of the full class size still fits.
FixedPool& GeneralAllocator::poolFor(int index) {
    FixedPool& pool = pools[index];
    if (pool.elementSize() == 0)
        pool.init(int32_t(kClassSizes[index] + kSizeWord), kClassCounts[index]);
    return pool;
}

void* GeneralAllocator::allocate(size_t size) {
    // The upper bound keeps size + kSizeWord from wrapping round to a tiny request.
    if (size == 0 || size > SIZE_MAX / 2) return nullptr;
    int index = classFor(size);
    uint8_t* raw;
    if (index < 0) {
        raw = static_cast<uint8_t*>(std::malloc(size + kSizeWord));
        if (raw == nullptr) return nullptr;
    } else {
        std::lock_guard<std::mutex> guard(lock);
        raw = static_cast<uint8_t*>(poolFor(index).allocate());
        if (raw == nullptr) return nullptr;
    }
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + kSizeWord;
}

size_t GeneralAllocator::sizeOf(const void* p) {
    return p ? *reinterpret_cast<const size_t*>(static_cast<const uint8_t*>(p) - kSizeWord) : 0;
}

void GeneralAllocator::release(void* p) {
    if (p == nullptr) return;
    uint8_t* raw = static_cast<uint8_t*>(p) - kSizeWord;
    int index = classFor(sizeOf(p));
    if (index < 0) {
        std::free(raw);
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    pools[index].release(raw);
}

int32_t GeneralAllocator::liveInClass(int index) {
    std::lock_guard<std::mutex> guard(lock);
    return index >= 0 && index < kClassCount ? pools[index].liveCount() : 0;
}

GeneralAllocator& generalAllocator() {
    // Built on the first call; C++ guarantees that concurrent first calls construct it once.
    static GeneralAllocator instance;
    return instance;
}

}  // namespace vexel
