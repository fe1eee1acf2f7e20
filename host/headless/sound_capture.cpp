/*
 * Simulates a sound card on the host's virtual clock. Queued buffers are written at once into one
 * recording, whose frame positions count from virtual time zero, while completions are reported
 * later, when the clock passes each buffer's end. CaptureClock supplies the calls that drive this,
 * and writeWav stores the resulting samples.
 */
#include "host/headless/sound_capture.h"

#include <cstdio>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"

namespace vexel {

namespace {

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

// Keeps the client for later callbacks and replaces the low four bits of the requested format with
// the best format.
SoundOutputInfo CaptureSoundDevice::queryOutput(SoundClient* soundClient, uint8_t format) {
    client = soundClient;
    return {4, 8192, uint8_t((format & 0xF0) | best)};
}

int32_t CaptureSoundDevice::frameBytes() const {
    return soundFormatChannels(recordedFormat()) * soundFormatBits(recordedFormat()) / 8;
}

bool CaptureSoundDevice::soundOpen(uint8_t format) {
    open = opened = true;
    openFormat = format;
    openedAt = host.now;
    periodMs = soundServiceTiming(soundBufferFrames44k(8192, format)).periodMs;
    // serviceAt divides by the period, so it must not be zero.
    if (periodMs < 1) periodMs = 1;
    return true;
}

// Frames not yet played are lost: the part of the recording they filled becomes silence.
bool CaptureSoundDevice::soundClose() {
    if (!open) return true;
    open = false;
    // The first frame not yet due, rounded up: at 10 ms and 11025 Hz, 110.25 becomes frame 111.
    const int64_t from = (int64_t(host.now) * rate() + 999) / 1000;
    const uint8_t silence = soundFormatBits(openFormat) == 16 ? 0 : 0x80;
    const size_t bytes = size_t(frameBytes());
    for (int64_t f = from; f < queuedEnd && size_t(f) * bytes < played.size(); ++f)
        for (size_t b = 0; b < bytes; ++b) played[size_t(f) * bytes + b] = silence;
    // Pulling the end back lets the next buffer start at the current time instead of after the
    // discarded sound.
    if (queuedEnd > from) queuedEnd = from;
    queue.clear();
    return true;
}

// A buffer starts where the last one ends, or at the current time if that is later; the gap left
// by a late buffer stays silent. With 4-byte frames, 8192 bytes add 2048 frames. Bytes beyond the
// last whole frame are dropped.
void CaptureSoundDevice::soundQueue(const SoundBufferRecord& buffer) {
    if (!open || buffer.data == nullptr || buffer.length <= 0) return;
    const int64_t bytes = frameBytes();
    const int64_t due = (int64_t(host.now) * rate() + 999) / 1000;
    const int64_t start = queuedEnd > due ? queuedEnd : due;
    const int64_t frames = buffer.length / bytes;
    const uint8_t silence = soundFormatBits(openFormat) == 16 ? 0 : 0x80;
    if (played.size() < size_t((start + frames) * bytes)) played.resize(size_t((start + frames) * bytes), silence);
    for (int64_t i = 0; i < frames * bytes; ++i) played[size_t(start * bytes + i)] = buffer.data[i];
    queuedEnd = start + frames;
    queue.push_back({buffer.index, queuedEnd});
}

void CaptureSoundDevice::completeBuffers(uint32_t ms) {
    // Compares in thousandths of a frame to avoid rounding: at 44100 Hz a buffer ending at frame
    // 2048 completes at 47 ms, not 46.
    while (!queue.empty() && queue.front().end * 1000 <= int64_t(ms) * rate()) {
        const int32_t index = queue.front().index;
        // Removed before the callback, so a client that queues again from bufferDone does not
        // disturb the entry being handled.
        queue.erase(queue.begin());
        if (client != nullptr) client->bufferDone(index);
    }
}

// Service times count from the opening, not from zero: opened at 5 with a period of 20, they fall
// at 25, 45 and so on.
void CaptureSoundDevice::serviceAt(uint32_t ms) {
    if (open && ms > openedAt && (ms - openedAt) % uint32_t(periodMs) == 0 && client != nullptr) client->soundService();
}

std::vector<uint8_t> CaptureSoundDevice::recording(int64_t frames) const {
    const size_t bytes = size_t(frames > 0 ? frames : 0) * size_t(frameBytes());
    std::vector<uint8_t> out(bytes, soundFormatBits(recordedFormat()) == 16 ? 0 : 0x80);
    for (size_t i = 0; i < bytes && i < played.size(); ++i) out[i] = played[i];
    return out;
}

uint32_t CaptureClock::now() const { return host.now; }

void CaptureClock::runTo(uint32_t ms) {
    while (host.now < ms) {
        // The clock moves first, so the starting millisecond is not run again and consecutive
        // calls continue without a gap.
        const uint32_t t = ++host.now;
        device.completeBuffers(t);
        device.serviceAt(t);
        const uint32_t interval = host.tickInterval > 0 ? uint32_t(host.tickInterval) : 1;
        if (host.timerRunning && t % interval == 0) player.tick(true);
    }
}

// Widened to 64 bits before multiplying, and rounded down: 1000 + 500 ms at 11025 Hz gives 16537
// frames.
int64_t captureFrames(uint32_t lastMs, uint32_t tailMs, int32_t rate) {
    return (int64_t(lastMs) + tailMs) * rate / 1000;
}

bool writeWav(const std::string& path, uint8_t format, const std::vector<uint8_t>& samples) {
    const uint32_t channels = uint32_t(soundFormatChannels(format)), bits = uint32_t(soundFormatBits(format));
    const uint32_t rate = uint32_t(soundFormatRate(format)), block = channels * bits / 8;
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36.
    putU32(out, uint32_t(36 + samples.size()));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, channels);
    putU32(out, rate);
    putU32(out, rate * block);
    putU16(out, block);
    putU16(out, bits);
    putTag(out, "data");
    putU32(out, uint32_t(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write, and a failed final
    // flush also returns false.
    return std::fclose(f) == 0 && written;
}

}  // namespace vexel
