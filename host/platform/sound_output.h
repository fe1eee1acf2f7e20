// Sound output on SDL's audio subsystem (audio only, no window). The engine's ring of
// buffers is queued here in order; SDL's callback copies from the head buffer under the
// device lock and reports each emptied buffer with bufferDone. A service thread calls
// soundService at half the buffer duration.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/host/sound_device.h"

namespace vexel {

// Answers whether the output device plays a PCM format without conversion.
using SoundCapabilityProbe = std::function<bool(int32_t rate, int32_t bits, int32_t channels)>;

// The best format code: 44 kHz 16-bit stereo lowered step by step by what the device lacks.
uint8_t bestSoundFormat(uint8_t requested, const SoundCapabilityProbe& supports);

class SdlSoundDevice final : public SoundDevice {
public:
    SdlSoundDevice();
    explicit SdlSoundDevice(SoundCapabilityProbe probe);
    ~SdlSoundDevice() override;
    SdlSoundDevice(const SdlSoundDevice&) = delete;
    SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

    SoundOutputInfo queryOutput(SoundClient* client, uint8_t format) override;
    void soundShutdown() override;
    bool soundOpen(uint8_t format) override;
    bool soundClose() override;
    void soundPrepare(const SoundBufferRecord& buffer) override;
    void soundQueue(const SoundBufferRecord& buffer) override;
    void soundUnprepare(const SoundBufferRecord& buffer) override;
    void lock() override { mixerLock.lock(); }
    void unlock() override { mixerLock.unlock(); }

    bool isOpen() const { return device != 0; }
    SoundServiceTiming timing() const { return serviceTiming; }

private:
    static void audioCallback(void* self, uint8_t* stream, int length);
    void fill(uint8_t* out, int32_t length);
    bool lockUnlessClosing();
    int32_t copyFromHead(uint8_t* out, int32_t length);
    void returnQueuedBuffers();
    void startServiceThread();
    void serviceLoop();
    void setServiceActive(bool active);

    static constexpr int32_t bufferSize = 8192;

    SoundCapabilityProbe probe;
    SoundClient* client = nullptr;
    std::recursive_timed_mutex mixerLock;
    bool initialised = false;
    uint32_t device = 0;  // the SDL audio device id, 0 while closed
    std::atomic<bool> closing{false};
    uint8_t silence = 0;
    SoundBufferRecord headers[maxBuffers] = {};
    int32_t queued[maxBuffers] = {};
    int32_t queueHead = 0;
    int32_t queueCount = 0;
    int32_t headOffset = 0;
    SoundServiceTiming serviceTiming;

    std::thread serviceThread;
    std::mutex serviceMutex;
    std::condition_variable serviceWake;
    bool serviceActive = false;
    bool serviceQuit = false;
};

}  // namespace vexel
