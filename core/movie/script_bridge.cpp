/*
 * Runs queued actions on clips and carries out what the interpreter asks of them: script objects,
 * timeline jumps, frame lookup, duplication and removal. Control goes from an entry's timeline to
 * its root instance and into the interpreter, which calls back here with clip pointers that may be
 * null. timelineOf decides whether a clip has frames to control, and the frame moves meet in
 * gotoFrame. A clip's script object is made on demand by objectOf and given up in objectDestroyed.
 */
#include "core/movie/script_bridge.h"
#include "core/sound/sound_mixer.h"

#include <algorithm>
#include <cstdlib>

#include "core/movie/display_dump.h"
#include "core/movie/display_list.h"
#include "core/movie/display_object.h"
#include "core/movie/movie_stream.h"
#include "core/movie/tag_dispatch.h"
#include "core/movie/timeline.h"
#include "core/script/conversions.h"
#include "core/script/object_heap.h"
#include "core/script/script_object.h"

namespace vexel {

ScriptBridge::ScriptBridge(DisplayList& stage, HostServices* host) : stage(stage), interpreter(host, this) {
    NameTable& names = interpreter.names();
    for (int32_t i = 0; i < kClipPropertyCount; ++i) propertyNames_[i] = AtomRef(names.intern(clipPropertyName(i)));
    // An event bit without a method name leaves its slot at the default, so the slots still line
    // up with the bit numbers.
    for (int32_t i = 0; i < kClipMethodCount; ++i)
        if (clipMethodName(i) != nullptr) methodNames_[i] = AtomRef(names.intern(clipMethodName(i)));
    parentName_ = AtomRef(names.intern("_parent"));
    rootName_ = AtomRef(names.intern("_root"));
}

void ScriptBridge::runEntry(QueueKind queue, const ActionEntry& entry) {
    if (entry.target == nullptr) return;
    // The entry names a timeline, not a clip. An entry whose timeline has no root instance is
    // dropped.
    DisplayObject* clip = entry.target->rootInstance;
    if (clip == nullptr) return;
    // A method number of zero or more wins over action bytes. An entry with neither constructs the
    // clip, but only when it comes from the construct queue; from another queue it does nothing.
    if (entry.method >= 0) runMethod(entry);
    else if (entry.actions == nullptr && queue == kQueueConstruct) constructClip(*clip);
    else if (entry.actions != nullptr && entry.length > 0)
        interpreter.runActions(clip, entry.actions, entry.length, entry.target->movieVersion());
}

// Clips, buttons and edit texts can have an object; other kinds give null. The first call makes it
// and later calls return the same one. Null also comes back when the heap cannot make one, so
// callers must check.
ScriptObject* ScriptBridge::objectOf(DisplayObject* clip) {
    if (clip == nullptr) return nullptr;
    if (!isClipKind(clip->kind) && clip->kind != kKindButton && clip->kind != kKindEditText) return nullptr;
    if (clipObjectOf(*clip) == nullptr) {
        // No prototype yet: the first lookup that reaches the end of the chain attaches the
        // clip class, so a class registered meanwhile still applies.
        ScriptObject* o = interpreter.heap().make();
        if (o == nullptr) return nullptr;
        o->bindClip(clip);
        o->nativeTag = clip->kind == kKindButton ? kTagButton : clip->kind == kKindEditText ? kTagTextField : kTagNone;
        // The instance holds its object until it is destroyed.
        o->retainHolder();
        setClipObject(*clip, o);
    }
    return clipObjectOf(*clip);
}

ScriptValue ScriptBridge::clipValue(DisplayObject* clip) {
    ScriptObject* o = objectOf(clip);
    return o != nullptr ? ScriptValue::clip(o->clipHandle()) : ScriptValue();
}

void ScriptBridge::objectDestroyed(DisplayObject& object) {
    // The map is keyed by address, so the entry must go before a new instance can reuse that
    // address. It stands ahead of the early return because a clip can have a name of its own
    // without a script object.
    ownedNames_.erase(&object);
    ScriptObject* o = clipObjectOf(object);
    if (o == nullptr) return;
    setClipObject(object, nullptr);
    interpreter.heap().destroyClipObject(o);
    // Gives up the hold taken in objectOf. It comes last because `o` may not outlive it.
    o->releaseHolder();
}

void ScriptBridge::visitRoots(ScriptRootSink& sink) {
    visitDisplayTree(stage.root, [&](const DisplayObject& o, int) {
        // Reports objects that already exist. Calling objectOf here would instead make new ones
        // while the collector gathers its roots.
        if (ScriptObject* object = clipObjectOf(o)) sink.add(object);
    });
}

Timeline* ScriptBridge::timelineOf(DisplayObject* clip) {
    if (clip == nullptr || clip->timeline == nullptr) return nullptr;
    // An instance may point to a timeline whose root is another instance; it must not control that
    // one, so it counts as having none.
    return clip->timeline->rootInstance == clip ? clip->timeline : nullptr;
}

int ScriptBridge::versionOf(DisplayObject* clip) {
    return clip != nullptr && clip->characterVersion != 0 ? clip->characterVersion : 7;
}

DisplayObject* ScriptBridge::parentOf(DisplayObject* clip) {
    // For scripts the chain of parents ends at the level root, whatever its parent pointer holds.
    if (clip == nullptr || clip->kind == kKindLevelRoot) return nullptr;
    return clip->parent;
}

int32_t ScriptBridge::depthOf(DisplayObject* clip) { return clip != nullptr ? clip->depth : 0; }

DisplayObject* ScriptBridge::rootOf(DisplayObject* clip) { return levelRootOf(clip); }

bool ScriptBridge::reportsAsObject(DisplayObject* clip) {
    return clip != nullptr && (clip->kind == kKindButton || clip->kind == kKindEditText || clip->kind == kKindVideoStream);
}

void ScriptBridge::gotoFrame(DisplayObject* clip, int32_t frame, bool play) {
    Timeline* t = timelineOf(clip);
    if (t == nullptr) return;
    // Label jumps and the next and previous steps also come through here, so each jump is charged
    // once.
    interpreter.chargeWork(kSeekWork);
    t->gotoFrame(std::max(frame, 0));
    if (play) t->play(false);
}

bool ScriptBridge::gotoLabel(DisplayObject* clip, const char* label, bool play) {
    Timeline* t = timelineOf(clip);
    if (t == nullptr) return false;
    int32_t frame = t->findLabel(label, 0);
    if (frame < 0) return false;
    gotoFrame(clip, frame, play);
    return true;
}

void ScriptBridge::nextFrame(DisplayObject* clip) {
    if (Timeline* t = timelineOf(clip)) gotoFrame(clip, t->currentFrame + 1, false);
}

void ScriptBridge::prevFrame(DisplayObject* clip) {
    Timeline* t = timelineOf(clip);
    if (t != nullptr && t->currentFrame > 0) gotoFrame(clip, t->currentFrame - 1, false);
}

void ScriptBridge::play(DisplayObject* clip) {
    if (Timeline* t = timelineOf(clip)) t->play(false);
}

void ScriptBridge::stop(DisplayObject* clip) {
    if (Timeline* t = timelineOf(clip)) t->stop();
}

int32_t ScriptBridge::framesLoaded(DisplayObject* clip) {
    Timeline* t = timelineOf(clip);
    if (t == nullptr) return 0;
    int32_t loaded = t->framesLoadedLimit();
    int32_t count = t->frameCount;
    // The limit is a frame index, so one is added to make a count, capped at the total. With 10
    // frames, a limit of 4 gives 5, while 9 and 10 both give 10.
    return loaded >= count ? count : loaded + 1;
}

void ScriptBridge::stopSounds() {
    if (mixer != nullptr) mixer->stopAll();
}

}  // namespace vexel

