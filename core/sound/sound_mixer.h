// The mixer of up to eight playing channels into the ring of device buffers. The engine
// thread adds and stops channels; the device's callback and service timer fill and return
// buffers. Everything that both sides touch is changed under the device's lock.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/sound_device.h"
#include "core/sound/sound_channel.h"
#include "core/sound/sound_transform.h"

namespace vexel {

class HostServices;

class SoundMixer final : public SoundClient {
public:
    static constexpr int kMaxMixed = 8;
    static constexpr int kFirstBuffers = 4;
    static constexpr int kMaxBuffers = SoundDevice::maxBuffers;
    static constexpr int kMaxCompletions = 64;
    // The format the mixer asks the device for: 44.1 kHz, 16-bit, stereo.
    static constexpr uint8_t kRequestedFormat = 0xF;

    SoundMixer() = default;
    ~SoundMixer() override;
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // The host whose device plays and whose clock times the streams; null plays nothing.
    void attach(HostServices* host);
    // Stops everything, closes and lets go of the device and frees the buffers.
    void reset();

    // Takes a reference to the channel when it is accepted.
    bool addChannel(SoundChannel* channel);
    // A stopped stream's queue is emptied, so nothing it held is read again.
    void stopChannel(SoundChannel* channel);
    // Stops every channel that plays from memory in [begin, end), queued starts included:
    // called before that memory is freed.
    void stopRange(const uint8_t* begin, const uint8_t* end);
    // Stops every channel playing the sound whose data starts at `sound` (null: every sound)
    // and, with an owner given, only those of that owner.
    void stopSound(const uint8_t* sound, const SoundOwner* owner);
    void stopAll();
    bool isPlaying(const uint8_t* sound) const;

    // Appends to a stream's queue (engine thread); false when the queue is full or the
    // stream has stopped, in which case the queue did not take the item's sound.
    bool pushStreamItem(SoundChannel& stream, const StreamItem& item);
    // Samples in the blocks queued and not yet decoded.
    int64_t streamBacklog(const SoundChannel& stream) const;
    bool channelFinished(const SoundChannel& channel) const;
    bool channelOutOfData(const SoundChannel& channel) const;
    // Source samples a channel has decoded (read under the lock).
    int32_t channelPosition(const SoundChannel& channel) const;
    // The stream position as a frame of its timeline.
    int32_t streamFrame(const SoundChannel& channel);
    // Copies every channel's owner transform into the channel (engine thread).
    void refreshTransforms();
    // Delivers up to `limit` pending completions to their listeners (engine thread).
    void deliverCompletions(int limit);
    // A listener that goes away: its pending completions and channel links are dropped.
    void forgetListener(const SoundListener* listener);

    void bufferDone(int32_t index) override;
    void soundService() override;

    SoundTransform globalTransform;
    bool muted = false;

    // Read under the lock: the service closes the device after silence.
    bool deviceOpen() const;
    uint8_t outputFormat() const { return format; }
    int32_t bufferCount() const { return buffers; }
    int32_t bufferFrames() const { return frames; }
    int32_t playingCount() const;

private:
    struct Buffer {
        uint8_t* memory = nullptr;
        bool queued = false;
    };

    bool ensureOutput();
    bool openDevice();
    void closeDevice();
    bool acceptEvent(SoundChannel& channel);
    void fillAndQueue(int32_t index);
    void fill(uint8_t* out);
    int32_t decodeChannel(SoundChannel& channel, int32_t needed);
    int32_t decodeEvent(SoundChannel& channel, int32_t needed);
    int32_t decodeStream(SoundChannel& channel, int32_t needed);
    void shapeChannel(SoundChannel& channel, int32_t needed, int32_t segmentCount);
    bool nextStreamBlock(SoundChannel& stream);
    void startQueued(SoundChannel* sound);
    void unlinkFinished();
    void retire(SoundChannel* channel);
    void releaseRetired();
    void queueCompletion(SoundListener* listener);
    void lock() const;
    void unlock() const;

    HostServices* host = nullptr;
    SoundDevice* device = nullptr;
    bool queried = false;
    bool open = false;
    bool justOpened = false;
    bool busy = false;
    uint8_t format = 0;
    int32_t bufferBytes = 0;
    int32_t frames = 0;  // sample frames per buffer at the output rate
    int32_t buffers = 0;
    Buffer ring[kMaxBuffers];
    std::unique_ptr<uint8_t[]> memory;
    std::unique_ptr<int16_t[]> work;
    std::unique_ptr<int32_t[]> sum;
    std::unique_ptr<int32_t[]> segments;
    int32_t silentBuffers = 0;
    int32_t currentBuffer = 0;  // the buffer being filled, whose stream counters grow
    SoundChannel* channels = nullptr;
    // Channels the service let go of, released by the engine thread so that the service
    // frees nothing.
    SoundChannel* retired = nullptr;
    SoundListener* completions[kMaxCompletions] = {};
    int32_t completionCount = 0;
};

}  // namespace vexel
