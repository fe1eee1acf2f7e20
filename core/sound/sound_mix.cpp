// Filling one device buffer: each playing channel is decoded at its own rate, converted to
// the output format, shaped by its envelope and transform and summed with saturation.
#include <cstring>

#include "core/sound/sound_format.h"
#include "core/sound/sound_mixer.h"

namespace vexel {

namespace {

int32_t saturate16(int64_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : int32_t(v)); }

// Doubles the rate in place: before every sample goes the mean of it and the one before,
// the first taking the previous buffer's last sample.
void doubleRate(int16_t* s, int32_t frames, int channels, const int16_t* last) {
    for (int c = 0; c < channels; ++c) {
        for (int32_t i = frames - 1; i >= 0; --i) {
            const int32_t here = s[i * channels + c];
            const int32_t before = i > 0 ? s[(i - 1) * channels + c] : last[c];
            s[(2 * i + 1) * channels + c] = int16_t(here);
            s[(2 * i) * channels + c] = int16_t((here + before) >> 1);
        }
    }
}

// Halves the rate in place: stereo averages each pair of frames, mono keeps every other sample.
void halveRate(int16_t* s, int32_t frames, int channels) {
    for (int32_t i = 0; i < frames / 2; ++i) {
        if (channels == 1) {
            s[i] = s[2 * i];
            continue;
        }
        s[2 * i] = int16_t((s[4 * i] + s[4 * i + 2]) >> 1);
        s[2 * i + 1] = int16_t((s[4 * i + 1] + s[4 * i + 3]) >> 1);
    }
}

void widenChannels(int16_t* s, int32_t frames) {
    for (int32_t i = frames - 1; i >= 0; --i) s[2 * i] = s[2 * i + 1] = s[i];
}

void narrowChannels(int16_t* s, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) s[i] = int16_t((s[2 * i] + s[2 * i + 1]) >> 1);
}

// The envelope's levels at a 44.1 kHz position, linear between points.
void envelopeAt(const SoundStartInfo& info, uint32_t at, int32_t& left, int32_t& right) {
    const EnvelopePoint* p = info.envelope;
    const int n = info.envelopeCount;
    left = p[0].left;
    right = p[0].right;
    if (at < p[0].position) return;
    for (int k = 0; k + 1 < n; ++k) {
        if (at < p[k].position || at >= p[k + 1].position) continue;
        const int64_t span = int64_t(p[k + 1].position) - p[k].position, into = int64_t(at) - p[k].position;
        left = int32_t(p[k].left + (int64_t(p[k + 1].left) - p[k].left) * into / span);
        right = int32_t(p[k].right + (int64_t(p[k + 1].right) - p[k].right) * into / span);
        return;
    }
    left = p[n - 1].left;
    right = p[n - 1].right;
}

void applyTransform(int16_t* s, int32_t frames, int channels, const SoundTransform& t) {
    if (channels == 1) {
        for (int32_t i = 0; i < frames; ++i) s[i] = int16_t(saturate16(int64_t(s[i]) * t.volume / 100));
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        const int64_t l = s[2 * i], r = s[2 * i + 1];
        s[2 * i] = int16_t(saturate16(t.volume * (t.ll * l + t.lr * r) / 10000));
        s[2 * i + 1] = int16_t(saturate16(t.volume * (t.rl * l + t.rr * r) / 10000));
    }
}

}  // namespace

// Decodes up to the out point, looping back to the in point while loops remain. Each run of
// samples is recorded as (first frame in the scratch, its source position) for the envelope.
int32_t SoundMixer::decodeEvent(SoundChannel& c, int32_t needed) {
    const int channels = soundChannelsOf(c.source.format);
    int32_t produced = 0, runs = 0;
    while (produced < needed && !c.finished) {
        const int32_t want = needed - produced < c.end - c.position ? needed - produced : c.end - c.position;
        const int32_t got = want > 0 ? c.decoder->decode(work.get() + produced * channels, want) : 0;
        if (got > 0) {
            segments[2 * runs] = produced;
            segments[2 * runs + 1] = c.position;
            ++runs;
        }
        produced += got;
        c.position += got;
        if (got == want && c.position < c.end) continue;
        // The out point, or data that ended early: loop again only if the loop made progress.
        if (--c.loopsLeft > 0 && got > 0) {
            c.decoder->reset(c.source.format, c.source.data, c.source.length);
            c.decoder->skip(c.source.mp3Seek + c.inPoint);
            c.position = c.inPoint;
            continue;
        }
        c.finished = true;
        queueCompletion(c.listener);
    }
    std::memset(work.get() + produced * channels, 0, size_t(needed - produced) * channels * 2);
    return runs;
}

// An event sound queued by the stream's reader starts where the stream reaches it, as if it
// were added then; appended to the list, it is mixed into the buffer being filled.
void SoundMixer::startQueued(SoundChannel* sound) {
    if (sound->finished || !acceptEvent(*sound)) {
        sound->finished = true;
        retire(sound);
        return;
    }
    SoundChannel** tail = &channels;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = sound;
    sound->next = nullptr;
}

