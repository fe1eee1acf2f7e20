// Target paths: slash and dot paths resolved from a clip, level names, the text form of a
// clip's path, and the members a clip's object has before its prototype chain.
#include <cstring>

#include "core/movie/display_list.h"
#include "core/movie/script_bridge.h"
#include "core/movie/timeline.h"
#include "core/script/script_object.h"

namespace vexel {

namespace {

// Longer segments are cut to this many bytes, but the whole segment is consumed from the path.
constexpr size_t kMaxSegment = 127;
// Beyond this many remembered lookups the index starts again.
constexpr size_t kMaxIndexedNames = 65536;
// The level of the engine's built-in initialisation movie, written "_global" in paths.
constexpr int32_t kGlobalLevel = 15999;
// Mode bits for resolvePathMode: with this one a ':' is an ordinary character of a name.
constexpr int kModeColonPlain = 1;
// With this bit a path may step through clips only; a segment that needs a member lookup makes the
// path fail.
constexpr int kModeNoMembers = 2;

// Children at negative depths, and kinds other than clips, buttons and edit texts, cannot be
// reached by name.
bool addressable(const DisplayObject* o) {
    return o->depth >= 0 && (isClipKind(o->kind) || o->kind == kKindButton || o->kind == kKindEditText);
}

// Cuts the next segment of a path. A segment ends at '/', at ':' (unless colons are plain),
// and while dots count at a single '.'; ".." is a segment of its own.
struct SegmentCutter {
    std::string_view path;
    size_t pos = 0;
    // Cleared by the first '/' that ends a segment, after which dots belong to names: "a.b/c.d" is
    // cut into "a", "b" and "c.d".
    bool dots = true;
    int mode = 0;

    bool next(std::string_view& out) {
        while (pos < path.size()) {
            size_t start = pos;
            if (dots && path.compare(pos, 2, "..") == 0) {
                pos += 2;
                // The separator after ".." is swallowed here without touching dots, so "../a.b"
                // still splits at the later dot.
                if (pos < path.size() && (path[pos] == '.' || path[pos] == '/')) ++pos;
                out = path.substr(start, 2);
                return true;
            }
            while (pos < path.size() && !endsSegment(start)) ++pos;
            out = path.substr(start, pos - start);
            if (pos < path.size()) {
                if (path[pos] == '/') dots = false;
                ++pos;
            }
            if (out.size() > kMaxSegment) out = out.substr(0, kMaxSegment);
            // Empty segments are passed over, so "a//b" gives "a" and "b".
            if (!out.empty()) return true;
        }
        return false;
    }

    bool endsSegment(size_t start) const {
        char c = path[pos];
        if (c == '/') return true;
        // A colon that opens a segment is part of it, otherwise it would yield an empty name.
        if (c == ':' && !(mode & kModeColonPlain) && pos > start) return true;
        // A dot at the very end of the path stays in the segment.
        return c == '.' && dots && pos + 1 < path.size() && path[pos + 1] != '.';
    }
};

}  // namespace

// Only A to Z are folded; other bytes, including those of multibyte characters, must match
// exactly.
bool asciiEqual(std::string_view a, std::string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (!caseSensitive) {
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
        }
        if (x != y) return false;
    }
    return true;
}

// Returns the level named by "_level" or "_vexel" plus digits, or -1. Without strict, text after
// the digits is ignored, so "_level5abc" is 5. With strict only a decimal part and one '/' may
// follow, so "_level3.5" is 3 and "_level5abc" is -1.
int32_t levelNumber(std::string_view name, bool strict, bool caseSensitive) {
    if (name.size() < 6) return -1;
    std::string_view head = name.substr(0, 6);
    if (!asciiEqual(head, "_level", caseSensitive) && !asciiEqual(head, "_vexel", caseSensitive)) return -1;
    std::string_view rest = name.substr(6);
    size_t i = 0;
    bool negative = i < rest.size() && rest[i] == '-';
    if (negative) ++i;
    int64_t n = 0;
    size_t digits = 0;
    // Accumulation stops once n reaches 0x7FFFFFFF, so the 64-bit value cannot overflow however
    // many digits follow; the result is clamped at the end.
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits)
        if (n < 0x7FFFFFFF) n = n * 10 + (rest[i] - '0');
    if (digits == 0) return -1;
    if (strict) {
        if (i < rest.size() && rest[i] == '.') {
            for (++i; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {}
        }
        if (i < rest.size() && rest[i] == '/') ++i;
        if (i != rest.size()) return -1;
    }
    // "-0" counts as level 0, and other negative numbers name no level.
    if (negative) return n == 0 ? 0 : -1;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(n);
}

