/*
 * Keeps level streams in a chain that level 0 always heads and library streams in a separate
 * chain, and brings level 0 from loading to playing. A stream gets its owner, bitmap budget,
 * number and timeline before it is linked, and unloadStream takes it off the stage before its
 * contents are released. Playback begins in showFirstFrameOfLevelZero, which sets the started flag
 * that ticks and queued actions depend on. Clearing that flag, reset returns the player to a state
 * where another movie can be loaded into level 0.
 */
#include "core/movie/player.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/host/host_services.h"
#include "core/movie/tag_dispatch.h"

namespace vexel {

namespace {

// The longest result, "_level-2147483648", takes 17 characters and a terminator, so no number is
// cut off in the 24-byte array.
void writeTargetPath(MovieStream& stream) {
    if (stream.levelNumber == Player::kInternalLibraryLevel)
        std::snprintf(stream.targetPath, sizeof stream.targetPath, "_global");
    else
        std::snprintf(stream.targetPath, sizeof stream.targetPath, "_level%d", int(stream.levelNumber));
}

}  // namespace

Player::Player(HostServices* hostServices) : host(hostServices) {
    frameDriver.attach(this, host);
    frameDriver.actions = &scripts;
    scripts.interpreter.natives().serve(kClassStage, &stageNatives);
    frameDriver.stage.hooks = &scripts;
    frameDriver.soundClock = &soundTags;
    sound.attach(host);
    scripts.mixer = &sound;
    // Level 0 is a member and never passes through newLevel, so the same setup steps are repeated
    // here.
    level0.owner = this;
    bitmaps.adopt(level0);
    level0.levelNumber = 0;
    level0.bindTimeline();
    writeTargetPath(level0);
}

// The other levels and the libraries are heap objects deleted by their unload loops; level 0 is a
// member, so it is only emptied.
Player::~Player() {
    stopClock();
    frameDriver.stage.reset();
    unloadLevels();
    unloadLibraries();
    level0.unload();
}

MovieStream* Player::findLevel(int32_t level) {
    for (MovieStream* s = &level0; s != nullptr; s = s->nextLevel)
        if (s->levelNumber == level) return s;
    return nullptr;
}

// Does not look for an existing stream with this number. The caller must do that first, because
// findLevel returns the first match and a duplicate would hide the older stream.
MovieStream* Player::newLevel(int32_t level) {
    auto* stream = new (std::nothrow) MovieStream();
    if (stream == nullptr) return nullptr;
    stream->owner = this;
    bitmaps.adopt(*stream);
    stream->levelNumber = level;
    stream->bindTimeline();
    // Newest first, behind level 0 which always heads the chain.
    stream->nextLevel = level0.nextLevel;
    level0.nextLevel = stream;
    return stream;
}

void Player::unloadStream(MovieStream& stream) {
    if (stream.rootInstance != nullptr) frameDriver.stage.removeObject(stream.rootInstance, false);
    // A timeline alone in the list has no neighbours, just like one that is not linked, so the
    // list head is compared as well.
    if (stream.nextTimeline != nullptr || stream.prevTimeline != nullptr || frameDriver.stage.timelines == &stream)
        frameDriver.stage.removeTimeline(&stream);
    frameDriver.stage.dropQueued(&stream, false);
    stream.unload();
    // The stream object can be used again, as level 0 is after every reset, so it must not keep a
    // pointer to the removed clip.
    stream.rootInstance = nullptr;
    stream.removed = false;
}

MovieStream* Player::openLevel(int32_t level, bool keepExisting, bool internal) {
    if (level >= kFirstBuiltInLevel && !internal) return nullptr;
    // Replacing level 0 replaces everything: the other levels and all libraries are unloaded too.
    if (level == 0 && !keepExisting) reset();
    MovieStream* stream = findLevel(level);
    if (stream == nullptr) {
        stream = newLevel(level);
        if (stream == nullptr) return nullptr;
    } else if ((stream->data != nullptr || level != 0) && !keepExisting) {
        // Level 0 has just been through reset, so it is unloaded again only if it still holds
        // data; any other level is always emptied for its new content.
        unloadStream(*stream);
    }
    writeTargetPath(*stream);
    return stream;
}

MovieStream* Player::findLibrary(const char* url) {
    if (url == nullptr) return nullptr;
    for (MovieStream* s = libraries; s != nullptr; s = s->nextLibrary)
        if (s->url != nullptr && std::strcmp(s->url, url) == 0) return s;
    return nullptr;
}

MovieStream* Player::findLibraryByLevel(int32_t level) {
    for (MovieStream* s = libraries; s != nullptr; s = s->nextLibrary)
        if (s->levelNumber == level) return s;
    return nullptr;
}

MovieStream* Player::openLibrary(const char* url) {
    if (MovieStream* existing = findLibrary(url)) return existing;
    auto* stream = new (std::nothrow) MovieStream();
    if (stream == nullptr) return nullptr;
    if (!stream->setUrl(url)) {
        // The stream is not in the chain yet, so deleting it is all the cleanup needed.
        delete stream;
        return nullptr;
    }
    stream->owner = this;
    bitmaps.adopt(*stream);
    stream->isLibrary = true;
    // Numbers count up from 0x40000000 and restart only when every library has been unloaded, so
    // no two loaded libraries share one.
    stream->levelNumber = nextLibraryLevel++;
    stream->bindTimeline();
    writeTargetPath(*stream);
    stream->nextLibrary = libraries;
    libraries = stream;
    // Called after the stream is linked, so a request for the same URL during loading finds this
    // stream instead of creating a second one.
    if (libraryLoader != nullptr) libraryLoader->startLibrary(*stream);
    return stream;
}

// Without a policy every import is allowed. A refusal returns null before any stream is created.
MovieStream* Player::importLibrary(const MovieStream& importer, const char* url) {
    if (importPolicy != nullptr && !importPolicy->importAllowed(importer, url)) return nullptr;
    return openLibrary(url);
}

// Libraries are visited as well as levels, since a library may itself be waiting for imports from
// another one.
void Player::libraryCompleted(MovieStream& library) {
    auto resolveIfWaiting = [&library](MovieStream& s) {
        if (s.dictionary.pendingImportLevel == library.levelNumber) resolvePendingImport(s);
    };
    for (MovieStream* s = &level0; s != nullptr; s = s->nextLevel) resolveIfWaiting(*s);
    for (MovieStream* s = libraries; s != nullptr; s = s->nextLibrary) resolveIfWaiting(*s);
}

void Player::setScriptLimits(int32_t maxRecursion, int32_t timeoutMs) {
    scripts.interpreter.maxRecursion = maxRecursion;
    scripts.interpreter.scriptTimeout = timeoutMs;
}

void Player::unloadLevels() {
    while (level0.nextLevel != nullptr) {
        MovieStream* s = level0.nextLevel;
        // The stream is unlinked before it is unloaded and deleted, so the chain never leads to a
        // freed stream.
        level0.nextLevel = s->nextLevel;
        unloadStream(*s);
        delete s;
    }
}

void Player::unloadLibraries() {
    while (libraries != nullptr) {
        MovieStream* s = libraries;
        libraries = s->nextLibrary;
        unloadStream(*s);
        delete s;
    }
    nextLibraryLevel = kFirstLibraryLevel;
}

// The clock and sounds stop before the streams they work with are released. The abort flag is
// cleared last, so scripts stay stopped during the teardown, and the next tick does not see the
// same request again.
void Player::reset() {
    stopClock();
    sound.stopAll();
    frameDriver.reset();
    unloadLevels();
    unloadLibraries();
    unloadStream(level0);
    started = false;
    deviceTextUsed = false;
    view.resetForNewMovie();
    input.reset();
    scripts.interpreter.clearAbort();
}

bool Player::checkAbort() {
    if (!abortRequested()) return false;
    if (host != nullptr) host->hostCommand("quit", "");
    reset();
    return true;
}

bool Player::startClock() {
    // An interval of 83 ms gives a timer period of 8; intervals below 10 would give 0 and are
    // raised to 1.
    int32_t interval = level0.frameInterval / 10;
    if (interval < 1) interval = 1;
    if (host == nullptr || !host->startTimer(interval, 400)) return false;
    clockRunning = true;
    // The mask keeps the time within 31 bits, so the signed value is never negative.
    clockStart = int32_t(host->milliseconds() & 0x7FFFFFFF);
    return true;
}

void Player::stopClock() {
    if (clockRunning && host != nullptr) host->stopTimer();
    clockRunning = false;
}

void Player::relayout(RelayoutRepaint repaint) { view.relayout(repaint); }

// May be called repeatedly while data arrives: it returns early until a frame can be shown, and
// does nothing once playback has started.
void Player::showFirstFrameOfLevelZero() {
    if (started) return;
    const bool compressed = level0.isCompressed();
    // A compressed movie waits here until a complete frame has been counted or all bytes are
    // present. A plain one tries the seek first and is judged by whether it reached a frame.
    if (compressed && level0.framesLoaded < 0 && !level0.allBytesPresent()) {
        relayout(kRepaintNone);
        return;
    }
    level0.seekFrame(0, false);
    if (!compressed && level0.currentFrame < 0 && !level0.allBytesPresent()) {
        relayout(kRepaintNone);
        return;
    }
    // Must be set before runQueuedActions below, which returns at once while the movie has not
    // started.
    started = true;
    if (level0.frameCount == 1 && frameDriver.autoQuality) frameDriver.quality = kQualityHigh;
    if (host != nullptr) {
        // The cursor may be outside the window at this moment, so its position is brought to the
        // nearest client edge before the first actions can read it.
        Point mouse = host->getCursorPosition();
        const PixelRect client = host->getClientRect();
        mouse.x = mouse.x < client.left ? client.left : (mouse.x > client.right ? client.right : mouse.x);
        mouse.y = mouse.y < client.top ? client.top : (mouse.y > client.bottom ? client.bottom : mouse.y);
        frameDriver.mousePosition = mouse;
    }
    startClock();
    relayout(kRepaintNow);
    runQueuedActions();
}

}  // namespace vexel
