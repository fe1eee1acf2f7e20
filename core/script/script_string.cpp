/*
 * Converts text between movie bytes and UTF-16 code units, and builds, joins, compares and frees
 * the reference-counted strings that hold those units. A string starts from bytes through
 * decodeText or from units directly, and encodeText builds a missing byte form only when it is
 * asked for. Joining may let several strings read prefixes of one buffer owned by a root string,
 * which the others keep alive through a count. A change to a buffer or byte cache is followed by
 * recharge, so the heap charge follows the capacity held.
 */
#include "core/script/script_string.h"

#include <new>

#include "core/script/name_atom.h"

namespace vexel {

CodePage& systemCodePage() {
    static CodePage page;
    return page;
}

namespace {

// Reads one UTF-8 sequence at p; a malformed byte stands for itself (as Latin-1).
uint32_t readUtf8(const uint8_t* p, size_t left, size_t& used) {
    uint8_t b = p[0];
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // Bytes from 0xF8 up matched the 0xE0 case above, so they are turned back into single bytes
    // here.
    if (b >= 0xF8) extra = 0;
    // A sequence needs extra + 1 bytes; one cut off by the end of the input gives its first byte
    // alone.
    if (extra == 0 || size_t(extra) >= left) {
        used = 1;
        return b;
    }
    // The mask keeps the payload bits of the first byte: 5, 4 or 3 of them for one, two or three
    // following bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    uint32_t cp = b & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            used = 1;
            return b;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    used = size_t(extra) + 1;
    return cp;
}

void appendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void decodeText(const char* bytes, size_t length, bool utf8, std::u16string& out) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    out.reserve(out.size() + length);
    const CodePage& page = systemCodePage();
    size_t i = 0;
    while (i < length) {
        if (utf8) {
            size_t used = 1;
            uint32_t cp = readUtf8(p + i, length - i, used);
            i += used;
            if (cp >= 0x10000) {
                // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the
                // pair D83D DE00.
                cp -= 0x10000;
                out += char16_t(0xD800 + (cp >> 10));
                out += char16_t(0xDC00 + (cp & 0x3FF));
            } else {
                out += char16_t(cp);
            }
        } else if (page.isLeadByte(p[i]) && i + 1 < length) {
            out += char16_t(p[i] << 8 | p[i + 1]);
            i += 2;
        } else {
            out += char16_t(p[i++]);
        }
    }
}

void encodeText(const char16_t* units, size_t count, bool utf8, std::string& out) {
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (!utf8) {
            if (u <= 0xFF) {
                out += char(u);
            } else if (systemCodePage().isLeadByte(uint8_t(u >> 8))) {
                out += char(u >> 8);
                out += char(u & 0xFF);
            } else {
                out += '?';  // no byte form in this code page
            }
            continue;
        }
        // Only a high surrogate directly followed by a low one is joined; a lone surrogate goes on
        // as it is and becomes three bytes.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(u, out);
    }
}

ScriptString* ScriptString::fromUnits(const char16_t* units, size_t count, bool utf8) {
    if (count > kMaxStringLength) return nullptr;
    ScriptString* s = new (std::nothrow) ScriptString();
    if (s == nullptr) return nullptr;
    s->units_.assign(units, count);
    s->length_ = int32_t(count);
    s->utf8_ = utf8;
    s->recharge();
    return s;
}

ScriptString* ScriptString::fromBytes(const char* bytes, size_t length, bool utf8) {
    if (length > kMaxStringLength) return nullptr;
    ScriptString* s = new (std::nothrow) ScriptString();
    if (s == nullptr) return nullptr;
    decodeText(bytes, length, utf8, s->units_);
    s->length_ = int32_t(s->units_.size());
    s->utf8_ = utf8;
    // Keeping the input as the byte cache makes bytes() return it unchanged even when malformed: a
    // lone 0xFF in UTF-8 would otherwise come back as C3 BF.
    s->bytes_.assign(bytes, length);
    s->bytesValid_ = true;
    s->recharge();
    return s;
}

