/*
 * Puts movies into level 0 of one engine player and passes the shell's input, playback and quality
 * commands to it. A local file is read whole and loaded in one call; a network URL goes through
 * startTransfer, and its pieces arrive later through pushPieces. Either way unload() first stops a
 * running transfer and resets the player. A nonzero transferId_ means a transfer is running, which
 * status() and isFullyLoaded() rely on.
 */
#include "host/shell/player_bridge_p.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdint>

#include "host/shell/platform_services.h"
#include "host/shell/projector_file.h"

namespace vexel::shell {
namespace {

constexpr int32_t kFeedChunk = 1024;
constexpr size_t kShutdownUrlCapacity = 4096;

// A location the shell reads itself: a local path or a file URL.
bool localPathOf(const std::string& location, std::string& path) {
    const QUrl url(QString::fromStdString(location));
    if (url.isLocalFile()) {
        path = url.toLocalFile().toStdString();
        return true;
    }
    // A one-letter scheme is taken as a drive letter, so "c:/a.vxm" counts as a path, as does text
    // with no scheme at all; longer schemes are refused.
    if (url.scheme().size() > 1) return false;  // network URLs need the fetch
    path = location;
    return true;
}

std::string fileUrlOf(const std::string& location) {
    const QUrl url(QString::fromStdString(location));
    if (url.isLocalFile()) return location;
    return QUrl::fromLocalFile(QString::fromStdString(location)).toString().toStdString();
}

KeyEvent keyEventOf(const KeyInput& key) {
    KeyEvent event;
    event.code = key.code;
    event.isCharacter = key.isCharacter;
    event.keypad = key.keypad;
    event.platformKey = key.systemKey;
    event.shift = key.shift;
    event.control = key.control;
    event.repeat = key.repeat;
    return event;
}

}  // namespace

PlayerBridge::PlayerBridge(HostServices& host) : host_(host), player_(&host) {}

// A transfer still running must not report to a bridge that is gone.
PlayerBridge::~PlayerBridge() {
    cancelTransfer();
    // Cancelling leaves the route in the fetch service, so forget() must also remove this object
    // from it, including routes of earlier cancelled transfers. The cast gives null for another
    // kind of service or none, and the step is skipped.
    if (auto* routed = dynamic_cast<RoutedFetchService*>(host_.fetchService())) routed->forget(this);
}

bool PlayerBridge::openUrl(const std::string& url) {
    if (isNetworkUrl(url)) return startTransfer(url);
    std::string path;
    std::vector<uint8_t> bytes;
    // A file that cannot be read returns before anything is unloaded, so the current movie stays.
    // Bytes that turn out not to be a movie are noticed only after the unload, and the player ends
    // up empty.
    if (!localPathOf(url, path) || !readWholeFile(path, bytes)) return false;
    return openBytes(bytes, fileUrlOf(url));
}

// The bytes go in as the loader would hand them over, in small pieces.
bool PlayerBridge::openBytes(const std::vector<uint8_t>& movie, const std::string& url) {
    unload();
    // The focus state and the URL are set after the reset and before the first byte, so they are
    // in place when the movie begins to load.
    player_.input.focusChanged(host_.hasFocus());
    player_.level0.setUrl(url.c_str());
    // The engine counts bytes in an int32_t, so the size is capped at INT32_MAX before the cast,
    // which could otherwise turn negative.
    player_.level0.load(movie.data(), int32_t(std::min<size_t>(movie.size(), INT32_MAX)), kFeedChunk);
    if (isLoaded()) return true;
    player_.reset();
    return false;
}

void PlayerBridge::pushPieces(const uint8_t* bytes, int32_t count) {
    // Unlike openBytes, this keeps the stream open for the next piece; transferEnded() closes it
    // with finishLoad.
    player_.level0.load(bytes, count, kFeedChunk, kLoadKeepOpen);
}

std::string PlayerBridge::shutdownUrl() {
    if (player_.shutdownPage == nullptr) return {};
    char text[kShutdownUrlCapacity] = {};
    if (!player_.shutdownPage->shutdownUrl(text, int32_t(sizeof text))) return {};
    // Ends the text inside the buffer even if the page filled it to the last byte.
    text[sizeof text - 1] = '\0';
    return text;
}

void PlayerBridge::unload() {
    cancelTransfer();
    player_.reset();
}

bool PlayerBridge::isLoaded() const {
    // A parsed header without an error is enough, so this can be true while most of the movie is
    // still on its way.
    return player_.level0.errorState == 0 && player_.level0.headerParsed;
}

bool PlayerBridge::isFullyLoaded() const {
    return isLoaded() && transferId_ == 0 && player_.level0.allBytesPresent();
}

MovieStatus PlayerBridge::status() const {
    MovieStatus out;
    const MovieStream& s = player_.level0;
    out.loaded = isLoaded();
    out.transferring = transferId_ != 0;
    // Without a movie the remaining fields keep their defaults.
    if (!out.loaded) return out;
    out.currentFrame = std::max(s.currentFrame, 0);
    out.frameCount = s.frameCount;
    out.allFramesLoaded = s.framesLoaded == MovieStream::kAllFramesLoaded;
    // The stream's value is one less than the count: 4 means five frames and -1 means none. The
    // all-loaded marker is not a count, so the movie's own frame count replaces it.
    out.framesLoaded = out.allFramesLoaded ? s.frameCount : std::max(s.framesLoaded + 1, 0);
    out.bytesLoaded = s.bytesLoaded;
    out.bytesTotal = s.totalLength;
    // The rate is 16.16 fixed point: 0xC8000 is 819200, and divided by 65536 that is 12.5 frames a
    // second.
    out.frameRate = double(s.frameRate) / 65536.0;
    return out;
}

bool PlayerBridge::movieData(std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (!isFullyLoaded()) return false;
    const MovieStream& stream = player_.level0;
    bytes.assign(stream.data, stream.data + stream.bytesLoaded);
    return !bytes.empty();
}

void PlayerBridge::mouseDown(Point p, MouseButton button) {
    if (button == MouseButton::left) player_.input.mouseDown(p);
}

void PlayerBridge::mouseUp(Point p, MouseButton button) {
    if (button == MouseButton::left) player_.input.mouseUp(p);
}

void PlayerBridge::mouseWheel(Point p, int delta, int linesPerNotch) {
    player_.input.mouseWheel(p, delta, linesPerNotch);
}

void PlayerBridge::keyDown(const KeyInput& key) { player_.input.keyDown(keyEventOf(key)); }

void PlayerBridge::keyUp(const KeyInput& key) { player_.input.keyUp(keyEventOf(key)); }

// Every code point goes in on its own, as the window system delivers characters.
void PlayerBridge::charInput(const std::string& utf8) {
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // toUcs4 joins surrogate pairs, so a character outside the basic plane is one call and not two
    // halves.
    for (const char32_t c : text.toUcs4()) player_.input.charInput(uint32_t(c));
}

void PlayerBridge::togglePlay() {
    Timeline& root = player_.level0;
    if (root.playing) {
        root.stop();
    } else {
        root.play(true);
    }
}

void PlayerBridge::setSoundLevel(bool muted, int volume) {
    player_.sound.muted = muted;
    player_.sound.globalTransform.volume = volume;
}

void PlayerBridge::setQuality(int quality) {
    // Out-of-range values are pulled to the nearest end: 5 becomes 2 and -1 becomes 0.
    player_.frameDriver.quality = std::clamp(quality, 0, 2);
    player_.frameDriver.autoQuality = false;
    player_.relayout(kRepaintRequest);
}

void PlayerBridge::goTo(int32_t frame) {
    if (!isLoaded()) return;
    player_.level0.gotoFrame(std::max(frame, 0));
    // When called from inside running actions only the frame is moved; running the queue and
    // drawing here would nest within the pass already under way.
    if (player_.frameDriver.actionDepth > 0) return;
    player_.runQueuedActions();
    player_.updateScreen();
}

std::unique_ptr<EngineBridge> createPlayerBridge(HostServices& host) {
    return std::make_unique<PlayerBridge>(host);
}

}  // namespace vexel::shell