// Finds the first addressable child with this name and remembers the answer, a miss included. A
// remembered answer is trusted until stage.childrenGeneration changes, so code that alters the
// children or their names has to advance that counter.
DisplayObject* ScriptBridge::childNamed(DisplayObject* parent, NameAtom* name, bool exact) {
    if (stage.childrenGeneration != indexGeneration_ || childIndex_.size() > kMaxIndexedNames) {
        childIndex_.clear();
        indexGeneration_ = stage.childrenGeneration;
    }
    // Without exact the lowercase atom is the key, so "Ball" and "BALL" share one entry.
    NameAtom* key = exact ? name : name->lower();
    auto found = childIndex_.find({parent, key});
    if (found != childIndex_.end()) return found->second.child;
    DisplayObject* match = nullptr;
    for (DisplayObject* c = parent->firstChild; c != nullptr && match == nullptr; c = c->nextSibling)
        if (addressable(c) && c->nameAtom != nullptr && asciiEqual(key->view(), c->nameAtom, exact)) match = c;
    // The map compares atoms by address, so the entry keeps a reference that holds the atom in
    // place.
    key->retain();
    childIndex_.emplace(ChildKey{parent, key}, ChildEntry{match, AtomRef(key)});
    return match;
}

// Gives null for a clip that is not below a level root.
DisplayObject* ScriptBridge::levelRootOf(DisplayObject* clip) const {
    while (clip != nullptr && clip->kind != kKindLevelRoot) clip = clip->parent;
    return clip;
}

// Level roots are direct children of the stage root, and their depth is the level number.
DisplayObject* ScriptBridge::levelRoot(int32_t level) {
    for (DisplayObject* o = stage.root.firstChild; o != nullptr; o = o->nextSibling)
        if (o->kind == kKindLevelRoot && o->depth == level) return o;
    return nullptr;
}

// The path ends at its first zero byte or at length, whichever comes first.
DisplayObject* ScriptBridge::resolvePath(DisplayObject* base, const char* path, size_t length) {
    return resolvePathMode(base, std::string_view(path, strnlen(path, length)), 0);
}

// Walks the path in one of two states: at a clip, or, when object is set, at a script object. A
// clip segment is tried as a special name, then as a child, then as a member of the clip's object.
// Members that are clips lead back to the first state. An empty path gives base, and a segment
// that cannot be followed gives null.
DisplayObject* ScriptBridge::resolvePathMode(DisplayObject* base, std::string_view path, int mode) {
    const bool legacy = interpreter.legacyMode();
    const int version = interpreter.version();
    const bool exact = version >= 7;
    SegmentCutter cut{path, 0, !legacy, mode};
    DisplayObject* clip = base;
    ScriptObject* object = nullptr;  // set while resolving in object mode
    bool first = true;
    if (!path.empty() && path[0] == '/') {
        clip = levelRootOf(base);
        cut.dots = false;
        cut.pos = 1;
        // After a leading '/', names such as "this" or "_level1" are no longer special.
        first = false;
    }
    std::string_view seg;
    while (clip != nullptr || object != nullptr) {
        if (!cut.next(seg)) break;
        // Each segment costs work, so long paths count against the interpreter's allowance.
        interpreter.chargeWork(1);
        if (interpreter.aborted()) return nullptr;
        if (object == nullptr) {
            DisplayObject* next = nullptr;
            bool stepped = true;
            // A level name counts only as the first segment. If that level does not exist the path
            // fails, without looking for a child of that name.
            int32_t level = first ? levelNumber(seg, false, exact) : -1;
            if (level >= 0) next = levelRoot(level);
            else if (!legacy && asciiEqual(seg, "_root", exact)) next = levelRootOf(clip);
            else if (seg == ".." || (!legacy && asciiEqual(seg, "_parent", exact))) next = parentOf(clip);
            else if (first && !legacy && asciiEqual(seg, "this", exact)) next = clip;
            else if (version >= 6 && asciiEqual(seg, "_global", exact)) object = interpreter.global();
            else stepped = false;
            first = false;
            if (stepped) {
                if (object == nullptr && next == nullptr) return nullptr;
                // For "_global" next is null, and the walk goes on with object alone.
                clip = next;
                continue;
            }
            AtomRef atom(interpreter.internCharged(seg));
            if (atom) next = childNamed(clip, atom.get(), exact);
            if (next != nullptr) {
                clip = next;
                continue;
            }
            // No child has the name, so the same segment is looked up below as a member.
            object = objectOf(clip);
            if (object == nullptr) return nullptr;
        }
        if (mode & kModeNoMembers) return nullptr;
        AtomRef atom(interpreter.internCharged(seg));
        ScriptValue v;
        if (!atom || !object->getMember(atom.get(), v)) return nullptr;
        ScriptObject* o = v.isObject() || v.isClip() ? interpreter.toObject(v) : nullptr;
        if (o == nullptr) return nullptr;
        // A member backed by a clip is continued as that clip, so that its children are tried
        // first; the global object stays an object.
        object = o->clip() != nullptr && o != interpreter.global() ? nullptr : o;
        clip = o->clip();
    }
    // A path that ends at a plain object gives that object's clip, which may be null.
    return object == nullptr ? clip : object->clip();
}

