// Where the movie meets the action engine: the runner that drains the frame driver's queues
// through the interpreter, and the clip services the interpreter calls to steer timelines
// (frames, play, stop, labels) and to name clips. Clip properties, target-path resolution
// and the built-in clip methods come with the clip-property work; until then the
// interpreter sees no clip members beyond what is implemented here.
#pragma once

#include "core/movie/action_queue.h"
#include "core/script/action_interpreter.h"
#include "core/script/clip_services.h"

namespace vexel {

class DisplayList;
class HostServices;
class SoundMixer;
class Timeline;

class ScriptBridge final : public ActionRunner, public ClipServices {
public:
    // Scripts run on the clips of `stage`; the interpreter reaches the platform through `host`.
    ScriptBridge(DisplayList& stage, HostServices* host);

    // ActionRunner: one queued entry runs at once in a frame context on its timeline's clip.
    void runEntry(QueueKind queue, const ActionEntry& entry) override;
    bool overflowed() const override { return interpreter.aborted(); }
    void objectDestroyed(DisplayObject& object) override;
    void beginRun() override { interpreter.holdRunStart(true); }
    void endRun() override { interpreter.holdRunStart(false); }
    // The interval timers run on the engine's clock, the one the frame driver keeps.
    void pollTimers() override { interpreter.intervals().poll(interpreter, interpreter.milliseconds()); }

    // ClipServices: the clip's script object, timeline control and names.
    ScriptObject* objectOf(DisplayObject* clip) override;
    int versionOf(DisplayObject* clip) override;
    std::string targetPath(DisplayObject* clip, char separator) override;
    DisplayObject* parentOf(DisplayObject* clip) override;
    int32_t depthOf(DisplayObject* clip) override;
    DisplayObject* rootOf(DisplayObject* clip) override;
    void gotoFrame(DisplayObject* clip, int32_t frame, bool play) override;
    bool gotoLabel(DisplayObject* clip, const char* label, bool play) override;
    void nextFrame(DisplayObject* clip) override;
    void prevFrame(DisplayObject* clip) override;
    void play(DisplayObject* clip) override;
    void stop(DisplayObject* clip) override;
    int32_t framesLoaded(DisplayObject* clip) override;
    // The stop-sounds action: every sound of the player stops.
    void stopSounds() override;
    // The mixer whose sounds the stop-sounds action stops (null: none).
    SoundMixer* mixer = nullptr;
    // The collector's roots: the objects of the clips on the stage.
    void visitRoots(ScriptRootSink& sink) override;

    DisplayList& stage;
    // Holds the engine's script limits and its one abort flag.
    ActionInterpreter interpreter;

private:
    // The timeline a clip runs, or null for instances without one (shapes, texts).
    static Timeline* timelineOf(DisplayObject* clip);
    // A jump replays tags and may rebuild a whole subtree: it counts as this many actions
    // towards the slow-script check, so scripts that jump back and forth are timed too.
    static constexpr uint32_t kSeekWork = 256;
};

}  // namespace vexel
