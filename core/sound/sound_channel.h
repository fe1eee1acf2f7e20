// One playing sound: an event sound started from a definition, or a stream fed block by
// block from its timeline. Channels are shared by the mixer and whoever started them, so
// they are counted; every field is changed only under the device lock. The mixer's service
// reads nothing but its channels: a stream's timeline hands it blocks and ready event sounds
// through the stream's queue, so no thread but the engine's reads tags or the dictionary.
#pragma once

#include <cstdint>
#include <memory>

#include "core/sound/sound_decoder.h"
#include "core/sound/sound_info.h"
#include "core/sound/sound_transform.h"

namespace vexel {

class SoundChannel;
class SoundDevice;

// The sound data a channel plays: a definition's fields, or a stream head's.
struct SoundSource {
    uint8_t format = 0;
    uint32_t sampleCount = 0;  // per channel, at the sound's rate
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t mp3Seek = 0;
};

// Who started a channel: asked for the clip's transform and told when the sound ends.
class SoundOwner {
public:
    virtual ~SoundOwner() = default;
    // The product of the transforms of the clip and its ancestors.
    virtual SoundTransform soundTransform() const { return {}; }
};

// What a Sound object hears of its channels.
class SoundListener {
public:
    virtual ~SoundListener() = default;
    virtual void soundCompleted() = 0;
};

enum class StreamItemKind : uint8_t { block, start, end };

// What a stream's reader met ahead of the mixer, in tag order: a block of samples, an event
// sound that a start-sound tag between blocks starts, or the end of the stream.
struct StreamItem {
    StreamItemKind kind = StreamItemKind::block;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t samples = 0;
    int32_t seek = 0;
    // A start: the event channel, whose reference the queue holds.
    SoundChannel* sound = nullptr;
};

class SoundChannel {
public:
    static constexpr int kMaxBuffers = 32;
    static constexpr int32_t kQueueItems = 512;

    SoundChannel() = default;
    SoundChannel(const SoundChannel&) = delete;
    SoundChannel& operator=(const SoundChannel&) = delete;

    // An event sound of `source` as `info` asks, or null without a decoder for its coding.
    static SoundChannel* createEvent(const SoundSource& source, const SoundStartInfo& info);
    // A stream of blocks in `format`, read from tag data starting at `tags`.
    static SoundChannel* createStream(uint8_t format, uint16_t samplesPerBlock, const uint8_t* tags);

    void retain() { ++references; }
    // Drops one reference; the last one deletes the channel.
    void release();

    // Points the decoder at a stream block holding `samples` samples; until a block's seek
    // (the MP3 decoder delay) has been applied, `seek` samples of it are discarded.
    void supplyBlock(const uint8_t* block, int32_t length, int32_t samples, int32_t seek);

    bool isStream() const { return queue != nullptr; }
    // The queue's oldest item, or null when it is empty.
    StreamItem* frontItem() { return queueCount > 0 ? &queue[queueHead] : nullptr; }
    void popItem();
    int rateShift() const;

    SoundChannel* next = nullptr;
    bool finished = false;
    SoundSource source;
    SoundOwner* owner = nullptr;
    SoundListener* listener = nullptr;
    SoundStartInfo info;
    // The composed clip transform, refreshed by the engine thread.
    SoundTransform transform;

    std::unique_ptr<SoundDecoder> decoder;
    int32_t position = 0;  // source samples
    int32_t end = 0;
    int32_t inPoint = 0;
    int32_t loopsLeft = 0;
    int16_t lastFrame[2] = {};
    bool lastValid = false;

    // Streams.
    std::unique_ptr<StreamItem[]> queue;
    int32_t queueHead = 0;
    int32_t queueCount = 0;
    int64_t queuedSamples = 0;  // in the queue's blocks
    uint16_t samplesPerBlock = 0;
    int32_t blockLeft = 0;
    int32_t pendingSeek = 0;
    bool firstBlock = true;
    bool seekDone = false;
    int32_t perBuffer[kMaxBuffers] = {};
    int64_t completed = 0;
    int32_t lastCompletion = 0;
    bool outOfData = false;

private:
    ~SoundChannel();

    int32_t references = 1;
};

}  // namespace vexel
