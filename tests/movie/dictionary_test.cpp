/*
 * Checks the two allocators first and then the character dictionary, which maps ids and export
 * names to character records. The pool tests follow blocks as elements are taken and released, and
 * the allocator tests follow live counts per size class. The dictionary tests define a record,
 * fill in its kind, decoded form or import link, and then look it up, free it or reset the
 * dictionary. Import tests link several dictionaries, where a lookup in one may end in a record
 * owned by another.
 */
#include "core/movie/character_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/base/memory_pool.h"

namespace vexel {
namespace {

TEST(FixedPool, DefaultPoolAllocatesNothing) {
    FixedPool pool;
    EXPECT_EQ(pool.allocate(), nullptr);
    EXPECT_EQ(pool.blockCount(), 0);
}

TEST(FixedPool, BlocksComeAndGoWithTheirElements) {
    // The requested 10 bytes are rounded up to a multiple of the pointer size. With 32 elements to
    // a block, the 33rd allocation below has to open a second one.
    FixedPool pool(10, 32);
    EXPECT_EQ(pool.elementSize() % int32_t(sizeof(void*)), 0);
    EXPECT_GE(pool.elementSize(), 10);
    std::vector<void*> cells;
    for (int i = 0; i < 33; ++i) cells.push_back(pool.allocate());
    EXPECT_EQ(pool.blockCount(), 2);
    EXPECT_EQ(std::set<void*>(cells.begin(), cells.end()).size(), 33u);
    // Writing each cell to its full size would damage a neighbour if cells overlapped, and the
    // releases below then work on cells whose contents were overwritten.
    for (void* c : cells) std::memset(c, 0xAB, size_t(pool.elementSize()));
    pool.release(cells.back());  // the only element of the second block
    EXPECT_EQ(pool.blockCount(), 1);
    pool.release(cells[3]);
    EXPECT_EQ(pool.allocate(), cells[3]) << "a freed element is reused first";
    // The loop stops at 32 because cells[32] was released above. cells[3] was released too, but
    // the allocation after it handed the same cell out again, so it is released here once more.
    for (int i = 0; i < 32; ++i) pool.release(cells[size_t(i)]);
    EXPECT_EQ(pool.blockCount(), 0);
    EXPECT_EQ(pool.liveCount(), 0);
}

TEST(FixedPool, KeptBlocksAndBlockSizeLimit) {
    FixedPool kept(16, 8, true);
    void* a = kept.allocate();
    kept.release(a);
    EXPECT_EQ(kept.blockCount(), 1) << "a pool that keeps its blocks does not return them";
    // The 32 elements are a request that gives way to the block size limit. Elements of 3000 bytes
    // still share a block, while elements of 70000 bytes get one each.
    FixedPool big(3000, 32);
    EXPECT_LT(int64_t(big.elementsPerBlock()) * (big.elementSize() + 8), FixedPool::kMaxBlockBytes);
    EXPECT_GT(big.elementsPerBlock(), 1);
    FixedPool huge(70000, 32);
    EXPECT_EQ(huge.elementsPerBlock(), 1);
    EXPECT_NE(huge.allocate(), nullptr);
    // The element is still allocated here, so reset has to drop blocks that are in use.
    huge.reset();
    EXPECT_EQ(huge.blockCount(), 0);
}

TEST(GeneralAllocator, SizeClassesAndLargeRequests) {
    GeneralAllocator heap;
    // The expected classes fit limits that double from 16 bytes: 17 needs 32, which is class 1,
    // 100 needs 128, class 3, and 1024 is class 6.
    const std::pair<size_t, int> cases[] = {{1, 0}, {16, 0}, {17, 1}, {100, 3}, {1024, 6}};
    for (auto [size, cls] : cases) {
        int32_t before = heap.liveInClass(cls);
        void* p = heap.allocate(size);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5C, size);
        // The size reported is the one asked for, not the rounded size of the class.
        EXPECT_EQ(GeneralAllocator::sizeOf(p), size);
        EXPECT_EQ(heap.liveInClass(cls), before + 1) << size;
        heap.release(p);
        EXPECT_EQ(heap.liveInClass(cls), before);
    }
    void* large = heap.allocate(5000);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 5000);
    EXPECT_EQ(GeneralAllocator::sizeOf(large), 5000u);
    // A request of 5000 bytes is counted in no size class, so every class stays at zero while it
    // is live.
    for (int cls = 0; cls < GeneralAllocator::kClassCount; ++cls) EXPECT_EQ(heap.liveInClass(cls), 0);
    heap.release(large);
    EXPECT_EQ(heap.allocate(0), nullptr);
    heap.release(nullptr);
}

