/*
 * Plays the engine's sound buffers through SDL. Indexes of queued buffers wait in a ring, and
 * SDL's callback copies samples from the oldest, handing its index back to the client once it is
 * used up. A second thread calls the client periodically while a device is open. mixerLock guards
 * the headers and the ring, serviceMutex the service flags. queryOutput comes first, because it
 * stores the client and starts that thread; soundShutdown joins it.
 */
#include "host/platform/sound_output.h"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>


namespace vexel {
namespace {


// A format counts as supported when the device opens with it unchanged.
bool deviceSupports(int32_t rate, int32_t bits, int32_t channels) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = bits == 16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // Allowing changes makes SDL report the device's real format in have; without the flag it
    // would convert silently and have would match want.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (id == 0) return false;
    SDL_CloseAudioDevice(id);
    return have.freq == want.freq && have.format == want.format && have.channels == want.channels;
}

// Bits 2 and 3 hold the rate index, and a rate that is already lower is kept: 0x0F with index 2
// becomes 0x0B, while 0x07 stays 0x07.
uint8_t withRateAtMost(uint8_t format, uint8_t index) {
    uint8_t rate = (format >> 2) & 3;
    return static_cast<uint8_t>((format & ~0x0C) | (std::min(rate, index) << 2));
}

}  // namespace

// A device without 22050 Hz 16-bit mono loses both the higher rates and the 16-bit flag. The upper
// four bits of requested pass through untouched: 0x2F with a lowered format ending in 0x0B gives
// 0x2B.
uint8_t bestSoundFormat(uint8_t requested, const SoundCapabilityProbe& supports) {
    uint8_t format = soundFormatBest;
    if (!supports(44100, 16, 1)) format = withRateAtMost(format, 2);
    if (!supports(22050, 16, 1)) format = withRateAtMost(format, 1);
    if (!supports(22050, 16, 2)) format &= ~soundFormatStereo;
    if (!supports(22050, 16, 1)) format &= ~soundFormat16Bit;
    return static_cast<uint8_t>((requested & 0xF0) | (format & 0x0F));
}

SdlSoundDevice::SdlSoundDevice() : probe(deviceSupports) {}

SdlSoundDevice::SdlSoundDevice(SoundCapabilityProbe probe) : probe(std::move(probe)) {}

// Closing comes first because the device needs the subsystem that soundShutdown quits. The
// shutdown also joins the thread, since destroying a joinable std::thread ends the program.
SdlSoundDevice::~SdlSoundDevice() {
    soundClose();
    soundShutdown();
}

SoundOutputInfo SdlSoundDevice::queryOutput(SoundClient* soundClient, uint8_t format) {
    client = soundClient;
    if (!initialised) initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!serviceThread.joinable()) startServiceThread();
    return {4, bufferSize, bestSoundFormat(format, probe)};
}

void SdlSoundDevice::soundShutdown() {
    // A thread cannot join itself, so soundShutdown must not be reached from the client's
    // soundService call.
    assert(!serviceThread.joinable() || serviceThread.get_id() != std::this_thread::get_id());
    if (serviceThread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(serviceMutex);
            serviceQuit = true;
        }
        serviceWake.notify_all();
        serviceThread.join();
        serviceQuit = false;
    }
    if (initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initialised = false;
}

bool SdlSoundDevice::soundOpen(uint8_t format) {
    if (device != 0) return true;
    if (!initialised) initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!initialised) return false;
    SDL_AudioSpec want{};
    want.freq = soundFormatRate(format);
    want.format = soundFormatBits(format) == 16 ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = static_cast<Uint8>(soundFormatChannels(format));
    want.samples = 1024;
    want.callback = audioCallback;
    want.userdata = this;
    silence = soundFormatBits(format) == 16 ? 0 : 0x80;
    closing = false;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) return false;
    serviceTiming = soundServiceTiming(soundBufferFrames44k(bufferSize, format));
    SDL_PauseAudioDevice(device, 0);
    setServiceActive(true);
    return true;
}

bool SdlSoundDevice::soundClose() {
    setServiceActive(false);
    if (device == 0) return true;
    // Raised before the close, which waits for a running callback: a callback still trying for
    // mixerLock then gives up and fills with silence.
    closing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SDL_CloseAudioDevice(device);
    // Cleared before the buffers go back, so that a client calling soundQueue from bufferDone is
    // turned away and the loop in returnQueuedBuffers can end.
    device = 0;
    std::lock_guard<std::recursive_timed_mutex> hold(mixerLock);
    returnQueuedBuffers();
    return true;
}

