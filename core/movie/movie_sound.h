// Where sound meets the timelines: start-sound tags, stream heads and blocks, the streaming
// sound a timeline owns, and the position through which the frame driver keeps a timeline
// in step with its stream.
#pragma once

#include <cstdint>

#include "core/base/tag_reader.h"
#include "core/movie/frame_driver.h"
#include "core/sound/sound_channel.h"
#include "core/sound/sound_info.h"

namespace vexel {

class SoundMixer;
class Timeline;

class MovieSound;

// A timeline's streaming sound: the channel that plays it and the stream's own reader over
// the timeline's tags. The reader runs on the engine thread, ahead of the timeline, and
// queues blocks and ready event sounds for the mixer, whose service reads only the queue.
class StreamingSound final {
public:
    // Samples at 44.1 kHz the reader keeps queued: twice the largest buffer ring.
    static constexpr int64_t kQueuedAhead = int64_t(2) * 32 * 2048;

    StreamingSound(Timeline& timeline, MovieSound& sound, const StreamHead& head, int32_t firstFrame);
    ~StreamingSound();
    StreamingSound(const StreamingSound&) = delete;
    StreamingSound& operator=(const StreamingSound&) = delete;

    // Reads on until the queue holds enough, the data runs out or the stream ends.
    void feed();

    Timeline& timeline;
    MovieSound& sound;
    StreamHead head;
    SoundChannel* channel = nullptr;
    TagReader cursor;
    // The timeline frame of the first block and of the block the cursor is in.
    int32_t firstFrame = 0;
    int32_t cursorFrame = 0;
    bool ended = false;
    StreamingSound* next = nullptr;
    StreamingSound* previous = nullptr;

private:
    bool readNext();
    StreamItem blockItem();
    bool queueStart();
    bool queue(const StreamItem& item, int32_t tagStart);

    // A frame tag was passed since the last block.
    bool frameSeen = false;
};

class MovieSound final : public StreamSoundClock {
public:
    explicit MovieSound(SoundMixer& mixer) : mixer(mixer) {}

    // Start sound (15): the sound character and its sound-info record.
    void startSoundTag(Timeline& timeline, TagReader& reader);
    // Starts a sound character as `info` asks; false when the mixer refused it.
    bool startSound(Timeline& timeline, uint16_t id, const SoundStartInfo& info, SoundListener* listener);
    // The channel that would start the sound character, not yet added; null without one.
    SoundChannel* eventChannel(Timeline& timeline, uint16_t id, const SoundStartInfo& info, SoundListener* listener);
    void streamHeadTag(Timeline& timeline, TagReader& reader, int code);
    // A stream block met by a timeline without a stream starts the stream there.
    void streamBlockTag(Timeline& timeline, TagReader& reader);

    bool isPlaying(const Timeline& timeline) override;
    int32_t reachedFrame(const Timeline& timeline) override;
    bool outOfData(const Timeline& timeline) override;
    int32_t samplesPerFrame(const Timeline& timeline) override;
    int rateIndex(const Timeline& timeline) override;
    void deliverCompletions(int limit) override;
    // Tops up every stream's queue; its queued event sounds take their clips' transforms.
    void feedStreams() override;

    SoundMixer& mixer;
    // The streams playing, each fed by feedStreams.
    StreamingSound* streams = nullptr;
};

struct Character;

// What a sound character plays.
SoundSource soundSourceOf(const Character& sound);

// The mixer of the player a timeline plays in, or null.
SoundMixer* mixerOf(const Timeline& timeline);
MovieSound* movieSoundOf(const Timeline& timeline);

}  // namespace vexel
