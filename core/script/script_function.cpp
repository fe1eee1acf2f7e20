/*
 * Builds constant pools from raw operand bytes, and keeps the counted scope chains that script
 * functions capture and calls extend. A pool splits its operand into entry offsets once, then
 * makes each string on demand and caches it. A scope chain is a fixed array in which borrowed
 * entries come first and counted ones follow, so every release path has to respect that boundary.
 * Destroying a function gives back its share of the pool, the names and the captured scope.
 */
#include "core/script/script_function.h"

#include <cassert>
#include <cstring>
#include <new>

#include "core/script/compiled_code.h"
#include "core/script/name_atom.h"
#include "core/script/script_object.h"
#include "core/script/script_string.h"

namespace vexel {

ConstantPool* ConstantPool::make(const uint8_t* data, int32_t length) {
    ConstantPool* pool = new (std::nothrow) ConstantPool();
    if (pool == nullptr) return nullptr;
    pool->operand_.assign(data, data + length);
    if (length < 2) return pool;
    // The first two bytes hold the entry count, low byte first: 02 01 gives 258. A shorter operand
    // leaves a pool without entries that matches() can still compare.
    int32_t count = data[0] | data[1] << 8;
    pool->bytes_.assign(reinterpret_cast<const char*>(data) + 2,
                        reinterpret_cast<const char*>(data) + length);
    pool->bytes_.push_back(0);  // an unterminated last entry ends at the operand's end
    uint32_t pos = 0;
    // The declared count is only an upper bound. With count 5 and text a, 0, b, bytes_ becomes a,
    // 0, b, 0, the offsets are 0 and 2, and pos 4 ends the loop with two entries. The appended
    // zero is excluded from the bound, so it never becomes an empty entry of its own.
    for (int32_t i = 0; i < count && pos < pool->bytes_.size() - 1; ++i) {
        pool->offsets_.push_back(pos);
        pos += uint32_t(std::strlen(pool->bytes_.data() + pos)) + 1;
    }
    pool->strings_.assign(pool->offsets_.size(), nullptr);
    return pool;
}

bool ConstantPool::matches(const uint8_t* data, int32_t length) const {
    // Comparing lengths first keeps memcmp within both buffers.
    return size_t(length) == operand_.size() &&
           (length == 0 || std::memcmp(operand_.data(), data, size_t(length)) == 0);
}

ConstantPool::~ConstantPool() {
    for (ScriptString* s : strings_) {
        if (s != nullptr) s->release();
    }
}

void ConstantPool::release() {
    if (--refs_ == 0) delete this;
}

ScriptValue ConstantPool::makeEntry(int32_t index, bool utf8) {
    if (index < 0 || index >= count()) return {};
    ScriptString*& s = strings_[size_t(index)];
    // One string is cached per entry, so asking in the other encoding replaces it, and alternating
    // encodings rebuilds it each time.
    if (s == nullptr || s->isUtf8() != utf8) {
        if (s != nullptr) s->release();
        const char* text = entryText(index);
        s = ScriptString::fromBytes(text, std::strlen(text), utf8);
    }
    return ScriptValue::string(s);
}

bool ScopeChain::pushObject(ScriptObject* object) {
    if (isFull() || object == nullptr) return false;
    object->retainHolder();
    entries_[count_++] = ScopeEntry{object, nullptr, 0, -1, false};
    return true;
}

bool ScopeChain::pushClip(ClipHandle* clip) {
    if (isFull() || clip == nullptr) return false;
    clip->retain();
    entries_[count_++] = ScopeEntry{nullptr, clip, 0, -1, false};
    return true;
}

bool ScopeChain::pushWith(ScriptObject* object, int32_t start, int32_t end) {
    // pushObject takes the holder count and rejects a full chain or null, so the entry edited
    // below is the new one.
    if (!pushObject(object)) return false;
    entries_[count_ - 1].isWith = true;
    entries_[count_ - 1].withStart = start;
    entries_[count_ - 1].withEnd = end;
    ++withCount_;
    return true;
}

void ScopeChain::fill(int32_t index, ScriptObject* object) {
    // A borrowed entry is never released by this chain, so filling one would leak the count taken
    // here.
    assert(index >= borrowed_ && index < count_ && entries_[index].object == nullptr);
    object->retainHolder();
    entries_[index].object = object;
}

void ScopeChain::pop() {
    assert(count_ > 0);
    ScopeEntry& e = entries_[--count_];
    if (e.isWith) --withCount_;
    // With two borrowed entries and a count of three, the first pop releases its entry. The second
    // leaves a count of one and lowers borrowed_ to one, so a later push into that position is
    // counted and released normally.
    if (count_ < borrowed_) {
        borrowed_ = count_;
    } else {
        if (e.object != nullptr) e.object->releaseHolder();
        if (e.clip != nullptr) e.clip->release();
    }
    e = ScopeEntry{};
}

namespace {

// The entries of `from` as plain entries, outermost first; an entry left pending there has
// nothing to copy. Returns the count.
int32_t plainEntries(const ScopeEntry* from, int32_t count, ScopeEntry* to) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ScopeEntry& e = from[i];
        // Skipping pending entries closes the gap, so an index into the source chain may not fit
        // the copy.
        if (e.object == nullptr && e.clip == nullptr) continue;
        to[n++] = ScopeEntry{e.object, e.clip, 0, -1, false};
    }
    return n;
}

}  // namespace

void ScopeChain::copyFrom(const ScopeChain& other) {
    // The source must be another chain, because this one is emptied first.
    reset();
    count_ = plainEntries(other.entries_, other.count_, entries_);
    for (int32_t i = 0; i < count_; ++i) {
        if (entries_[i].object != nullptr) entries_[i].object->retainHolder();
        else entries_[i].clip->retain();
    }
}

void ScopeChain::borrowFrom(const ScopeChain& other) {
    // An empty chain already has zero borrowed and with-entries, since pop() keeps both in step
    // with the count.
    if (count_ > 0) reset();
    count_ = borrowed_ = plainEntries(other.entries_, other.count_, entries_);
}

void ScopeChain::reset() {
    // Innermost first, as the entries were pushed; borrowed entries are not counted. Entries
    // past the count are never read, and every push writes a whole entry.
    for (int32_t i = count_ - 1; i >= borrowed_; --i) {
        const ScopeEntry& e = entries_[i];
        if (e.object != nullptr) e.object->releaseHolder();
        if (e.clip != nullptr) e.clip->release();
    }
    count_ = 0;
    withCount_ = 0;
    borrowed_ = 0;
}

ScriptFunction::~ScriptFunction() {
    delete compiled;
    // The captured scope needs no line here: its own destructor releases the entries after this
    // body.
    if (pool != nullptr) pool->release();
    if (name != nullptr) name->release();
    for (FunctionParameter& p : parameters) {
        if (p.name != nullptr) p.name->release();
    }
}

}  // namespace vexel