// The stream's next block from its queue, starting the sounds queued before it; false at
// the end of the stream or when the reader has not queued the block yet.
bool SoundMixer::nextStreamBlock(SoundChannel& c) {
    while (StreamItem* item = c.frontItem()) {
        const StreamItem taken = *item;
        item->sound = nullptr;
        c.popItem();
        if (taken.kind == StreamItemKind::end) {
            c.finished = true;
            return false;
        }
        if (taken.kind == StreamItemKind::start) {
            startQueued(taken.sound);
            continue;
        }
        c.supplyBlock(taken.data, taken.length, taken.samples, taken.seek);
        return true;
    }
    return false;
}

int32_t SoundMixer::decodeStream(SoundChannel& c, int32_t needed) {
    const int channels = soundChannelsOf(c.source.format);
    int32_t produced = 0;
    while (produced < needed) {
        if (c.blockLeft == 0 && !nextStreamBlock(c)) {
            c.outOfData = true;
            break;
        }
        const int32_t want = needed - produced < c.blockLeft ? needed - produced : c.blockLeft;
        const int32_t got = c.decoder->decode(work.get() + produced * channels, want);
        c.blockLeft = got < want ? 0 : c.blockLeft - got;
        produced += got;
        c.perBuffer[currentBuffer] += got;
        c.position += got;
    }
    std::memset(work.get() + produced * channels, 0, size_t(needed - produced) * channels * 2);
    segments[0] = 0;
    segments[1] = c.position - produced;
    return 1;
}

// Rate, sample size and channel conversion, envelope and transform of one decoded channel,
// left in the work buffer in the output format.
void SoundMixer::shapeChannel(SoundChannel& c, int32_t needed, int32_t runs) {
    const int inChannels = soundChannelsOf(c.source.format), outChannels = soundChannelsOf(format);
    int16_t* s = work.get();
    int16_t last[2] = {s[0], s[inChannels - 1]};
    if (c.lastValid) last[0] = c.lastFrame[0], last[1] = c.lastFrame[1];
    c.lastFrame[0] = s[(needed - 1) * inChannels];
    c.lastFrame[1] = s[(needed - 1) * inChannels + inChannels - 1];
    c.lastValid = true;
    const int up = c.rateShift() - soundRateShift(format);
    for (int32_t n = needed, k = 0; k < up; ++k, n *= 2) doubleRate(s, n, inChannels, last);
    for (int32_t n = needed, k = 0; k < -up; ++k, n /= 2) halveRate(s, n, inChannels);
    if (inChannels == 1 && outChannels == 2) widenChannels(s, frames);
    if (inChannels == 2 && outChannels == 1) narrowChannels(s, frames);
    if (c.info.envelopeCount > 0 && runs > 0) {
        int32_t run = 0;
        for (int32_t j = 0; j < frames; ++j) {
            const int32_t source = up >= 0 ? j >> up : j << -up;
            while (run + 1 < runs && segments[2 * (run + 1)] <= source) ++run;
            const int32_t at = segments[2 * run + 1] + source - segments[2 * run];
            const uint32_t at44k = (uint32_t(at) << c.rateShift()) + (up > 0 ? uint32_t(j & ((1 << up) - 1)) << soundRateShift(format) : 0);
            int32_t left = 0, right = 0;
            envelopeAt(c.info, at44k, left, right);
            if (outChannels == 1) {
                s[j] = int16_t(s[j] * ((left + right) / 2) / 32768);
            } else {
                s[2 * j] = int16_t(s[2 * j] * left / 32768);
                s[2 * j + 1] = int16_t(s[2 * j + 1] * right / 32768);
            }
        }
    }
    if (muted) {
        std::memset(s, 0, size_t(frames) * outChannels * 2);
        return;
    }
    const SoundTransform t = composeSoundTransforms(globalTransform, c.transform);
    if (soundIs16Bit(format) && !t.isIdentity()) applyTransform(s, frames, outChannels, t);
}

int32_t SoundMixer::decodeChannel(SoundChannel& c, int32_t needed) {
    return c.isStream() ? decodeStream(c, needed) : decodeEvent(c, needed);
}

void SoundMixer::fill(uint8_t* out) {
    const int outChannels = soundChannelsOf(format);
    const int32_t samples = frames * outChannels, frames44k = frames << soundRateShift(format);
    const bool wide = soundIs16Bit(format);
    int mixed = 0;
    for (SoundChannel* c = channels; c != nullptr && mixed < kMaxMixed; c = c->next) {
        if (c->finished) continue;
        const int32_t needed = frames44k >> c->rateShift();
        shapeChannel(*c, needed, decodeChannel(*c, needed));
        // An 8-bit output sums the channels' 8-bit values: (v >> 8) each, 128 added once.
        const int16_t* s = work.get();
        const int shift = wide ? 0 : 8;
        int32_t* total = sum.get();
        if (mixed++ == 0) {
            for (int32_t i = 0; i < samples; ++i) total[i] = s[i] >> shift;
        } else {
            for (int32_t i = 0; i < samples; ++i) total[i] += s[i] >> shift;
        }
    }
    silentBuffers = mixed == 0 ? silentBuffers + 1 : 0;
    if (mixed == 0) {
        std::memset(out, wide ? 0 : 0x80, size_t(samples) * (wide ? 2 : 1));
    } else if (wide) {
        for (int32_t i = 0; i < samples; ++i) {
            const int32_t v = saturate16(sum[i]);
            out[2 * i] = uint8_t(v & 0xFF);
            out[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
        }
    } else {
        for (int32_t i = 0; i < samples; ++i) {
            const int32_t v = sum[i] + 128;
            out[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
    unlinkFinished();
}

}  // namespace vexel
