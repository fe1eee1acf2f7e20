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

// A timeline's streaming sound: the channel that plays it and the stream's own reader over
// the timeline's tags, which runs ahead of the timeline by the device's buffers.
class StreamingSound final : public StreamBlockSource {
public:
    StreamingSound(Timeline& timeline, SoundMixer& mixer, const StreamHead& head, int32_t firstFrame);
    ~StreamingSound() override;
    StreamingSound(const StreamingSound&) = delete;
    StreamingSound& operator=(const StreamingSound&) = delete;

    bool fetchBlock(SoundChannel& channel) override;

    Timeline& timeline;
    SoundMixer& mixer;
    StreamHead head;
    SoundChannel* channel = nullptr;
    TagReader cursor;
    // The timeline frame of the first block and of the block the cursor is in.
    int32_t firstFrame = 0;
    int32_t cursorFrame = 0;
    bool ended = false;

private:
    bool supply(SoundChannel& channel);
    void executeAhead(int code);
};

class MovieSound final : public StreamSoundClock {
public:
    explicit MovieSound(SoundMixer& mixer) : mixer(mixer) {}

    // Start sound (15): the sound character and its sound-info record.
    void startSoundTag(Timeline& timeline, TagReader& reader);
    // Starts a sound character as `info` asks; false when the mixer refused it.
    bool startSound(Timeline& timeline, uint16_t id, const SoundStartInfo& info, SoundListener* listener);
    void streamHeadTag(Timeline& timeline, TagReader& reader, int code);
    // A stream block met by a timeline without a stream starts the stream there.
    void streamBlockTag(Timeline& timeline, TagReader& reader);

    bool isPlaying(const Timeline& timeline) override;
    int32_t reachedFrame(const Timeline& timeline) override;
    bool outOfData(const Timeline& timeline) override;
    int32_t samplesPerFrame(const Timeline& timeline) override;
    int rateIndex(const Timeline& timeline) override;
    void deliverCompletions(int limit) override;

    SoundMixer& mixer;
};

struct Character;

// What a sound character plays.
SoundSource soundSourceOf(const Character& sound);

// The mixer of the player a timeline plays in, or null.
SoundMixer* mixerOf(const Timeline& timeline);
MovieSound* movieSoundOf(const Timeline& timeline);

}  // namespace vexel
