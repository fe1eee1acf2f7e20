/*
 * Starts event sounds and runs each timeline's streaming sound, and answers the frame driver's
 * questions about sound position. The first stream block a playing timeline meets creates a
 * StreamingSound with its own cursor over the tags; from then on feedStreams moves that cursor
 * ahead of the timeline and queues what it finds. Every stream sits in the MovieSound's linked
 * list from construction to destruction. The timeline owns its stream, and stopStreamSound is the
 * way it ends one. Positions reported back are the stream's first frame plus the frames the mixer
 * has played.
 */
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

// Null when the timeline has no stream, the stream has no owner, or the owner has no sound.
MovieSound* movieSoundOf(const Timeline& t) {
    StreamOwner* owner = ownerOf(t);
    return owner != nullptr ? owner->movieSound() : nullptr;
}

SoundMixer* mixerOf(const Timeline& t) {
    MovieSound* sound = movieSoundOf(t);
    return sound != nullptr ? &sound->mixer : nullptr;
}

// Links itself at the head of the list that feedStreams walks. The channel is still null here and
// must be set before feed, which dereferences it.
StreamingSound::StreamingSound(Timeline& timeline, MovieSound& sound, const StreamHead& head, int32_t firstFrame)
    : timeline(timeline), sound(sound), head(head), firstFrame(firstFrame), cursorFrame(firstFrame) {
    next = sound.streams;
    if (next != nullptr) next->previous = this;
    sound.streams = this;
}

// Without a predecessor this stream is the list head, so the head moves on. The channel is null
// when its creation failed.
StreamingSound::~StreamingSound() {
    if (previous != nullptr) previous->next = next;
    else sound.streams = next;
    if (next != nullptr) next->previous = previous;
    if (channel != nullptr) channel->release();
}

void StreamingSound::feed() {
    // kQueuedAhead is 131072 samples at 44.1 kHz, nearly three seconds; a rate shift of 1 halves
    // it to 65536 for the stream's own rate.
    const int64_t enough = kQueuedAhead >> soundRateShift(head.format);
    while (!ended && sound.mixer.streamBacklog(*channel) < enough && readNext()) {
    }
}

// The block at the cursor: its sample count from the head, or from the block itself for MP3
// and Nellymoser.
StreamItem StreamingSound::blockItem() {
    StreamItem item;
    item.data = cursor.data + cursor.pos;
    item.length = cursor.tagEnd - cursor.pos;
    item.samples = head.samplesPerBlock;
    const int coding = soundCoding(head.format);
    if (coding == kCodingMp3) {
        // An MP3 block opens with a 16-bit sample count and a signed 16-bit seek value, so the
        // sound data starts four bytes into the body. If the tag is too short for them, both
        // become 0.
        item.samples = cursor.readU16();
        item.seek = cursor.readS16();
        if (cursor.overrun) item.samples = item.seek = 0;
        item.data = cursor.data + cursor.pos;
        item.length = cursor.tagEnd - cursor.pos;
    } else if (coding == kCodingNelly8k || coding == kCodingNelly) {
        // A 128-byte body gives 512 samples.
        item.samples = item.length * kNellySamplesPerByte;
    }
    return item;
}

// Queues an item; a full queue leaves the cursor on the tag, to be read again.
bool StreamingSound::queue(const StreamItem& item, int32_t tagStart) {
    if (sound.mixer.pushStreamItem(*channel, item)) return true;
    // Reading an MP3 block has already moved the cursor into the body, so it goes back to the
    // tag's header and not just to where it stands.
    cursor.pos = tagStart;
    return false;
}

