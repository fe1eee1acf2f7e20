#include "core/movie/movie_sound.h"

#include "core/movie/character_dictionary.h"
#include "core/movie/display_object.h"
#include "core/movie/movie_stream.h"
#include "core/movie/stream_owner.h"
#include "core/movie/tag_dispatch.h"
#include "core/movie/timeline.h"
#include "core/sound/sound_format.h"
#include "core/sound/sound_mixer.h"

namespace vexel {

namespace {

// Nellymoser blocks hold 256 samples per 64 bytes.
constexpr int32_t kNellySamplesPerByte = 4;

StreamOwner* ownerOf(const Timeline& t) { return t.ownerStream != nullptr ? t.ownerStream->owner : nullptr; }

}  // namespace

SoundSource soundSourceOf(const Character& c) {
    SoundSource source;
    source.format = c.sound.format;
    source.sampleCount = c.sound.sampleCount;
    source.data = c.data;
    source.length = c.sound.dataLength;
    source.mp3Seek = c.sound.seekSamples;
    return source;
}

MovieSound* movieSoundOf(const Timeline& t) {
    StreamOwner* owner = ownerOf(t);
    return owner != nullptr ? owner->movieSound() : nullptr;
}

SoundMixer* mixerOf(const Timeline& t) {
    MovieSound* sound = movieSoundOf(t);
    return sound != nullptr ? &sound->mixer : nullptr;
}

StreamingSound::StreamingSound(Timeline& timeline, SoundMixer& mixer, const StreamHead& head, int32_t firstFrame)
    : timeline(timeline), mixer(mixer), head(head), firstFrame(firstFrame), cursorFrame(firstFrame) {}

StreamingSound::~StreamingSound() {
    if (channel != nullptr) channel->release();
}

bool StreamingSound::supply(SoundChannel& c) {
    const uint8_t* body = cursor.data + cursor.pos;
    int32_t length = cursor.tagEnd - cursor.pos;
    int32_t samples = head.samplesPerBlock, seek = 0;
    const int coding = soundCoding(head.format);
    if (coding == kCodingMp3) {
        samples = cursor.readU16();
        seek = cursor.readS16();
        if (cursor.overrun) samples = seek = 0;
        body = cursor.data + cursor.pos;
        length = cursor.tagEnd - cursor.pos;
    } else if (coding == kCodingNelly8k || coding == kCodingNelly) {
        samples = length * kNellySamplesPerByte;
    }
    c.supplyBlock(body, length, samples, seek);
    cursor.pos = cursor.tagEnd;
    return true;
}

// Start-sound tags that the stream passes are executed by it: the timeline leaves them to
// the stream while it owns one. Definitions stay with the timeline, as the stream may run on
// the device's thread and the dictionary belongs to the engine's.
void StreamingSound::executeAhead(int code) {
    if (code != kTagStartSound) return;
    TagReader body = cursor;
    body.limit = cursor.tagEnd;
    if (MovieSound* sound = movieSoundOf(timeline)) sound->startSoundTag(timeline, body);
}

// Reads on to the next block: a frame without one, the end tag or a corrupt tag ends the
// stream; data not loaded yet leaves it waiting.
bool StreamingSound::fetchBlock(SoundChannel& c) {
    if (ended) return false;
    cursor.limit = timeline.readableEnd();
    bool frameSeen = false;
    for (;;) {
        const int32_t start = cursor.pos;
        const int code = cursor.nextTag(cursor.limit);
        if (code == -1) {
            cursor.pos = start;
            return false;
        }
        if (code == kTagSoundStreamBlock) return supply(c);
        executeAhead(code);
        cursor.pos = cursor.tagEnd;
        if (code == kTagShowFrame && !frameSeen) {
            ++cursorFrame;
            frameSeen = true;
            continue;
        }
        if (code <= kTagEnd || code == kTagShowFrame) break;
    }
    ended = true;
    c.finished = true;
    return false;
}

// The stream remembers its mixer, so a timeline being destroyed need not reach its movie.
Timeline::~Timeline() { stopStreamSound(); }

void Timeline::stopStreamSound() {
    soundActive = false;
    StreamingSound* stream = streamSound;
    if (stream == nullptr) return;
    streamSound = nullptr;
    stream->mixer.stopChannel(stream->channel);
    delete stream;
}

SoundTransform Timeline::soundTransform() const {
    SoundTransform t = ownSoundTransform;
    for (const DisplayObject* o = rootInstance != nullptr ? rootInstance->parent : nullptr; o != nullptr; o = o->parent)
        // Only the objects that run a timeline (clips, level roots) carry a sound transform.
        if (o->timeline != nullptr && o->timeline->rootInstance == o)
            t = composeSoundTransforms(o->timeline->ownSoundTransform, t);
    return t;
}

void MovieSound::startSoundTag(Timeline& t, TagReader& r) {
    const uint16_t id = r.readU16();
    SoundStartInfo info;
    if (r.overrun) return;
    readSoundStartInfo(r.data + r.pos, r.tagEnd - r.pos, info);
    startSound(t, id, info, nullptr);
}

bool MovieSound::startSound(Timeline& t, uint16_t id, const SoundStartInfo& info, SoundListener* listener) {
    if (t.ownerStream == nullptr) return false;
    const Character* c = t.ownerStream->dictionary.findCharacter(id);
    if (c == nullptr || c->kind != kKindSound) return false;
    SoundChannel* channel = SoundChannel::createEvent(soundSourceOf(*c), info);
    if (channel == nullptr) return false;
    channel->owner = &t;
    channel->listener = listener;
    channel->transform = t.soundTransform();
    const bool accepted = mixer.addChannel(channel);
    channel->release();
    return accepted;
}

void MovieSound::streamHeadTag(Timeline& t, TagReader& r, int code) {
    StreamHead head;
    if (!readStreamHead(r.data + r.pos, r.tagEnd - r.pos, head) || !soundCodingSupported(soundCoding(head.format)))
        return;
    t.streamHead = head;
    t.hasStreamHead = true;
}

void MovieSound::streamBlockTag(Timeline& t, TagReader& r) {
    if (!t.hasStreamHead || t.streamSound != nullptr || !t.playing) return;
    StreamingSound* stream = new StreamingSound(t, mixer, t.streamHead, t.currentFrame + 1);
    stream->cursor = r;
    stream->cursor.pos = r.tagStart;
    stream->channel = SoundChannel::createStream(t.streamHead.format, t.streamHead.samplesPerBlock, stream);
    if (stream->channel == nullptr) {
        delete stream;
        return;
    }
    stream->channel->owner = &t;
    stream->channel->transform = t.soundTransform();
    t.streamSound = stream;
    if (!mixer.addChannel(stream->channel)) t.stopStreamSound();
}

bool MovieSound::isPlaying(const Timeline& t) {
    const StreamingSound* s = t.streamSound;
    if (s == nullptr || s->channel->finished || !t.playing) return false;
    return t.ownerStream == nullptr || !(t.ownerStream->loadFlags & kLoadStreamSound);
}

int32_t MovieSound::reachedFrame(const Timeline& t) {
    const StreamingSound* s = t.streamSound;
    return s != nullptr ? s->firstFrame + mixer.streamFrame(*s->channel) : 0;
}

bool MovieSound::outOfData(const Timeline& t) { return t.streamSound != nullptr && t.streamSound->channel->outOfData; }

int32_t MovieSound::samplesPerFrame(const Timeline& t) {
    return t.streamSound != nullptr ? t.streamSound->head.samplesPerBlock : 0;
}

int MovieSound::rateIndex(const Timeline& t) {
    return t.streamSound != nullptr ? soundRateIndexOf(t.streamSound->head.format) : 3;
}

void MovieSound::deliverCompletions(int limit) {
    mixer.refreshTransforms();
    mixer.deliverCompletions(limit);
}

}  // namespace vexel
