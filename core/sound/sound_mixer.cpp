// The mixer's lifecycle: the output query and buffers, opening and closing the device,
// accepting and stopping channels, buffer completions and the service routine.
#include "core/sound/sound_mixer.h"

#include <cstring>

#include "core/host/host_services.h"
#include "core/sound/sound_format.h"

namespace vexel {

namespace {

// Holds the device lock for a scope.
class DeviceLock {
public:
    // The lock is taken again by a thread already holding it, as when addChannel reaches stopSound
    // through acceptEvent, so a device's lock must allow nesting.
    explicit DeviceLock(SoundDevice* device) : device(device) {
        if (device != nullptr) device->lock();
    }
    ~DeviceLock() {
        if (device != nullptr) device->unlock();
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    SoundDevice* device;
};

int32_t frameBytesOf(uint8_t format) { return soundChannelsOf(format) * (soundIs16Bit(format) ? 2 : 1); }

}  // namespace

SoundMixer::~SoundMixer() { reset(); }

// Nothing is closed or freed here; that is reset's work, so it comes first when a device is in
// use.
void SoundMixer::attach(HostServices* hostServices) {
    host = hostServices;
    device = nullptr;
}

// The order matters: channels are marked and unlinked, the device is closed, and only then are the
// buffers freed that the service fills. Completions still waiting are discarded.
void SoundMixer::reset() {
    stopAll();
    {
        const DeviceLock hold(device);
        unlinkFinished();
        closeDevice();
        completionCount = 0;
    }
    releaseRetired();
    if (queried && device != nullptr) device->soundShutdown();
    queried = false;
    memory.reset();
    work.reset();
    sum.reset();
    segments.reset();
    buffers = 0;
    // The device is looked up again when the next sound starts.
    device = nullptr;
}

bool SoundMixer::ensureOutput() {
    if (queried) return true;
    if (device == nullptr) return false;
    const SoundOutputInfo out = device->queryOutput(this, kRequestedFormat);
    // Only rate index, sample size and channel count are kept; the coding nibble is dropped.
    format = out.format & 0x0F;
    bufferBytes = out.bufferSize > 0 ? out.bufferSize : 8192;
    // Rounded down to a multiple of eight frames, because rates differ by a factor of up to eight
    // and must divide the buffer evenly. 8192 bytes of 16-bit stereo give 2048 frames.
    frames = bufferBytes / frameBytesOf(format) & ~7;
    // Every buffer the ring may grow to and the widest conversion are set aside now, so
    // that the service routine allocates nothing.
    const int32_t frames44k = frames << soundRateShift(format);
    const int32_t workFrames = frames44k > frames ? frames44k : frames;
    memory.reset(new uint8_t[size_t(bufferBytes) * kMaxBuffers]);
    // Room for stereo at 44.1 kHz, the most a channel decodes for one buffer: 2048 output frames
    // at 22050 Hz need 4096 decoded frames.
    work.reset(new int16_t[size_t(workFrames) * 2]);
    sum.reset(new int32_t[size_t(frames) * 2]);
    // Two numbers per run; a run holds at least one frame, so there are never more runs than
    // frames.
    segments.reset(new int32_t[size_t(workFrames) * 2 + 2]);
    for (int i = 0; i < kMaxBuffers; ++i) ring[i] = {memory.get() + size_t(i) * bufferBytes, false};
    buffers = out.bufferCount > 0 && out.bufferCount <= kMaxBuffers ? out.bufferCount : kFirstBuffers;
    queried = true;
    return true;
}

bool SoundMixer::openDevice() {
    if (open) return true;
    if (!ensureOutput() || !device->soundOpen(format)) return false;
    // justOpened keeps the first service, which finds every buffer empty, from taking that for
    // falling behind and growing the ring.
    open = justOpened = true;
    silentBuffers = 0;
    for (int32_t i = 0; i < buffers; ++i) {
        ring[i].queued = false;
        device->soundPrepare({ring[i].memory, bufferBytes, i});
    }
    return true;
}

void SoundMixer::closeDevice() {
    if (!open) return;
    open = false;
    device->soundClose();
    for (int32_t i = 0; i < buffers; ++i) {
        device->soundUnprepare({ring[i].memory, bufferBytes, i});
        ring[i].queued = false;
    }
}

bool SoundMixer::deviceOpen() const {
    const DeviceLock hold(device);
    return open;
}

// The caller holds the lock. Finished channels stay linked until unlinkFinished, so they are left
// out of the count.
int32_t SoundMixer::playingCount() const {
    int32_t n = 0;
    for (const SoundChannel* c = channels; c != nullptr; c = c->next) n += c->finished ? 0 : 1;
    return n;
}

bool SoundMixer::isPlaying(const uint8_t* sound) const {
    for (const SoundChannel* c = channels; c != nullptr; c = c->next)
        if (!c->finished && !c->isStream() && c->source.data == sound) return true;
    return false;
}

// The event-sound rules: refusal at eight channels, stop, no-multiple and the in and out
// points; an accepted sound's decoder stands at its in point.
bool SoundMixer::acceptEvent(SoundChannel& c) {
    // A stop record ends every playing event sound with this data, whichever clip owns it, and
    // returns false because nothing is to be added.
    if (c.info.stops()) {
        stopSound(c.source.data, nullptr);
        return false;
    }
    if (playingCount() >= kMaxMixed) return false;
    if (c.info.noMultiple() && isPlaying(c.source.data)) return false;
    const int shift = c.rateShift();
    // Points are in 44.1 kHz samples and are shifted to the sound's rate. At 22050 Hz an out point
    // of 44100 becomes 22050, which ends a sound of 30000 samples early; without an out point the
    // sample count wins.
    const uint32_t out = c.info.outPoint >> shift;
    c.end = int32_t(out < c.source.sampleCount ? out : c.source.sampleCount & 0x7FFFFFFF);
    c.inPoint = int32_t((c.info.inPoint >> shift) & 0x7FFFFFFF);
    // An empty range is refused, so decodeEvent starts with at least one sample to ask for.
    if (c.inPoint >= c.end) return false;
    // decodeEvent decrements before testing, so 0 and 1 both play once and 3 plays three times.
    c.loopsLeft = c.info.loops;
    c.decoder->reset(c.source.format, c.source.data, c.source.length);
    c.decoder->skip(c.source.mp3Seek + c.inPoint);
    c.position = c.inPoint;
    return true;
}

bool SoundMixer::addChannel(SoundChannel* c) {
    if (c == nullptr || c->decoder == nullptr) return false;
    // The host's device is looked up when the first sound starts, so a host may install one
    // after the player was made.
    if (device == nullptr && host != nullptr) device = host->soundDevice();
    // Done before taking the lock below, so that channels are deleted outside it.
    releaseRetired();
    const DeviceLock hold(device);
    if (!ensureOutput()) return false;
    // Streams skip acceptEvent and so its limit on playing channels. Their counters restart, with
    // the present time as the base for streamFrame's estimate.
    if (c->isStream()) {
        for (int32_t& n : c->perBuffer) n = 0;
        c->completed = 0;
        c->lastCompletion = int32_t(host->milliseconds() & 0x7FFFFFFF);
    } else if (!acceptEvent(*c)) {
        return false;
    }
    // This reference is the mixer's own; the caller keeps and must release the one it came with,
    // whatever the result.
    c->retain();
    SoundChannel** tail = &channels;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = c;
    c->next = nullptr;
    if (!openDevice()) {
        // The channel is already linked, so it is marked finished like the rest and its reference
        // is given up when it is later unlinked and retired.
        stopAll();
        return false;
    }
    return true;
}

// Marks the channel and empties its queue. References held by queued start items pass to the
// retired list, while blocks have no sound and retire ignores their null.
void SoundMixer::stopChannel(SoundChannel* channel) {
    const DeviceLock hold(device);
    if (channel == nullptr) return;
    channel->finished = true;
    while (StreamItem* item = channel->frontItem()) {
        retire(item->sound);
        item->sound = nullptr;
        channel->popItem();
    }
}

// Ends whatever reads from the half-open range, so a pointer equal to `end` is outside. One queued
// block inside it finishes the whole stream; a queued event sound is only marked, and startQueued
// retires it when its turn comes.
void SoundMixer::stopRange(const uint8_t* begin, const uint8_t* end) {
    const DeviceLock hold(device);
    const auto inside = [begin, end](const uint8_t* p) { return p != nullptr && p >= begin && p < end; };
    for (SoundChannel* c = channels; c != nullptr; c = c->next) {
        if (inside(c->source.data)) c->finished = true;
        for (int32_t i = 0; i < c->queueCount; ++i) {
            const StreamItem& item = c->queue[(c->queueHead + i) % SoundChannel::kQueueItems];
            if (inside(item.data)) c->finished = true;
            if (item.sound != nullptr && inside(item.sound->source.data)) item.sound->finished = true;
        }
    }
}

bool SoundMixer::pushStreamItem(SoundChannel& c, const StreamItem& item) {
    const DeviceLock hold(device);
    // On false the item is not stored, so the reference in a start item stays with the caller.
    if (c.finished || c.queueCount == SoundChannel::kQueueItems) return false;
    // The queue is a ring: with the head at 510 and three items waiting, the new one goes to slot
    // 1.
    c.queue[(c.queueHead + c.queueCount++) % SoundChannel::kQueueItems] = item;
    if (item.kind == StreamItemKind::block) c.queuedSamples += item.samples;
    return true;
}

int64_t SoundMixer::streamBacklog(const SoundChannel& c) const {
    const DeviceLock hold(device);
    return c.queuedSamples;
}

bool SoundMixer::channelFinished(const SoundChannel& c) const {
    const DeviceLock hold(device);
    return c.finished;
}

bool SoundMixer::channelOutOfData(const SoundChannel& c) const {
    const DeviceLock hold(device);
    return c.outOfData;
}

// Only marks channels and leaves the list intact, because a sound started from a stream can bring
// this call while fill is walking it. A null sound matches streams too; given data matches event
// sounds only.
void SoundMixer::stopSound(const uint8_t* sound, const SoundOwner* owner) {
    const DeviceLock hold(device);
    for (SoundChannel* c = channels; c != nullptr; c = c->next) {
        const bool same = sound == nullptr || (!c->isStream() && c->source.data == sound);
        if (same && (owner == nullptr || c->owner == owner)) c->finished = true;
    }
}

void SoundMixer::stopAll() { stopSound(nullptr, nullptr); }

int32_t SoundMixer::channelPosition(const SoundChannel& c) const {
    const DeviceLock hold(device);
    return c.position;
}

int32_t SoundMixer::streamFrame(const SoundChannel& c) {
    const DeviceLock hold(device);
    const int32_t perFrame = c.samplesPerBlock;
    if (perFrame == 0) return 0;
    int32_t e = 0;
    if (!c.outOfData && host != nullptr) {
        // The mask keeps the difference right when the 31-bit clock wraps: from 0x7FFFFFFF to 4 is
        // 5 ms.
        int32_t since = int32_t((host->milliseconds() & 0x7FFFFFFF) - uint32_t(c.lastCompletion)) & 0x7FFFFFFF;
        // Estimates what has played since the last finished buffer, at 44 samples per millisecond
        // and at most 63 ms. At 22050 Hz, 20 ms add 440 samples.
        e = ((since < 63 ? since : 63) * 44) >> c.rateShift();
    }
    // Half a frame is added to round to the nearest: 22050 completed plus 440 at 1837 per frame
    // gives 23408 / 1837, frame 12.
    return int32_t((c.completed + e + perFrame / 2) / perFrame);
}

void SoundMixer::refreshTransforms() {
    releaseRetired();
    const DeviceLock hold(device);
    for (SoundChannel* c = channels; c != nullptr; c = c->next) {
        // A finished channel's owner may be gone already.
        if (c->finished) continue;
        if (c->owner != nullptr) c->transform = c->owner->soundTransform();
        for (int32_t i = 0; i < c->queueCount; ++i) {
            SoundChannel* queued = c->queue[(c->queueHead + i) % SoundChannel::kQueueItems].sound;
            // Waiting sounds are refreshed too, so that they start with their clip's current
            // transform.
            if (queued != nullptr && queued->owner != nullptr) queued->transform = queued->owner->soundTransform();
        }
    }
}

void SoundMixer::queueCompletion(SoundListener* listener) {
    // The caller holds the lock. The array has a fixed size, so a completion that finds it full is
    // dropped.
    if (listener != nullptr && completionCount < kMaxCompletions) completions[completionCount++] = listener;
}

// Takes one entry at a time and calls it with this function's lock released, so a callback may
// start sounds or destroy listeners. The queue is read afresh each round, and `limit` bounds the
// run even if new completions arrive.
void SoundMixer::deliverCompletions(int limit) {
    for (int delivered = 0; delivered < limit; ++delivered) {
        SoundListener* next = nullptr;
        {
            const DeviceLock hold(device);
            if (completionCount == 0) return;
            next = completions[0];
            std::memmove(completions, completions + 1, sizeof completions[0] * size_t(--completionCount));
        }
        next->soundCompleted();
    }
}

void SoundMixer::forgetListener(const SoundListener* listener) {
    const DeviceLock hold(device);
    int32_t kept = 0;
    for (int32_t i = 0; i < completionCount; ++i)
        if (completions[i] != listener) completions[kept++] = completions[i];
    completionCount = kept;
    for (SoundChannel* c = channels; c != nullptr; c = c->next)
        if (c->listener == listener) c->listener = nullptr;
}

void SoundMixer::unlinkFinished() {
    for (SoundChannel** link = &channels; *link != nullptr;) {
        SoundChannel* c = *link;
        if (!c->finished) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        // The channel must be out of the list by now, since retire overwrites its `next`.
        retire(c);
    }
}

// Takes over the reference held by the list or queue without releasing it, so the service never
// deletes a channel here. The caller holds the lock.
void SoundMixer::retire(SoundChannel* c) {
    if (c == nullptr) return;
    c->next = retired;
    retired = c;
}

// The whole list is detached under the lock and released after it, so deleting a channel does not
// hold up the service. `next` is read before release, which may free the channel.
void SoundMixer::releaseRetired() {
    SoundChannel* list = nullptr;
    {
        const DeviceLock hold(device);
        list = retired;
        retired = nullptr;
    }
    while (list != nullptr) {
        SoundChannel* c = list;
        list = c->next;
        c->next = nullptr;
        c->release();
    }
}

void SoundMixer::bufferDone(int32_t index) {
    const DeviceLock hold(device);
    if (index < 0 || index >= buffers) return;
    ring[index].queued = false;
    const int32_t now = host != nullptr ? int32_t(host->milliseconds() & 0x7FFFFFFF) : 0;
    for (SoundChannel* c = channels; c != nullptr; c = c->next) {
        if (!c->isStream()) continue;
        // Moves the samples this buffer carried into the played total; clearing the entry prevents
        // counting them twice.
        c->completed += c->perBuffer[index];
        c->perBuffer[index] = 0;
        c->lastCompletion = now;
    }
}

void SoundMixer::fillAndQueue(int32_t index) {
    // Cleared first because decodeStream adds to the entry of currentBuffer as it decodes.
    for (SoundChannel* c = channels; c != nullptr; c = c->next)
        if (c->isStream()) c->perBuffer[index] = 0;
    currentBuffer = index;
    fill(ring[index].memory);
    // Set before the device gets the buffer, so that a completion reported during soundQueue is
    // not overwritten.
    ring[index].queued = true;
    device->soundQueue({ring[index].memory, bufferBytes, index});
}

void SoundMixer::soundService() {
    const DeviceLock hold(device);
    // The nested lock does not stop the same thread from re-entering, so `busy` does.
    if (busy || !open) return;
    busy = true;
    int32_t empty = 0;
    // The second pass refills buffers the device finished during the first; only the first counts
    // towards `empty`.
    for (int pass = 0; pass < 2 && open; ++pass) {
        bool filled = false;
        for (int32_t i = 0; i < buffers && open; ++i) {
            if (ring[i].queued) continue;
            if (pass == 0) ++empty;
            fillAndQueue(i);
            filled = true;
        }
        if (!filled) break;
    }
    // A service that found the ring (nearly) empty has fallen behind: the ring grows.
    if (open && !justOpened && empty >= buffers - 1 && buffers < kMaxBuffers) {
        device->soundPrepare({ring[buffers].memory, bufferBytes, buffers});
        ring[buffers].queued = false;
        // `buffers` is already raised when the call runs, so bufferDone accepts the new index.
        // With four buffers, three found empty add a fifth.
        fillAndQueue(buffers++);
    }
    justOpened = false;
    // More silent buffers in a row than the ring holds means the last audible one has been played
    // and its slot reused.
    if (open && silentBuffers > buffers) closeDevice();
    busy = false;
}

}  // namespace vexel