// Builds the text from the clip upwards, at most 256 steps. Clip b inside a on level 0 gives
// "/a/b" with '/' and "_level0.a.b" with '.'.
std::string ScriptBridge::targetPath(DisplayObject* clip, char separator) {
    std::string path;
    int steps = 0;
    for (DisplayObject* o = clip; o != nullptr && steps < 256; o = o->parent, ++steps) {
        if (o->kind == kKindLevelRoot) {
            if (o->depth == kGlobalLevel) return "_global" + path;
            // Level 0 is "/" in the slash form; every other level names itself.
            if (separator == '/' && o->depth == 0) return path.empty() ? "/" : path;
            return "_level" + std::to_string(o->depth) + path;
        }
        path.insert(0, std::string(1, separator) + (o->nameAtom != nullptr ? o->nameAtom : "?"));
    }
    return path;
}

// Looks for clip properties, then _parent, _root and level names, and last for children, so a
// child named like a property is hidden by it. False means that the caller has to search further.
bool ScriptBridge::getClipMember(DisplayObject* clip, NameAtom* name, ScriptValue& out) {
    std::string_view text = name->view();
    if (text.empty()) return false;
    const bool exact = interpreter.version() >= 7;
    if (text[0] == '_') {
        NameAtom* lower = name->lower();
        for (int32_t i = 0; i < kClipPropertyCount; ++i) {
            // Property names match by lowercase atom in all versions, while the names below follow
            // the case rule of the version.
            if (lower == propertyNames_[i].get()) {
                out = propertyValue(clip, i);
                return true;
            }
        }
        if (sameName(name, parentName_.get(), interpreter.version())) {
            out = clipValue(parentOf(clip));
            return true;
        }
        if (sameName(name, rootName_.get(), interpreter.version())) {
            out = clipValue(levelRootOf(clip));
            return true;
        }
        // The strict form leaves a name such as "_level5x" to the child lookup.
        int32_t level = levelNumber(text, true, exact);
        if (level >= 0) {
            DisplayObject* root = levelRoot(level);
            if (root == nullptr) return false;
            out = clipValue(root);
            return true;
        }
    }
    DisplayObject* child = childNamed(clip, name, exact);
    if (child == nullptr) return false;
    out = clipValue(child);
    return true;
}

// Stores built-in properties only; false means nothing was stored.
bool ScriptBridge::setClipProperty(DisplayObject* clip, NameAtom* name, const ScriptValue& value) {
    std::string_view text = name->view();
    if (text.empty() || text[0] != '_') return false;
    NameAtom* lower = name->lower();
    for (int32_t i = 0; i < kClipPropertyCount; ++i) {
        if (lower == propertyNames_[i].get()) {
            storeProperty(clip, i, value);
            return true;
        }
    }
    return false;
}

void ScriptBridge::childNames(DisplayObject* clip, ChildNameSink& sink) {
    // Siblings sharing a name are reported once each.
    for (DisplayObject* c = clip->firstChild; c != nullptr; c = c->nextSibling)
        if (addressable(c) && c->nameAtom != nullptr) sink.add(c->nameAtom);
}

}  // namespace vexel