ScriptString* ScriptString::concat(const ScriptString& a, const ScriptString& b, bool utf8,
                                   size_t* copied) {
    size_t total = size_t(a.length_) + size_t(b.length_);
    if (total > kMaxStringLength) return nullptr;
    ScriptString* s = new (std::nothrow) ScriptString();
    if (s == nullptr) return nullptr;
    s->utf8_ = utf8;
    s->length_ = int32_t(total);
    // A root has no base of its own, because new strings are linked to the root and not to `a`, so
    // units() needs only one step.
    ScriptString* root = a.base_ != nullptr ? a.base_ : const_cast<ScriptString*>(&a);
    // b must not live in the storage that grows (its units could move while copied).
    bool shares = a.length_ >= kShareLength && root->units_.size() == size_t(a.length_) &&
                  &b != root && b.base_ != root;
    if (copied != nullptr) *copied = shares ? size_t(b.length_) : total;
    if (shares) {
        // With `a` of 100 units and b of 5, the storage grows to 105 while `a` still reads its
        // 100. Joining to `a` again finds 105 units instead of 100 and copies. The append may move
        // the buffer, so pointers taken earlier from units() of a string on this root must not be
        // used afterwards.
        root->units_.append(b.units(), size_t(b.length_));
        root->recharge();
        root->retain();
        s->base_ = root;
        s->recharge();
        return s;
    }
    s->units_.reserve(total);
    s->units_.assign(a.units(), size_t(a.length_));
    s->units_.append(b.units(), size_t(b.length_));
    s->recharge();
    return s;
}

void ScriptString::recharge() const {
    charge_.set(sizeof(ScriptString) + units_.capacity() * sizeof(char16_t) + bytes_.capacity());
}

ScriptString::~ScriptString() {
    if (atom_ != nullptr) atom_->release();
    if (base_ != nullptr) base_->release();
}

void ScriptString::release() {
    if (--refs_ == 0) delete this;
}

bool ScriptString::isAscii() const {
    const char16_t* u = units();
    for (int32_t i = 0; i < length_; ++i) {
        if (u[i] >= 128) return false;
    }
    return true;
}

const std::string& ScriptString::bytes() const {
    // The text of a string does not change, so the cache is filled once; a later change of the
    // system code page does not reach it.
    if (!bytesValid_) {
        bytes_.clear();
        encodeText(units(), size_t(length_), utf8_, bytes_);
        bytesValid_ = true;
        recharge();
    }
    return bytes_;
}

std::string ScriptString::bytesIn(bool utf8) const {
    if (utf8 == utf8_) return bytes();
    std::string out;
    encodeText(units(), size_t(length_), utf8, out);
    return out;
}

void ScriptString::setCachedAtom(NameAtom* atom) const {
    // Retaining first keeps the atom alive when the same one is set again; null just empties the
    // cache.
    if (atom != nullptr) atom->retain();
    if (atom_ != nullptr) atom_->release();
    atom_ = atom;
}

int compareStrings(const ScriptString& a, const ScriptString& b) {
    // The same unit 0xE9 held in both encodings gives 1, whichever string comes first.
    if (a.isUtf8() != b.isUtf8() && !(a.isAscii() && b.isAscii())) return 1;
    int32_t n = a.length() < b.length() ? a.length() : b.length();
    for (int32_t i = 0; i < n; ++i) {
        if (a.units()[i] != b.units()[i]) return a.units()[i] < b.units()[i] ? -1 : 1;
    }
    // After a common prefix the shorter string orders first: "ab" against "abc" gives -1.
    return a.length() - b.length();
}

bool equalStrings(const ScriptString& a, const ScriptString& b) {
    if (&a == &b) return true;
    if (a.length() != b.length()) return false;
    return compareStrings(a, b) == 0;
}

}  // namespace vexel
