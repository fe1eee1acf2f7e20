/*
 * Records live in pool cells chained into buckets by id, while exported names sit in a second hash
 * table whose entries point at those records. Characters are defined, looked up directly or
 * through import placeholders, and removed either one at a time or by a full reset. Both removals
 * end in releaseRecord, and a single removal first drops the export entries that still point at
 * the record. Names, export entries and the library list come from the general allocator and go
 * back to it.
 */
#include "core/movie/character_dictionary.h"

#include <cassert>
#include <cstring>
#include <new>

#include "core/movie/bitmap_lookup.h"

namespace vexel {

namespace {

char foldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

char* copyName(const char* name) {
    size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(generalAllocator().allocate(size));
    if (copy != nullptr) std::memcpy(copy, name, size);
    return copy;
}

// The mask picks a bucket only while kBucketCount is a power of two; with 128 buckets, id 130
// lands in bucket 2.
int bucketOf(uint16_t id) { return id & (CharacterDictionary::kBucketCount - 1); }

}  // namespace

bool namesEqualIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (foldCase(*a) != foldCase(*b)) return false;
    // The loop stops at the first terminator, so "ab" against "abc" arrives here as 0 against 'c'
    // and differs.
    return *a == *b;
}

uint32_t nameHashIgnoringCase(const char* name) {
    uint32_t h = 2166136261u;
    // Folding before hashing puts names that namesEqualIgnoringCase treats as equal into the same
    // export bucket. The uint8_t cast keeps bytes above 127 from being sign-extended.
    for (; *name != 0; ++name) h = (h ^ uint8_t(foldCase(*name))) * 16777619u;
    return h;
}

Character* CharacterDictionary::defineCharacter(uint16_t id, MovieStream* owner) {
    // An import placeholder takes up its id too, since findOwn does not follow it.
    if (findOwn(id) != nullptr) return nullptr;
    if (cells.elementSize() == 0) cells.init(sizeof(Character), kCellsPerBlock);
    void* cell = cells.allocate();
    if (cell == nullptr) return nullptr;
    Character* c = new (cell) Character();
    c->id = id;
    c->ownerStream = owner;
    Character*& head = buckets[bucketOf(id)];
    c->next = head;
    head = c;
    ++count;
    return c;
}

Character* CharacterDictionary::findOwn(uint16_t id) const {
    for (Character* c = buckets[bucketOf(id)]; c != nullptr; c = c->next)
        if (c->id == id) return c;
    return nullptr;
}

Character* CharacterDictionary::findCharacter(uint16_t id) const {
    Character* c = findOwn(id);
    for (int hops = 0; c != nullptr && c->kind == kKindImport; ++hops) {
        // Sixteen placeholders are followed at most; if the last leads to yet another, or one has
        // no source, the caller gets null and not a placeholder.
        if (hops == kMaxImportChain || c->import.source == nullptr) return nullptr;
        c = c->import.source->findOwn(c->import.sourceId);
    }
    return c;
}

// The caller must have unlinked the record already, because its cell returns to the pool here. The
// kind is tested before the video arrays are released, as `video` shares its storage with the
// other infos.
void CharacterDictionary::releaseRecord(Character* c) {
    delete c->decoded;
    c->decoded = nullptr;
    if (c->kind == kKindVideoStream) {
        generalAllocator().release(c->video.frameData);
        generalAllocator().release(c->video.frameLength);
    }
    generalAllocator().release(c->exportName);
    c->~Character();
    cells.release(c);
    --count;
}

void CharacterDictionary::freeCharacter(uint16_t id) {
    Character** link = &buckets[bucketOf(id)];
    while (*link != nullptr) {
        Character* c = *link;
        if (c->id != id) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        // Without this, findExport could hand out a pointer to a cell the pool has taken back.
        dropExportsOf(c);
        releaseRecord(c);
    }
}

