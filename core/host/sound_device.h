// The platform's waveform output device, fed by the engine's ring of 4 to 32 buffers of
// 8192 bytes. The device calls back `bufferDone` from its audio thread and `soundService`
// from its service timer; the engine serialises both with the device's lock.
#pragma once

#include <cstdint>

namespace vexel {

// A format code: bit 0 stereo, bit 1 16-bit samples, bits 2-3 the rate index into
// 5512, 11025, 22050 and 44100 Hz; a high nibble of 5 means 8000 Hz.
constexpr uint8_t soundFormatStereo = 0x1;
constexpr uint8_t soundFormat16Bit = 0x2;
constexpr uint8_t soundFormatBest = 0xF;

inline int32_t soundFormatRate(uint8_t format) {
    if ((format >> 4) == 5) return 8000;
    static constexpr int32_t rates[4] = {5512, 11025, 22050, 44100};
    return rates[(format >> 2) & 3];
}
inline int32_t soundFormatChannels(uint8_t format) { return (format & soundFormatStereo) ? 2 : 1; }
inline int32_t soundFormatBits(uint8_t format) { return (format & soundFormat16Bit) ? 16 : 8; }

struct SoundServiceTiming {
    int32_t durationMs = 0;
    int32_t periodMs = 0;
    int32_t resolutionMs = 0;
};
// The timing of the service timer for a buffer of `frames44k` sample frames at 44.1 kHz:
// the buffer's duration, the timer period (half of it) and its resolution (a quarter).
SoundServiceTiming soundServiceTiming(int32_t frames44k);
// The length of a buffer of `bytes` in `format`, counted in sample frames at 44.1 kHz.
int32_t soundBufferFrames44k(int32_t bytes, uint8_t format);

// One of the engine's buffers as the device sees it.
struct SoundBufferRecord {
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t index = 0;
};

struct SoundOutputInfo {
    int32_t bufferCount = 0;
    int32_t bufferSize = 0;
    uint8_t format = 0;
};

// The engine's side: the mixer implements it.
class SoundClient {
public:
    virtual ~SoundClient() = default;
    virtual void bufferDone(int32_t index) = 0;
    virtual void soundService() = 0;
};

class SoundDevice {
public:
    static constexpr int32_t maxBuffers = 32;

    virtual ~SoundDevice() = default;
    // Reports the buffer ring and the best format the device plays; the low nibble of
    // `format` is replaced, its high nibble kept.
    virtual SoundOutputInfo queryOutput(SoundClient* client, uint8_t format) = 0;
    virtual void soundShutdown() = 0;
    virtual bool soundOpen(uint8_t format) = 0;
    virtual bool soundClose() = 0;
    virtual void soundPrepare(const SoundBufferRecord& buffer) = 0;
    virtual void soundQueue(const SoundBufferRecord& buffer) = 0;
    virtual void soundUnprepare(const SoundBufferRecord& buffer) = 0;
    // Called for each buffer before the engine frees its memory.
    virtual void soundRelease(const SoundBufferRecord& buffer) {}
    // The lock under which the device callback and the engine meet; it is recursive.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class NullSoundDevice final : public SoundDevice {
public:
    SoundOutputInfo queryOutput(SoundClient*, uint8_t format) override {
        return {4, 8192, format};
    }
    void soundShutdown() override {}
    bool soundOpen(uint8_t) override { return false; }
    bool soundClose() override { return true; }
    void soundPrepare(const SoundBufferRecord&) override {}
    void soundQueue(const SoundBufferRecord&) override {}
    void soundUnprepare(const SoundBufferRecord&) override {}
    void lock() override {}
    void unlock() override {}
};

}  // namespace vexel
