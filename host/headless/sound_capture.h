// Hearing a movie without a sound device: a device that plays on the headless host's
// virtual clock and keeps every sample frame it plays, a clock that runs device
// completions, the service timer and the player's ticks in a fixed order, and the WAV file
// that records the result. The same inputs always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host/sound_device.h"

namespace vexel {

class HeadlessHost;
class Player;

// Reports 4 buffers of 8192 bytes and a chosen best format; plays R sample frames per second
// of virtual time, each queued buffer back to back with the one before, and records them.
class CaptureSoundDevice final : public SoundDevice {
public:
    CaptureSoundDevice(const HeadlessHost& host, uint8_t bestFormat) : host(host), best(bestFormat & 0x0F) {}

    SoundOutputInfo queryOutput(SoundClient* client, uint8_t format) override;
    void soundShutdown() override {}
    bool soundOpen(uint8_t format) override;
    bool soundClose() override;
    void soundPrepare(const SoundBufferRecord&) override {}
    void soundQueue(const SoundBufferRecord& buffer) override;
    void soundUnprepare(const SoundBufferRecord&) override {}
    void lock() override {}
    void unlock() override {}

    // Returns every queued buffer whose last frame has played by `ms`, in queue order.
    void completeBuffers(uint32_t ms);
    // Calls the service routine when `ms` is a service-timer time of the open device.
    void serviceAt(uint32_t ms);

    bool isOpen() const { return open; }
    // The format of the recording: the one last opened, else the best format.
    uint8_t recordedFormat() const { return opened ? openFormat : best; }
    int32_t rate() const { return soundFormatRate(recordedFormat()); }
    int32_t frameBytes() const;
    // The first `frames` recorded frames, silence where nothing played.
    std::vector<uint8_t> recording(int64_t frames) const;

private:
    struct Queued {
        int32_t index;
        int64_t end;  // one past the buffer's last frame
    };

    const HeadlessHost& host;
    uint8_t best;
    SoundClient* client = nullptr;
    bool open = false;
    bool opened = false;
    uint8_t openFormat = 0;
    uint32_t openedAt = 0;
    int32_t periodMs = 1;
    int64_t queuedEnd = 0;
    std::vector<Queued> queue;
    std::vector<uint8_t> played;
};

// Runs a started player on the virtual clock with the capture device installed: at every
// millisecond t, device completions, then the service timer, then the tick when t is a
// positive multiple of the tick interval.
class CaptureClock {
public:
    CaptureClock(HeadlessHost& host, Player& player, CaptureSoundDevice& device)
        : host(host), player(player), device(device) {}

    // Moves the clock to `ms`.
    void runTo(uint32_t ms);
    uint32_t now() const;

private:
    HeadlessHost& host;
    Player& player;
    CaptureSoundDevice& device;
};

// The frames of a capture that ends `tailMs` after the tick of the last frame, at `lastMs`.
int64_t captureFrames(uint32_t lastMs, uint32_t tailMs, int32_t rate);

// A RIFF/WAVE PCM file of `samples` in `format` (8-bit unsigned or 16-bit little-endian,
// channels interleaved); false when it cannot be written.
bool writeWav(const std::string& path, uint8_t format, const std::vector<uint8_t>& samples);

}  // namespace vexel
