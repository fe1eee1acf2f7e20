// What the movie streams, their tags and the frame driver need of the engine that owns them:
// the stage they play on, the engine-wide abort flag, the host, the script limits, the
// libraries of imports and the first frame of level 0. The player implements it; a stream
// or driver without an owner plays on no stage and reports to no one.
#pragma once

#include <cstdint>

namespace vexel {

class DisplayList;
class HostServices;
class MovieSound;
class MovieStream;

class StreamOwner {
public:
    virtual ~StreamOwner() = default;

    // The stage display list every level's root clip is placed on.
    virtual DisplayList& stageList() = 0;
    // Corrupt movie data: the owner quits and resets at its next tick or input event.
    virtual void requestAbort() = 0;
    virtual bool isLevelZero(const MovieStream& stream) const = 0;
    virtual HostServices* hostServices() const = 0;
    // Level 0 has more data: shows its first frame and starts the clock unless already started.
    virtual void showFirstFrameOfLevelZero() = 0;
    // Recomputes the view and draws what changed at once.
    virtual void updateScreen() = 0;
    // The script-limits tag: at most `maxRecursion` nested contexts, a time limit in ms.
    virtual void setScriptLimits(int32_t maxRecursion, int32_t timeoutMs) = 0;
    // An edit text of a loaded movie asks for device fonts.
    virtual void useDeviceText() = 0;
    // Where the sound tags of the streams go; null plays no sound.
    virtual MovieSound* movieSound() { return nullptr; }

    // The library an import of `importer` reads from `url`, started when new; null when the
    // import is refused or no stream can be made.
    virtual MovieStream* importLibrary(const MovieStream& importer, const char* url) = 0;
    virtual MovieStream* findLibraryByLevel(int32_t level) = 0;
    // A library finished loading: resolves the imports that were waiting for it.
    virtual void libraryCompleted(MovieStream& library) = 0;
};

}  // namespace vexel