void CharacterDictionary::reset() {
    for (Character*& head : buckets) {
        while (head != nullptr) {
            Character* c = head;
            head = c->next;
            releaseRecord(c);
        }
    }
    for (ExportEntry*& head : exports) {
        while (head != nullptr) {
            ExportEntry* e = head;
            head = e->next;
            generalAllocator().release(e->name);
            generalAllocator().release(e);
        }
    }
    assert(count == 0);
    cells.reset();
    generalAllocator().release(libraries);
    libraries = nullptr;
    libraryCount = libraryCapacity = 0;
    jpegTables.reset();
    pendingImportLevel = -1;
    pendingImportTag = nullptr;
    pendingImportLength = 0;
}

int32_t CharacterDictionary::purgeDecodedBitmaps() { return vexel::purgeDecodedBitmaps(*this); }

// Returns the link that holds the matching entry, or the null link ending the chain, so
// exportCharacter can append by writing through it.
CharacterDictionary::ExportEntry** CharacterDictionary::findExportSlot(const char* name) {
    ExportEntry** link = &exports[nameHashIgnoringCase(name) % kExportBuckets];
    while (*link != nullptr && !namesEqualIgnoringCase((*link)->name, name)) link = &(*link)->next;
    return link;
}

bool CharacterDictionary::exportCharacter(const char* name, Character* c) {
    if (name == nullptr || c == nullptr) return false;
    // Both copies are made before anything changes: a failed allocation leaves the earlier export
    // intact, and `name` may even be the record's own exportName, which is released below.
    char* ownName = copyName(name);
    char* key = copyName(name);
    if (ownName == nullptr || key == nullptr) {
        generalAllocator().release(ownName);
        generalAllocator().release(key);
        return false;
    }
    ExportEntry** slot = findExportSlot(name);
    if (*slot == nullptr) {
        *slot = static_cast<ExportEntry*>(generalAllocator().allocate(sizeof(ExportEntry)));
        if (*slot == nullptr) {
            generalAllocator().release(ownName);
            generalAllocator().release(key);
            return false;
        }
        (*slot)->next = nullptr;
        (*slot)->name = nullptr;
    }
    generalAllocator().release((*slot)->name);
    (*slot)->name = key;
    (*slot)->character = c;
    // A character exported under two names keeps both table entries, but exportName holds just the
    // latest.
    generalAllocator().release(c->exportName);
    c->exportName = ownName;
    return true;
}

Character* CharacterDictionary::findExport(const char* name) const {
    if (name == nullptr) return nullptr;
    auto* self = const_cast<CharacterDictionary*>(this);
    ExportEntry* e = *self->findExportSlot(name);
    return e ? e->character : nullptr;
}

// Every bucket is searched, since one character may be exported under several names.
void CharacterDictionary::dropExportsOf(const Character* c) {
    for (ExportEntry*& head : exports) {
        ExportEntry** link = &head;
        while (*link != nullptr) {
            ExportEntry* e = *link;
            if (e->character != c) {
                link = &e->next;
                continue;
            }
            *link = e->next;
            generalAllocator().release(e->name);
            generalAllocator().release(e);
        }
    }
}

bool CharacterDictionary::initActionsQueued(const MovieStream* library) const {
    for (int32_t i = 0; i < libraryCount; ++i)
        if (libraries[i] == library) return true;
    return false;
}

// Returns true once the library is in the list, also when it was there before; false means the
// list could not grow and is unchanged. Capacity goes 0, 4, 8 and so on.
bool CharacterDictionary::markInitActionsQueued(const MovieStream* library) {
    if (initActionsQueued(library)) return true;
    if (libraryCount == libraryCapacity) {
        int32_t capacity = libraryCapacity ? libraryCapacity * 2 : 4;
        auto* grown = static_cast<const MovieStream**>(
            generalAllocator().allocate(sizeof(const MovieStream*) * size_t(capacity)));
        if (grown == nullptr) return false;
        if (libraryCount) std::memcpy(grown, libraries, sizeof(const MovieStream*) * size_t(libraryCount));
        generalAllocator().release(libraries);
        libraries = grown;
        libraryCapacity = capacity;
    }
    libraries[libraryCount++] = library;
    return true;
}

}  // namespace vexel
