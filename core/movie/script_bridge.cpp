#include "core/movie/script_bridge.h"
#include "core/sound/sound_mixer.h"

#include <algorithm>

#include "core/movie/display_dump.h"
#include "core/movie/display_list.h"
#include "core/movie/display_object.h"
#include "core/movie/movie_stream.h"
#include "core/movie/timeline.h"
#include "core/script/object_heap.h"
#include "core/script/script_object.h"

namespace vexel {

ScriptBridge::ScriptBridge(DisplayList& stage, HostServices* host) : stage(stage), interpreter(host, this) {}

void ScriptBridge::runEntry(QueueKind, const ActionEntry& entry) {
    if (entry.actions == nullptr || entry.length <= 0 || entry.target == nullptr) return;
    DisplayObject* clip = entry.target->rootInstance;
    if (clip == nullptr) return;
    interpreter.runActions(clip, entry.actions, entry.length, entry.target->movieVersion());
}

ScriptObject* ScriptBridge::objectOf(DisplayObject* clip) {
    if (clip == nullptr || !isClipKind(clip->kind)) return nullptr;
    if (clip->scriptObject == nullptr) {
        ScriptObject* o = interpreter.newObject();
        if (o == nullptr) return nullptr;
        o->bindClip(clip);
        // The instance holds its object until it is destroyed.
        o->retainHolder();
        clip->scriptObject = o;
    }
    return clip->scriptObject;
}

void ScriptBridge::objectDestroyed(DisplayObject& object) {
    if (object.scriptObject == nullptr) return;
    ScriptObject* o = object.scriptObject;
    object.scriptObject = nullptr;
    interpreter.heap().destroyClipObject(o);
    o->releaseHolder();
}

void ScriptBridge::visitRoots(ScriptRootSink& sink) {
    visitDisplayTree(stage.root, [&](const DisplayObject& o, int) {
        if (o.scriptObject != nullptr) sink.add(o.scriptObject);
    });
}

Timeline* ScriptBridge::timelineOf(DisplayObject* clip) {
    if (clip == nullptr || clip->timeline == nullptr) return nullptr;
    return clip->timeline->rootInstance == clip ? clip->timeline : nullptr;
}

int ScriptBridge::versionOf(DisplayObject* clip) {
    return clip != nullptr && clip->characterVersion != 0 ? clip->characterVersion : 7;
}

DisplayObject* ScriptBridge::parentOf(DisplayObject* clip) {
    if (clip == nullptr || clip->kind == kKindLevelRoot) return nullptr;
    return clip->parent;
}

int32_t ScriptBridge::depthOf(DisplayObject* clip) { return clip != nullptr ? clip->depth : 0; }

DisplayObject* ScriptBridge::rootOf(DisplayObject* clip) {
    while (clip != nullptr && clip->kind != kKindLevelRoot && clip->kind != kKindClipRoot)
        clip = clip->parent;
    return clip;
}

std::string ScriptBridge::targetPath(DisplayObject* clip, char separator) {
    std::string path;
    for (DisplayObject* o = clip; o != nullptr; o = o->parent) {
        if (o->kind == kKindLevelRoot) {
            // Level 0 is "/" in the slash form; every other level names itself.
            if (separator == '/' && o->depth == 0) return path.empty() ? "/" : path;
            return "_level" + std::to_string(o->depth) + path;
        }
        path.insert(0, std::string(1, separator) + (o->nameAtom != nullptr ? o->nameAtom : ""));
    }
    return path;
}

void ScriptBridge::gotoFrame(DisplayObject* clip, int32_t frame, bool play) {
    Timeline* t = timelineOf(clip);
    if (t == nullptr) return;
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
    return loaded >= count ? count : loaded + 1;
}

void ScriptBridge::stopSounds() {
    if (mixer != nullptr) mixer->stopAll();
}

}  // namespace vexel