void SdlSoundDevice::soundPrepare(const SoundBufferRecord& buffer) {
    if (buffer.index < 0 || buffer.index >= maxBuffers) return;
    std::lock_guard<std::recursive_timed_mutex> hold(mixerLock);
    headers[buffer.index] = buffer;
}

void SdlSoundDevice::soundQueue(const SoundBufferRecord& buffer) {
    if (buffer.index < 0 || buffer.index >= maxBuffers || buffer.length < 0) return;
    std::lock_guard<std::recursive_timed_mutex> hold(mixerLock);
    if (queueCount == maxBuffers || device == 0) return;
    headers[buffer.index] = buffer;
    // The free slot lies queueCount places past the head and wraps: in a ring of four, head 2 with
    // three queued gives slot 1.
    queued[(queueHead + queueCount) % maxBuffers] = buffer.index;
    ++queueCount;
}

void SdlSoundDevice::soundUnprepare(const SoundBufferRecord& buffer) {
    if (buffer.index < 0 || buffer.index >= maxBuffers) return;
    std::lock_guard<std::recursive_timed_mutex> hold(mixerLock);
    for (int32_t i = 0; i < queueCount; ++i)
        if (queued[(queueHead + i) % maxBuffers] == buffer.index) return;
    headers[buffer.index] = {};
}

void SdlSoundDevice::audioCallback(void* self, uint8_t* stream, int length) {
    static_cast<SdlSoundDevice*>(self)->fill(stream, length);
}

// Waits for the device lock, giving up once the device is being closed: the closing
// thread may hold it while it waits for this callback to return.
bool SdlSoundDevice::lockUnlessClosing() {
    // Plain tries with short sleeps rather than a timed lock: thread checkers see these.
    while (!closing.load()) {
        if (mixerLock.try_lock()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

void SdlSoundDevice::fill(uint8_t* out, int32_t length) {
    // One request may span buffers: with 4096 bytes wanted and 1000 left in the head, 1000 come
    // from it and the other 3096 from what is queued behind it. The lock is released between
    // pieces.
    while (length > 0) {
        if (!lockUnlessClosing()) break;
        int32_t copied = copyFromHead(out, length);
        mixerLock.unlock();
        if (copied < 0) break;
        out += copied;
        length -= copied;
    }
    if (length > 0) std::memset(out, silence, length);
}

// Copies from the oldest queued buffer; an emptied buffer goes back to the engine.
// Returns -1 when nothing is queued.
int32_t SdlSoundDevice::copyFromHead(uint8_t* out, int32_t length) {
    if (queueCount == 0) return -1;
    const SoundBufferRecord& head = headers[queued[queueHead]];
    int32_t n = std::min(length, head.length - headOffset);
    if (n > 0 && head.data) std::memcpy(out, head.data + headOffset, n);
    if (n > 0 && !head.data) std::memset(out, silence, n);
    headOffset += std::max(n, 0);
    if (headOffset >= head.length) {
        // The index is saved and the ring advanced before bufferDone, because the client may queue
        // again from inside it: mixerLock is recursive, and the header may be overwritten.
        int32_t index = head.index;
        queueHead = (queueHead + 1) % maxBuffers;
        --queueCount;
        headOffset = 0;
        if (client) client->bufferDone(index);
    }
    return std::max(n, 0);
}

void SdlSoundDevice::returnQueuedBuffers() {
    while (queueCount > 0) {
        int32_t index = queued[queueHead];
        queueHead = (queueHead + 1) % maxBuffers;
        --queueCount;
        if (client) client->bufferDone(index);
    }
    queueHead = 0;
    headOffset = 0;
}

void SdlSoundDevice::startServiceThread() {
    serviceQuit = false;
    serviceThread = std::thread([this] { serviceLoop(); });
}

void SdlSoundDevice::setServiceActive(bool active) {
    {
        std::lock_guard<std::mutex> hold(serviceMutex);
        serviceActive = active;
    }
    serviceWake.notify_all();
}

void SdlSoundDevice::serviceLoop() {
    std::unique_lock<std::mutex> hold(serviceMutex);
    while (!serviceQuit) {
        if (!serviceActive) {
            serviceWake.wait(hold);
            continue;
        }
        // At least 1 ms, so a zero period cannot make the loop spin.
        auto period = std::chrono::milliseconds(std::max(serviceTiming.periodMs, 1));
        if (serviceWake.wait_for(hold, period, [this] { return serviceQuit || !serviceActive; }))
            continue;
        // Released because soundService could call soundClose, which takes this non-recursive
        // mutex.
        hold.unlock();
        if (client) client->soundService();
        hold.lock();
    }
}

}  // namespace vexel
