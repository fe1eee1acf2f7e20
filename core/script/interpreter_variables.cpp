// Variables: lookup and assignment along the search list of the running context, paths,
// locals of function contexts, targets and enumeration.
#include <cstring>
#include <unordered_set>

#include "core/script/action_interpreter_p.h"
#include "core/script/conversions.h"
#include "core/script/script_string.h"

namespace vexel {

namespace {

// Room for a full scope chain and two more entries. Entries beyond that are dropped by the list
// and not written past its end.
constexpr int kSearchCapacity = kScopeChainCapacity + 2;

// The objects searched for a variable, innermost first. An activation not made yet keeps
// its place as a null entry: it has nothing to find, but an assignment may land in it.
struct SearchList {
    ScriptObject* entries[kSearchCapacity];
    int count = 0;
    // Null objects are left out, so a null entry in the list can only come from addPending.
    void add(ScriptObject* o) {
        if (o != nullptr && count < kSearchCapacity) entries[count++] = o;
    }
    void addPending() {
        if (count < kSearchCapacity) entries[count++] = nullptr;
    }
};

// The handle is resolved at each use, so a clip that is gone gives null here and not a stale
// pointer.
ScriptObject* objectOfHandle(ActionInterpreter& e, ClipHandle* h) {
    DisplayObject* d = h != nullptr ? h->resolve() : nullptr;
    return d != nullptr ? e.clips().objectOf(d) : nullptr;
}

// A scope entry refers to its object directly or through a clip handle, and the direct object
// wins.
ScriptObject* entryObject(ActionInterpreter& e, const ScopeEntry& entry) {
    return entry.object != nullptr ? entry.object : objectOfHandle(e, entry.clip);
}

// Innermost first; in a scope chain the entry just inside the global object gives way to a
// set target.
void buildSearchList(ActionInterpreter& e, const ActionContext& c, SearchList& list) {
    // Once a target is set, the original one no longer counts, even if the path of the set target
    // led nowhere and the handle is null.
    ClipHandle* target = c.targetSet ? c.target : c.originalTarget;
    // Legacy contexts see their target clip and nothing else, not even the global object.
    if (c.legacy) {
        list.add(objectOfHandle(e, target));
        return;
    }
    if (!c.hasScope) {
        list.add(objectOfHandle(e, target));
        list.add(e.global());
        return;
    }
    for (int32_t i = c.scope.size() - 1; i >= 0; --i) {
        // Index 0 is the outermost entry, so index 1 is the one that gives way. This test comes
        // before the one for the activation, so a set target also displaces a pending activation
        // in that place. A target that can't be resolved leaves the place out.
        if (i == 1 && c.targetSet) list.add(objectOfHandle(e, c.target));
        else if (i == c.pendingActivation) list.addPending();
        else list.add(entryObject(e, c.scope.at(i)));
    }
}

struct SplitName {
    std::string_view path;
    std::string_view variable;
};

// Splits at the last separator: "a.b.c" gives "a.b" and "c", and "/clip:x" gives "/clip" and "x".
// In legacy contexts a dot is part of the name unless scroll or maxscroll follows, so "box.scroll"
// is split but "a.b" stays whole. Without a cut the path is empty.
SplitName splitName(std::string_view text, bool legacy) {
    size_t cut = std::string_view::npos;
    for (size_t i = text.size(); i-- > 0;) {
        char ch = text[i];
        if (ch == ':') {
            cut = i;
            break;
        }
        if (ch == '.') {
            std::string_view rest = text.substr(i + 1);
            if (!legacy || rest == "scroll" || rest == "maxscroll") {
                cut = i;
                break;
            }
        }
    }
    if (cut == std::string_view::npos) return {{}, text};
    return {text.substr(0, cut), text.substr(cut + 1)};
}

// The object a path leads to from `base`: slash and colon paths through the clip seam,
// dot paths member by member.
ScriptObject* resolveFrom(ActionInterpreter& e, ScriptObject* base, std::string_view path) {
    if (path.find('/') != std::string_view::npos || path.find(':') != std::string_view::npos) {
        // Slash and colon paths run through the clip tree, so a base that is no clip can't start
        // one.
        if (base->clip() == nullptr) return nullptr;
        DisplayObject* d = e.clips().resolvePath(base->clip(), path.data(), path.size());
        return d != nullptr ? e.clips().objectOf(d) : nullptr;
    }
    ScriptObject* o = base;
    size_t start = 0;
    // Each pass follows one part, up to 256 of them; a longer path resolves to nothing. The test
    // allows start to equal the size, so a trailing dot is looked up as an empty name.
    for (int steps = 0; o != nullptr && start <= path.size() && steps < 256; ++steps) {
        size_t dot = path.find('.', start);
        std::string_view part = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        AtomRef atom(e.internCharged(part));
        ScriptValue v;
        if (!atom || !o->getMember(atom.get(), v)) return nullptr;
        // Only objects and clips lead further. Any other value ends the walk with null, even as
        // the last part, because the caller needs an object to search.
        o = v.isObject() || v.isClip() ? e.toObject(v) : nullptr;
        if (dot == std::string_view::npos) return o;
        start = dot + 1;
    }
    return nullptr;
}

bool isPlainName(std::string_view s) {
    return s.find_first_of(".:/") == std::string_view::npos;
}

// Tells whether an assignment would meet an accessor further up the prototype chain. It starts at
// the prototype because the caller checks own members itself, and inherited plain values don't
// count. A chain that is too long or circular aborts the scripts and gives false, so callers must
// check for the abort.
bool hasInheritedAccessor(ActionInterpreter& e, ScriptObject* o, NameAtom* name) {
    int steps = 0;
    for (ScriptObject* p = o->getPrototype(); p != nullptr; p = p->getPrototype()) {
        if (++steps > kPrototypeWalkLimit) {
            e.abort();
            return false;
        }
        // Objects not marked as having accessors are passed over without a slot search.
        PropertySlot* s = p->hasAccessors ? p->findSlot(name, e.version()) : nullptr;
        if (s != nullptr && s->accessors != nullptr) return true;
    }
    return false;
}

}  // namespace

// A context without a callee still counts up to version 5 if it has a next context. The version
// tested is that of the context, not that of the engine.
bool Interp::isFunctionContext(const ActionContext& c) {
    return c.callee != nullptr || (c.version <= 5 && c.next != nullptr);
}

DisplayObject* Interp::target(const ActionContext& c) {
    ClipHandle* h = c.targetSet ? c.target : c.originalTarget;
    return h != nullptr ? h->resolve() : nullptr;
}

// The value refers to the clip through its handle. A null clip, or one without a script object,
// gives undefined.
ScriptValue Interp::clipValue(ActionInterpreter& e, DisplayObject* clip) {
    ScriptObject* o = clip != nullptr ? e.clips().objectOf(clip) : nullptr;
    return o != nullptr ? ScriptValue::clip(o->clipHandle()) : ScriptValue();
}

namespace {
bool findVariable(ActionInterpreter& e, ActionContext& c, std::string_view path, NameAtom* atom,
                  ScriptValue& out, ScriptValue* thisOut);
NameAtom* plainAtom(ActionInterpreter& e, const ScriptValue& name);
}  // namespace

namespace {

// A name given as a path or as a value that is not a plain string.
bool getNamedVariable(ActionInterpreter& e, ActionContext& c, const ScriptValue& nameValue,
                      ScriptValue& out, ScriptValue* thisOut) {
    ScriptValue text = toStringValue(e, nameValue);
    if (!text.isString()) return false;
    e.chargeCopy(size_t(text.asString()->length()) * 2);  // encoded, then split and interned
    // The name and both halves of the split are views into these bytes, so text must stay alive
    // until the lookup is done.
    const std::string& bytes = text.asString()->bytes();
    std::string_view name(bytes);
    bool plain = isPlainName(name);
    // A pure slash path such as "/a/b" first stands for the clip itself. If there is no such clip,
    // splitName finds no cut and the whole text is looked up as a variable name. Legacy contexts
    // go straight to that lookup.
    if (!c.legacy && !plain && name.find('/') != std::string_view::npos &&
        name.find_first_of(".:") == std::string_view::npos) {
        DisplayObject* base = Interp::target(c);
        DisplayObject* d = base != nullptr ? e.clips().resolvePath(base, name.data(), name.size()) : nullptr;
        if (d != nullptr) {
            out = Interp::clipValue(e, d);
            return true;
        }
    }
    SplitName split = plain ? SplitName{{}, name} : splitName(name, c.legacy);
    // Holds the reference to a newly interned atom until the function returns. The atom of a plain
    // name needs no holder here, as it is cached in the string that text keeps.
    AtomRef owned;
    NameAtom* atom = plain ? e.atomOfString(*text.asString()) : nullptr;
    if (!plain) {
        owned = AtomRef(e.internCharged(split.variable));
        atom = owned.get();
    }
    if (atom == nullptr) return false;
    return findVariable(e, c, split.path, atom, out, thisOut);
}

}  // namespace

bool Interp::getVariable(ActionInterpreter& e, ActionContext& c, const ScriptValue& nameValue,
                         ScriptValue& out, ScriptValue* thisOut) {
    // Cleared first, so a failed lookup doesn't leave the caller's old value behind.
    out.reset();
    // Plain string names, the common case, skip the conversion, the charge and the splitting.
    if (NameAtom* atom = plainAtom(e, nameValue)) return findVariable(e, c, {}, atom, out, thisOut);
    return getNamedVariable(e, c, nameValue, out, thisOut);
}

namespace {

enum class Lookup { Found, Missing, Stop };

// Looks for the variable in one entry of the search list; `path` leads from the entry first.
// A lookup that fails after the scripts were aborted stops the search.
Lookup findIn(ActionInterpreter& e, ScriptObject* entry, std::string_view path, NameAtom* atom,
              ScriptValue& out, ScriptValue* thisOut) {
    // With a path, each entry of the search list is tried as its starting point. An entry from
    // which the path leads nowhere counts as missing, and the search goes on outwards.
    ScriptObject* base = path.empty() ? entry : resolveFrom(e, entry, path);
    if (base == nullptr) return Lookup::Missing;
    // An own plain slot reads as the member get would read it, without the general walk.
    if (PropertySlot* slot = base->plainSlot(atom)) out = slot->value;
    else if (!base->getMember(atom, out, true)) return e.aborted() ? Lookup::Stop : Lookup::Missing;
    // The object on which the variable was found becomes the this value for a call. Clips are
    // passed as clip values, so that they stay tied to their handle.
    if (thisOut != nullptr) {
        *thisOut = base->clip() != nullptr ? ScriptValue::clip(base->clipHandle()) : ScriptValue::object(base);
    }
    return Lookup::Found;
}

// The scope chain is walked in place, innermost first, in the order of the search list, so
// a name found near the top resolves no entry further out.
// Contexts without a scope chain search their short list.
bool findInList(ActionInterpreter& e, ActionContext& c, std::string_view path, NameAtom* atom,
                ScriptValue& out, ScriptValue* thisOut) {
    SearchList list;
    buildSearchList(e, c, list);
    // Neither short list has a place for a pending activation, so no entry is null here.
    for (int i = 0; i < list.count; ++i) {
        Lookup found = findIn(e, list.entries[i], path, atom, out, thisOut);
        // Missing alone continues the search. Stop ends it too, but reports failure.
        if (found != Lookup::Missing) return found == Lookup::Found;
    }
    return false;
}

bool findVariable(ActionInterpreter& e, ActionContext& c, std::string_view path, NameAtom* atom,
                  ScriptValue& out, ScriptValue* thisOut) {
    if (c.legacy || !c.hasScope) return findInList(e, c, path, atom, out, thisOut);
    // This walk must keep the order and the exceptions of buildSearchList, because assignments go
    // through that list. If the two differed, a script could read a variable from one object and
    // write it to another.
    for (int32_t i = c.scope.size() - 1; i >= 0; --i) {
        ScriptObject* entry;
        if (i == 1 && c.targetSet) entry = objectOfHandle(e, c.target);
        else if (i == c.pendingActivation) continue;
        else entry = entryObject(e, c.scope.at(i));
        // A clip that can't be resolved is passed over, and the search goes on with the next
        // entry.
        if (entry == nullptr) continue;
        Lookup found = findIn(e, entry, path, atom, out, thisOut);
        if (found != Lookup::Missing) return found == Lookup::Found;
    }
    return false;
}

void storeVariable(ActionInterpreter& e, ActionContext& c, std::string_view path, NameAtom* atom,
                   const ScriptValue& value);

// A string naming a plain variable: its atom, cached in the string; null otherwise.
NameAtom* plainAtom(ActionInterpreter& e, const ScriptValue& name) {
    if (!name.isString()) return nullptr;
    // An atom that isn't plain sends the caller to the slower route, which converts the name and
    // splits it.
    NameAtom* atom = e.atomOfString(*name.asString());
    return atom != nullptr && atom->isPlain() ? atom : nullptr;
}

}  // namespace

void Interp::setVariable(ActionInterpreter& e, ActionContext& c, const ScriptValue& nameValue,
                         const ScriptValue& value) {
    if (NameAtom* atom = plainAtom(e, nameValue)) {
        // An assignment to an empty name is dropped without an error.
        if (atom->length() > 0) storeVariable(e, c, {}, atom, value);
        return;
    }
    ScriptValue text = toStringValue(e, nameValue);
    if (!text.isString()) return;
    e.chargeCopy(size_t(text.asString()->length()) * 2);
    const std::string& bytes = text.asString()->bytes();
    std::string_view name(bytes);
    bool plain = isPlainName(name);
    // Unlike in the lookup, a slash path is not tried as a clip here, since a clip can't be
    // assigned to; it is split or taken whole.
    SplitName split = plain ? SplitName{{}, name} : splitName(name, c.legacy);
    AtomRef owned;
    NameAtom* atom = plain ? e.atomOfString(*text.asString()) : nullptr;
    if (!plain) {
        owned = AtomRef(e.internCharged(split.variable));
        atom = owned.get();
    }
    // A name that ends in a separator, such as "a.", has an empty variable part and is ignored
    // like an empty name.
    if (atom == nullptr || atom->length() == 0) return;
    storeVariable(e, c, split.path, atom, value);
}

namespace {

void storeVariable(ActionInterpreter& e, ActionContext& c, std::string_view path, NameAtom* atom,
                   const ScriptValue& value) {
    SplitName split{path, {}};
    SearchList list;
    buildSearchList(e, c, list);
    for (int i = 0; i < list.count; ++i) {
        // The two outermost entries accept a new variable, while those further in must already
        // know the name. With a local scope, a clip and the global object, an unknown name passes
        // the local scope and is created on the clip. The global object gets it only if the clip
        // entry gives no base.
        bool lastTwo = i >= list.count - 2;
        if (list.entries[i] == nullptr) {
            // An activation that doesn't exist yet can't hold the name or start a path, so it is
            // passed over unless it is one of the two that accept new names.
            if (!split.path.empty() || !lastTwo) continue;
            // The activation is made now that something is to be stored in it. If that fails, the
            // assignment is dropped and doesn't move outwards.
            list.entries[i] = Interp::activationOf(e, c);
            if (list.entries[i] == nullptr) return;
        }
        ScriptObject* base = split.path.empty() ? list.entries[i] : resolveFrom(e, list.entries[i], split.path);
        if (base == nullptr) continue;
        // Properties of the clip itself come before script members. If the clip takes the value,
        // no member is written.
        if (!c.legacy && base->clip() != nullptr && e.clips().setClipProperty(base->clip(), atom, value)) {
            return;
        }
        // With a path, the first entry from which it resolves takes the value. An inherited
        // accessor counts as knowing the name, so that its setter runs.
        if (!split.path.empty() || lastTwo || base->findOwn(atom) != nullptr ||
            hasInheritedAccessor(e, base, atom)) {
            base->putMember(atom, value, true);
            return;
        }
        // The accessor search may just have aborted the scripts, and its false answer must not
        // send the value on to an outer object.
        if (e.aborted()) return;
    }
}

}  // namespace

bool Interp::deleteVariable(ActionInterpreter& e, ActionContext& c, const ScriptValue& nameValue) {
    // The whole name is taken as one member name here; paths are not split.
    AtomRef atom = e.atomOf(nameValue);
    if (atom == nullptr) return false;
    SearchList list;
    buildSearchList(e, c, list);
    for (int i = 0; i < list.count; ++i) {
        ScriptObject* o = list.entries[i];
        // The innermost object that owns the name decides. If it refuses the deletion, no outer
        // object is tried.
        if (o != nullptr && o->findOwn(atom) != nullptr) return o->deleteMember(atom);
    }
    return false;
}

void Interp::defineLocal(ActionInterpreter& e, ActionContext& c, const ScriptValue& nameValue,
                         const ScriptValue& value, bool declareOnly) {
    // Asking for the activation also makes a pending one, so c.activation can be used below. When
    // none can be made, the variable is defined along the search list, as outside functions.
    if (isFunctionContext(c) && activationOf(e, c) != nullptr) {
        AtomRef atom = e.atomOf(nameValue);
        if (atom == nullptr || atom->length() == 0) return;
        // A declaration without a value must not reset a local that exists, for example when the
        // same name is declared twice.
        if (declareOnly && c.activation->findOwn(atom) != nullptr) return;
        c.activation->putMember(atom, value, false, kDontDelete);
        return;
    }
    if (declareOnly) {
        ScriptValue existing;
        // Outside functions any variable visible along the search list counts as existing, not
        // just one on the innermost object.
        if (getVariable(e, c, nameValue, existing, nullptr)) return;
    }
    setVariable(e, c, nameValue, value);
}

void Interp::setTarget(ActionInterpreter& e, ActionContext& c, const char* path, size_t length) {
    // The context owns a reference to its target, so the old one is given back before the field
    // changes. An empty path then returns the context to its original target.
    if (c.target != nullptr) c.target->release();
    c.target = nullptr;
    if (length == 0) {
        c.targetSet = false;
        return;
    }
    // Set before the path is resolved and kept if that fails. Lookups then find no target at all
    // and don't fall back to the original one.
    c.targetSet = true;
    // Paths start from the original target and not from the one set before, so repeated calls
    // don't nest.
    DisplayObject* base = c.originalTarget != nullptr ? c.originalTarget->resolve() : nullptr;
    DisplayObject* d = base != nullptr ? e.clips().resolvePath(base, path, length) : nullptr;
    ScriptValue v = clipValue(e, d);
    if (v.isClip()) {
        c.target = v.asClip();
        // The local value gives up its reference at the end of the function, so the context needs
        // its own.
        c.target->retain();
    }
}

namespace {

// Pushes each child name as a string, as enumeration pushes member names.
struct PushNames final : ChildNameSink {
    explicit PushNames(ActionInterpreter& en) : engine(en) {}
    void add(const char* name) override { engine.push(engine.makeString(name, std::strlen(name))); }
    ActionInterpreter& engine;
};

}  // namespace

void Interp::enumerate(ActionInterpreter& e, const ScriptValue& value) {
    // The null goes below all names and marks their end for whoever pops them. It is pushed even
    // when the value is no object, so such a loop ends at once.
    e.push(ScriptValue::null());
    ScriptObject* o = e.toObject(value);
    if (o == nullptr) return;
    // Keeps the object alive during the walk, as nothing else here holds it.
    ScriptValue keep = ScriptValue::object(o);
    if (o->clip() != nullptr) {
        PushNames pushNames(e);
        e.clips().childNames(o->clip(), pushNames);
    }
    int version = e.version();
    // Names are interned, so comparing atom pointers is enough to find duplicates along the
    // prototype chain.
    std::unordered_set<NameAtom*> seen;
    int steps = 0;
    for (ScriptObject* p = o; p != nullptr; p = p->getPrototype()) {
        // Bounds the walk, so a circular prototype chain ends in an abort and not in an endless
        // loop.
        if (++steps > kPrototypeWalkLimit) {
            e.abort();
            return;
        }
        for (PropertySlot* s = p->oldestSlot(); s != nullptr; s = s->newer) {
            // Every slot is charged, hidden ones too, because skipping them also takes time. An
            // abort leaves the names pushed so far on the stack.
            e.chargeWork(1);
            if (e.aborted()) return;
            // Before version 7 case is ignored, so "Foo" and "foo" count as one name. The first
            // one met is pushed in its own spelling.
            NameAtom* key = version >= 7 ? s->name : s->name->lower();
            // The name is recorded before its flags are tested, so a hidden member also hides one
            // of the same name further up the prototype chain.
            if (!seen.insert(key).second) continue;
            if ((s->flags & kDontEnum) || !isVisible(s->flags, version)) continue;
            e.push(ScriptValue::adoptString(ScriptString::fromBytes(s->name->text(), s->name->length(), true)));
        }
    }
}

}  // namespace vexel