namespace vexel {

bool ScriptBridge::resolveFrame(DisplayObject* clip, const ScriptValue& frame, DisplayObject*& where,
                                int32_t& index) {
    where = clip;
    if (frame.isNumber() || frame.isBoolean()) {
        double n = toNumber(interpreter, frame);
        // Written as a negated range so that NaN fails too; the upper bound keeps the cast to
        // int32_t defined. Script frames count from 1 and fractions are cut: 3.7 gives index 2.
        if (!(n >= 1 && n < 2147483648.0)) return false;
        index = int32_t(n) - 1;
        return timelineOf(clip) != nullptr;
    }
    std::string text = toString(interpreter, frame);
    std::string_view reference(text);
    const bool legacy = interpreter.legacyMode();
    bool leadingNumber = !reference.empty() && reference[0] >= '0' && reference[0] <= '9';
    // The split is at the last separator: "_root.menu:5" gives the path "_root.menu" and the frame
    // "5". Text that starts with a digit is not split, so "1.5" is not read as a path "1". Legacy
    // mode splits at ':' alone.
    size_t cut = leadingNumber ? std::string_view::npos : reference.find_last_of(legacy ? ":" : ":.");
    if (cut != std::string_view::npos) {
        std::string_view path = reference.substr(0, cut);
        where = path.empty() ? clip : resolvePathMode(clip, path, 0);
        reference = reference.substr(cut + 1);
    }
    Timeline* t = timelineOf(where);
    if (t == nullptr) return false;
    char* end = nullptr;
    std::string frameText(reference);
    long n = std::strtol(frameText.c_str(), &end, 10);
    if (!frameText.empty() && end != nullptr && *end == '\0') {
        // Text that is a number from start to end is not tried as a label: "5" gives index 4 and
        // "0" fails, while "12abc" goes on to findLabel.
        if (n < 1 || n > 0x7FFFFFFF) return false;
        index = int32_t(n - 1);
        return true;
    }
    index = t->findLabel(frameText.c_str(), 0);
    return index >= 0;
}

void ScriptBridge::frameActions(DisplayObject* clip, int32_t frame, FrameActionSink& sink) {
    Timeline* t = timelineOf(clip);
    if (t == nullptr || frame < 0) return;
    // A reader of its own walks the tags from the start, so the timeline's playing position does
    // not move.
    TagReader r(t->reader.data, t->firstTagPos, t->reader.limit, t->reader.version);
    const int32_t end = t->readableEnd();
    // `shown` counts the frames already passed. For frame 2, two show-frame tags raise it to 2,
    // the action tags up to the third are handed over, and the third ends the loop.
    for (int32_t shown = 0; shown <= frame;) {
        // Each tag costs one unit of work, so a script that scans long timelines again and again
        // still counts towards the slow-script check.
        interpreter.chargeWork(1);
        const int code = r.nextTag(end);
        if (code < 0 || code == kTagEnd || interpreter.aborted()) return;
        if (code == kTagShowFrame) ++shown;
        else if (code == kTagDoAction && shown == frame) sink.add(r.data + r.pos, r.tagEnd - r.pos, t->movieVersion());
        // The tag body is not read here, so the reader has to be moved past it by hand.
        r.pos = r.tagEnd;
    }
}

void ScriptBridge::cloneSprite(DisplayObject* source, const char* name, int32_t depth) {
    // Level roots cannot be duplicated. Depths from 0 to 2130706429 inclusive are accepted, and a
    // call outside that range is ignored.
    if (source == nullptr || source->kind == kKindLevelRoot || depth < 0 || depth > 2130706429) return;
    // A duplicate places a whole subtree, and clips parked for their unload code make every
    // later placement under the parent slower: timed like a jump.
    interpreter.chargeWork(kSeekWork);
    DisplayObject* copy = stage.duplicateClip(source, depth, name);
    if (copy != nullptr) nameClip(copy, name);
}

void ScriptBridge::removeSprite(DisplayObject* clip) {
    if (clip == nullptr || clip->parent == nullptr) return;
    // A level root stays even if it has a parent pointer.
    if (clip->kind == kKindLevelRoot) return;
    interpreter.chargeWork(kSeekWork);
    stage.removeObject(clip, true);
}

}  // namespace vexel