// Start-sound tags that the stream passes are its own: the timeline leaves them to the
// stream while it owns one, and they start where the stream's sound reaches them.
bool StreamingSound::queueStart() {
    // Works on a copy, so the stream's cursor stays put, and limits it to the tag so that a short
    // body overruns. The result is false only when the queue is full; a sound that cannot be made
    // counts as handled and the tag is passed.
    TagReader body = cursor;
    body.limit = cursor.tagEnd;
    const uint16_t id = body.readU16();
    if (body.overrun) return true;
    SoundStartInfo info;
    readSoundStartInfo(body.data + body.pos, body.tagEnd - body.pos, info);
    StreamItem item;
    item.kind = StreamItemKind::start;
    item.sound = sound.eventChannel(timeline, id, info, nullptr);
    if (item.sound == nullptr) return true;
    if (sound.mixer.pushStreamItem(*channel, item)) return true;
    // The refused channel is dropped, and a new one is made when the tag is read again.
    item.sound->release();
    return false;
}

// Reads one tag: a block is queued; a second frame without a block between, the end tag or
// a corrupt tag ends the stream; data not loaded yet leaves it waiting. False when reading
// stops for now.
bool StreamingSound::readNext() {
    // More of the movie may have loaded since the last call, so the limit is taken afresh for each
    // tag.
    cursor.limit = timeline.readableEnd();
    const int32_t start = cursor.pos;
    const int code = cursor.nextTag(cursor.limit);
    if (code == -1) {
        cursor.pos = start;
        // Waiting for data clears the flag, so the first frame tag after the wait does not end the
        // stream.
        frameSeen = false;
        return false;
    }
    if (code == kTagSoundStreamBlock) {
        if (!queue(blockItem(), start)) return false;
        cursor.pos = cursor.tagEnd;
        frameSeen = false;
        return true;
    }
    if (code == kTagStartSound && !queueStart()) {
        cursor.pos = start;
        return false;
    }
    cursor.pos = cursor.tagEnd;
    // For the tags block, frame, block, frame, frame, the last one finds frameSeen set and falls
    // through to the end item below.
    if (code == kTagShowFrame && !frameSeen) {
        ++cursorFrame;
        frameSeen = true;
        return true;
    }
    // What gets past this line is the end tag, a negative code or a second frame in a row.
    if (code > kTagEnd && code != kTagShowFrame) return true;
    StreamItem last;
    last.kind = StreamItemKind::end;
    // If the queue is full, ended stays false and the cursor is back on the tag, so the end item
    // is tried again at the next feed.
    if (!queue(last, start)) return false;
    ended = true;
    return false;
}

// The stream remembers its mixer, so a timeline being destroyed need not reach its movie.
Timeline::~Timeline() { stopStreamSound(); }

// Does nothing more than clear the flag when there is no stream. The timeline's pointer is cleared
// first, then the channel is stopped, and only then does the delete release it.
void Timeline::stopStreamSound() {
    soundActive = false;
    StreamingSound* stream = streamSound;
    if (stream == nullptr) return;
    streamSound = nullptr;
    stream->sound.mixer.stopChannel(stream->channel);
    delete stream;
}

SoundTransform Timeline::soundTransform() const {
    SoundTransform t = ownSoundTransform;
    // The walk starts at the parent because t already holds this timeline's own transform; each
    // ancestor is composed onto the result so far.
    for (const DisplayObject* o = rootInstance != nullptr ? rootInstance->parent : nullptr; o != nullptr; o = o->parent)
        // Only the objects that run a timeline (clips, level roots) carry a sound transform.
        if (o->timeline != nullptr && o->timeline->rootInstance == o)
            t = composeSoundTransforms(o->timeline->ownSoundTransform, t);
    return t;
}

void MovieSound::startSoundTag(Timeline& t, TagReader& r) {
    const uint16_t id = r.readU16();
    SoundStartInfo info;
    // An overrun here means the id itself was cut off, so nothing is started.
    if (r.overrun) return;
    readSoundStartInfo(r.data + r.pos, r.tagEnd - r.pos, info);
    startSound(t, id, info, nullptr);
}

