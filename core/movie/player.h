// The engine instance: the movie streams in its levels, the stage with its action queues
// and frame clock (the frame driver's state), and the action engine with the script limits
// and the abort flag. It reaches the platform only through HostServices and is the owner
// its streams and frame driver report to.
#pragma once

#include <cstdint>

#include "core/movie/display_render.h"
#include "core/base/geometry.h"
#include "core/movie/frame_driver.h"
#include "core/movie/movie_sound.h"
#include "core/movie/movie_stream.h"
#include "core/movie/player_bitmaps.h"
#include "core/movie/player_input.h"
#include "core/movie/player_seams.h"
#include "core/movie/script_bridge.h"
#include "core/movie/stage_script.h"
#include "core/movie/stage_view.h"
#include "core/movie/stream_owner.h"
#include "core/sound/sound_mixer.h"

namespace vexel {

class HostServices;

class Player : public StreamOwner {
public:
    // Levels the player keeps for itself: its internal library and its built-in movies.
    static constexpr int32_t kInternalLibraryLevel = 15999;
    static constexpr int32_t kFirstBuiltInLevel = 0x7EFFFFFE;
    static constexpr int32_t kLastBuiltInLevel = 0x7EFFFFFF;
    // Library streams are numbered from here so they never collide with script levels.
    static constexpr int32_t kFirstLibraryLevel = 0x40000000;

    explicit Player(HostServices* host);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The stream of a level, created when missing; null for a refused built-in level or
    // when memory is exhausted.
    MovieStream* openLevel(int32_t level, bool keepExisting, bool internal);
    MovieStream* findLevel(int32_t level);
    // A new library stream for imports from `url`, or the one already loaded from it.
    MovieStream* openLibrary(const char* url);
    MovieStream* findLibrary(const char* url);
    // Stops the clock and sounds, unloads every level and clears level 0.
    void reset();
    // Sends "MDCommand:quit" and resets when an abort was requested; true when it did.
    bool checkAbort();
    // The one abort flag is the action engine's: an abort also stops every script at once.
    bool abortRequested() const { return scripts.interpreter.aborted(); }
    // Starts the frame clock at a tenth of level 0's frame interval.
    bool startClock();
    void stopClock();
    // Recomputes the stage-to-window mapping and invalidates the stage.
    void relayout(RelayoutRepaint repaint);

    // Frame-driver operations (player_frame.cpp).
    void tick(bool frameTick);
    void runQueuedActions();

    // StreamOwner.
    DisplayList& stageList() override { return frameDriver.stage; }
    void requestAbort() override { scripts.interpreter.abort(); }
    bool isLevelZero(const MovieStream& stream) const override { return &stream == &level0; }
    HostServices* hostServices() const override { return host; }
    void showFirstFrameOfLevelZero() override;
    void updateScreen() override;
    void setScriptLimits(int32_t maxRecursion, int32_t timeoutMs) override;
    void useDeviceText() override { deviceTextUsed = true; }
    MovieStream* firstLevel() override { return &level0; }
    MovieSound* movieSound() override { return &soundTags; }
    MovieStream* importLibrary(const MovieStream& importer, const char* url) override;
    MovieStream* findLibraryByLevel(int32_t level) override;
    void libraryCompleted(MovieStream& library) override;

    // Painting (player_paint.cpp): renders what is dirty plus `rect` (window pixels) and
    // presents it; after a resize, drops the buffer so the next paint makes one of the new
    // size.
    void paint(const PixelRect& rect);
    void sizeChanged();

    HostServices* host;
    // Declared before the streams, whose bitmaps are charged to it, so it outlives them.
    PlayerBitmaps bitmaps{*this};
    // The mixer outlives every timeline, whose streams and channels it may still hold.
    SoundMixer sound;
    MovieSound soundTags{sound};
    MovieStream level0;
    FrameDriver frameDriver;
    // Draws the stage for the frame driver; declared after it, as it installs itself there.
    DisplayRenderer displayRenderer{frameDriver, view};
    MovieStream* libraries = nullptr;
    bool started = false;
    bool clockRunning = false;
    int32_t clockStart = 0;
    // View operations (stage_view.cpp, stage_zoom.cpp): the stage mapping with its scale
    // mode, alignment, zoom and panning; relayout goes through it.
    StageView view{frameDriver, level0};
    // Mouse, keyboard and focus as the host reported them (player_input.cpp).
    PlayerInput input{this};
    // The action engine; it drains the frame driver's queues (script_bridge.cpp) and keeps
    // the script limits.
    ScriptBridge scripts{frameDriver.stage, host};
    // The Stage object's accessors (native class 666) on this player's view.
    StageNatives stageNatives{&view};
    // Next number handed to a library stream.
    int32_t nextLibraryLevel = kFirstLibraryLevel;
    // Some edit text of a loaded movie asks for device fonts.
    bool deviceTextUsed = false;

    // Seams of the loading, security and script work (player_seams.h); null is the default.
    LibraryLoader* libraryLoader = nullptr;
    ImportPolicy* importPolicy = nullptr;
    ShutdownPage* shutdownPage = nullptr;

private:
    MovieStream* newLevel(int32_t level);
    // Takes the stream's root clip off the stage and returns the stream to empty.
    void unloadStream(MovieStream& stream);
    void unloadLevels();
    void unloadLibraries();
};

}  // namespace vexel