TEST(CharacterDictionary, FirstDefinitionWinsUntilFreed) {
    CharacterDictionary dict;
    Character* first = dict.defineCharacter(7, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->bounds.isEmpty());
    EXPECT_EQ(first->data, nullptr);
    first->kind = kKindShape;
    // Defining an id that is in use returns null and leaves the existing record in place.
    EXPECT_EQ(dict.defineCharacter(7, nullptr), nullptr);
    EXPECT_EQ(dict.findCharacter(7), first);
    dict.freeCharacter(7);
    EXPECT_EQ(dict.findCharacter(7), nullptr);
    Character* second = dict.defineCharacter(7, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(dict.characterCount(), 1);
}

// The decoded form a subsystem attaches to a record goes with the record, whatever its kind,
// both when one character is freed and when the whole dictionary is reset.
TEST(CharacterDictionary, DecodedFormsGoWithTheirRecords) {
    // Counts deletions through a reference, so the counter must outlive the dictionary. The test
    // declares the counter first, which makes it the last to be destroyed.
    struct CountedForm final : DecodedCharacter {
        explicit CountedForm(int& count) : deleted(count) {}
        ~CountedForm() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    CharacterDictionary dict;
    for (uint16_t id : {1, 2, 3}) {
        Character* c = dict.defineCharacter(id, nullptr);
        ASSERT_NE(c, nullptr);
        c->kind = id == 1 ? kKindShape : kKindSound;
        // The record takes over the raw pointer; the test does not delete it.
        c->decoded = new CountedForm(deleted);
    }
    dict.freeCharacter(2);
    EXPECT_EQ(deleted, 1);
    ASSERT_NE(dict.defineCharacter(2, nullptr), nullptr);
    EXPECT_EQ(dict.findCharacter(2)->decoded, nullptr) << "a record defined again starts undecoded";
    dict.reset();
    // One form went with the freed id 2, whose new record has none, so the reset adds only those
    // of ids 1 and 3.
    EXPECT_EQ(deleted, 3);
}

TEST(CharacterDictionary, ManyIdsShareBuckets) {
    CharacterDictionary dict;
    // The largest id is 999 * 37 = 36963, which fits in 16 bits, so no two ids wrap onto each
    // other.
    for (int id = 0; id < 1000; ++id) ASSERT_NE(dict.defineCharacter(uint16_t(id * 37), nullptr), nullptr);
    for (int id = 0; id < 1000; ++id) {
        Character* c = dict.findCharacter(uint16_t(id * 37));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->id, uint16_t(id * 37));
    }
    int visited = 0;
    dict.forEachCharacter([&](const Character&) { ++visited; });
    EXPECT_EQ(visited, 1000);
    dict.reset();
    EXPECT_EQ(dict.characterCount(), 0);
    EXPECT_EQ(dict.findCharacter(37), nullptr);
}

TEST(CharacterDictionary, ExportNamesIgnoreLetterCase) {
    CharacterDictionary dict;
    Character* a = dict.defineCharacter(1, nullptr);
    Character* b = dict.defineCharacter(2, nullptr);
    ASSERT_TRUE(dict.exportCharacter("Button", a));
    EXPECT_EQ(dict.findExport("BUTTON"), a);
    EXPECT_STREQ(a->exportName, "Button");
    ASSERT_TRUE(dict.exportCharacter("bUTTON", b));
    EXPECT_EQ(dict.findExport("button"), b) << "a second export of the name replaces the first";
    int names = 0;
    dict.forEachExport([&](const char* name, const Character& c) {
        ++names;
        EXPECT_STREQ(name, "bUTTON");
        EXPECT_EQ(&c, b);
    });
    EXPECT_EQ(names, 1);
    // A shorter and a longer name must both miss, so a match on a common prefix is not enough.
    EXPECT_EQ(dict.findExport("butto"), nullptr);
    EXPECT_EQ(dict.findExport("button2"), nullptr);
    dict.freeCharacter(2);
    EXPECT_EQ(dict.findExport("button"), nullptr) << "a freed character leaves no export behind";
}

// The link runs from id 9 in movie to id 5 in middle to id 40 in library. findCharacter follows it
// to the end, while findOwn stops at the local placeholder.
TEST(CharacterDictionary, ImportPlaceholdersFollowTheirSource) {
    CharacterDictionary library;
    CharacterDictionary middle;
    CharacterDictionary movie;
    Character* real = library.defineCharacter(40, nullptr);
    real->kind = kKindSprite;
    Character* hop = middle.defineCharacter(5, nullptr);
    hop->kind = kKindImport;
    hop->import = {&library, 40};
    Character* local = movie.defineCharacter(9, nullptr);
    local->kind = kKindImport;
    local->import = {&middle, 5};
    EXPECT_EQ(movie.findCharacter(9), real);
    EXPECT_EQ(movie.findOwn(9), local);
    library.freeCharacter(40);
    EXPECT_EQ(movie.findCharacter(9), nullptr) << "no dangling pointer after the library frees it";
}

// The two placeholders name each other, so the lookup must give up with null instead of following
// them forever.
TEST(CharacterDictionary, ImportCyclesEnd) {
    CharacterDictionary a;
    CharacterDictionary b;
    Character* ca = a.defineCharacter(1, nullptr);
    ca->kind = kKindImport;
    ca->import = {&b, 2};
    Character* cb = b.defineCharacter(2, nullptr);
    cb->kind = kKindImport;
    cb->import = {&a, 1};
    EXPECT_EQ(a.findCharacter(1), nullptr);
}

TEST(CharacterDictionary, LibrariesWithQueuedInitActions) {
    CharacterDictionary dict;
    // These addresses are made up and serve only as keys, so the dictionary must compare them and
    // not read through them.
    auto* l1 = reinterpret_cast<const MovieStream*>(0x1000);
    auto* l2 = reinterpret_cast<const MovieStream*>(0x2000);
    EXPECT_FALSE(dict.initActionsQueued(l1));
    // Marking the same library again still reports success.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(dict.markInitActionsQueued(l1));
    EXPECT_TRUE(dict.initActionsQueued(l1));
    EXPECT_FALSE(dict.initActionsQueued(l2));
    for (uintptr_t i = 1; i <= 20; ++i)
        EXPECT_TRUE(dict.markInitActionsQueued(reinterpret_cast<const MovieStream*>(i * 16)));
    EXPECT_TRUE(dict.initActionsQueued(reinterpret_cast<const MovieStream*>(20 * 16)));
    dict.reset();
    EXPECT_FALSE(dict.initActionsQueued(l1));
}

}  // namespace
}  // namespace vexel