// The caller receives a reference it must release or pass on. Null covers a timeline without a
// stream, an unknown id, a character that is no sound and a failed creation.
SoundChannel* MovieSound::eventChannel(Timeline& t, uint16_t id, const SoundStartInfo& info, SoundListener* listener) {
    if (t.ownerStream == nullptr) return nullptr;
    const Character* c = t.ownerStream->dictionary.findCharacter(id);
    if (c == nullptr || c->kind != kKindSound) return nullptr;
    SoundChannel* channel = SoundChannel::createEvent(soundSourceOf(*c), info);
    if (channel == nullptr) return nullptr;
    channel->owner = &t;
    channel->listener = listener;
    channel->transform = t.soundTransform();
    return channel;
}

bool MovieSound::startSound(Timeline& t, uint16_t id, const SoundStartInfo& info, SoundListener* listener) {
    SoundChannel* channel = eventChannel(t, id, info, listener);
    if (channel == nullptr) return false;
    const bool accepted = mixer.addChannel(channel);
    // This function's reference is dropped whether or not the mixer took the channel, so the
    // channel must not be used after this line.
    channel->release();
    return accepted;
}

void MovieSound::streamHeadTag(Timeline& t, TagReader& r, int code) {
    StreamHead head;
    // An unreadable or unsupported head leaves any earlier head in force.
    if (!readStreamHead(r.data + r.pos, r.tagEnd - r.pos, head) || !soundCodingSupported(soundCoding(head.format)))
        return;
    t.streamHead = head;
    t.hasStreamHead = true;
}

void MovieSound::streamBlockTag(Timeline& t, TagReader& r) {
    // Later blocks are ignored here once a stream exists, because its own cursor reads them.
    if (!t.hasStreamHead || t.streamSound != nullptr || !t.playing) return;
    // With currentFrame at 4 the stream's first frame is 5.
    StreamingSound* stream = new StreamingSound(t, *this, t.streamHead, t.currentFrame + 1);
    stream->cursor = r;
    // The cursor goes back to the tag's header so that feed reads this very block first.
    stream->cursor.pos = r.tagStart;
    stream->channel = SoundChannel::createStream(t.streamHead.format, t.streamHead.samplesPerBlock, r.data);
    if (stream->channel == nullptr) {
        delete stream;
        return;
    }
    stream->channel->owner = &t;
    stream->channel->transform = t.soundTransform();
    t.streamSound = stream;
    // Blocks are queued before the channel joins the mixer, so it has data from the start. If the
    // mixer refuses it, stopStreamSound disposes of the stream.
    stream->feed();
    if (!mixer.addChannel(stream->channel)) t.stopStreamSound();
}

bool MovieSound::isPlaying(const Timeline& t) {
    const StreamingSound* s = t.streamSound;
    // A stopped timeline reports no playing stream, so it does not set the pace for the frame
    // driver.
    if (s == nullptr || mixer.channelFinished(*s->channel) || !t.playing) return false;
    return t.ownerStream == nullptr || !(t.ownerStream->loadFlags & kLoadStreamSound);
}

int32_t MovieSound::reachedFrame(const Timeline& t) {
    const StreamingSound* s = t.streamSound;
    // A first frame of 5 with 3 stream frames played gives 8.
    return s != nullptr ? s->firstFrame + mixer.streamFrame(*s->channel) : 0;
}

bool MovieSound::outOfData(const Timeline& t) {
    return t.streamSound != nullptr && mixer.channelOutOfData(*t.streamSound->channel);
}

int32_t MovieSound::samplesPerFrame(const Timeline& t) {
    return t.streamSound != nullptr ? t.streamSound->head.samplesPerBlock : 0;
}

int MovieSound::rateIndex(const Timeline& t) {
    // Without a stream the answer is 3, the same as the base clock's default.
    return t.streamSound != nullptr ? soundRateIndexOf(t.streamSound->head.format) : 3;
}

void MovieSound::deliverCompletions(int limit) {
    mixer.refreshTransforms();
    mixer.deliverCompletions(limit);
}

void MovieSound::feedStreams() {
    // feed only marks a finished stream as ended and leaves its deletion to stopStreamSound, so
    // the next link stays valid.
    for (StreamingSound* s = streams; s != nullptr; s = s->next) s->feed();
    mixer.refreshTransforms();
}

}  // namespace vexel
