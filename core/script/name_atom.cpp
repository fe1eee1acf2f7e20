/*
 * Stores each distinct name text once and hands out counted pointers to it, so that equal names
 * share one address. On a miss intern calls make, internInteger tries the integer map before the
 * text, and atomOf adds a cache in the string. When the last reference goes, NameAtom::release
 * passes the atom to NameTable::remove, which drops its map entries and deletes it.
 */
#include "core/script/name_atom.h"

#include <cassert>
#include <new>

#include "core/script/script_string.h"

namespace vexel {

void NameAtom::release() {
    assert(refs_ > 0);
    if (--refs_ == 0 && table_ != nullptr) table_->remove(this);
}

bool readCanonicalInteger(std::string_view text, int32_t& out) {
    // Eleven characters are enough for the longest case, -2147483648, and few enough that the
    // 64-bit sum cannot overflow before the range test.
    if (text.empty() || text.size() > 11) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    if (text[i] == '0') {
        // Rejects "-0", "007" and "-05", since printing the integer would not give the same text
        // back.
        if (text.size() != 1) return false;
        out = 0;
        return true;
    }
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (text[0] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

NameTable::NameTable() {
    NameAtom** fixed[] = {&callee, &caller, &prototype, &thisName, &superName, &object,
                          &constructor, &proto, &arguments, &constructorInternal, &function,
                          &length, &resolve, &toStringName, &valueOfName, &array, &global,
                          &movieClip};
    const char* texts[] = {"callee", "caller", "prototype", "this", "super", "Object",
                           "constructor", "__proto__", "arguments", "__constructor__",
                           "Function", "length", "__resolve", "toString", "valueOf", "Array",
                           "_global", "MovieClip"};
    for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); ++i) {
        *fixed[i] = intern(texts[i]);
    }
}

NameTable::~NameTable() {
    // From here on remove does nothing; the loop deletes the atoms whatever their counts, so
    // lower-case links are not released one by one.
    destroying_ = true;
    for (auto& entry : byText_) delete entry.second;
    byText_.clear();
    byInteger_.clear();
}

namespace {
constexpr size_t kMapEntryBytes = 48;
}  // namespace

NameAtom* NameTable::make(std::string_view text) {
    NameAtom* atom = new (std::nothrow) NameAtom();
    if (atom == nullptr) return nullptr;
    atom->table_ = this;
    atom->text_.assign(text.data(), text.size());
    // The atom, its text and its entries in the two maps.
    atom->charge_.set(sizeof(NameAtom) + atom->text_.capacity() + 2 * kMapEntryBytes);
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ uint8_t(c)) * 16777619u;
    atom->hash_ = h;
    atom->isInteger_ = readCanonicalInteger(text, atom->integerValue_);
    atom->plain_ = text.find_first_of(".:/") == std::string_view::npos;
    // The key is a view into the atom's own text, so the entry must be erased before the atom is
    // deleted.
    byText_.emplace(atom->view(), atom);
    if (atom->isInteger_) byInteger_.emplace(atom->integerValue_, atom);
    bool hasCapital = false;
    for (char c : text) hasCapital |= c >= 'A' && c <= 'Z';
    if (hasCapital) {
        std::string folded(text);
        for (char& c : folded) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        // The recursion ends after one step: "MovieClip" leads to "movieclip", which has no
        // capitals. The reference from intern stays in lower_ until remove gives it back.
        atom->lower_ = intern(folded);
    }
    return atom;
}

NameAtom* NameTable::intern(std::string_view text) {
    auto it = byText_.find(text);
    NameAtom* atom = it != byText_.end() ? it->second : make(text);
    if (atom != nullptr) atom->retain();
    return atom;
}

NameAtom* NameTable::internInteger(int32_t value) {
    auto it = byInteger_.find(value);
    if (it != byInteger_.end()) {
        it->second->retain();
        return it->second;
    }
    char buf[16];
    int n = snprintf(buf, sizeof buf, "%d", value);
    return intern(std::string_view(buf, size_t(n)));
}

NameAtom* NameTable::atomOf(const ScriptString& s) {
    if (s.cachedAtom() != nullptr) return s.cachedAtom();
    NameAtom* atom = s.isUtf8() || s.isAscii() ? intern(s.bytes()) : intern(s.bytesIn(true));
    if (atom == nullptr) return nullptr;
    s.setCachedAtom(atom);
    // The string's cache holds the atom by now, so the reference from intern is given up; doing
    // this before the cache is set could delete the atom.
    atom->release();
    return atom;
}

void NameTable::remove(NameAtom* atom) {
    if (destroying_) return;
    byText_.erase(atom->view());
    if (atom->isInteger_) byInteger_.erase(atom->integerValue_);
    // Read before the delete and released after it; that release may in turn remove the lower-case
    // atom.
    NameAtom* lower = atom->lower_;
    delete atom;
    if (lower != nullptr) lower->release();
}

}  // namespace vexel
