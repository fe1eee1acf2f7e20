/*
 * Parses the sound tags' records into plain structs, reading fields in their stored order. Both
 * readers clear or fill the output as they go and report a short record through the reader's
 * overrun flag.
 */
#include "core/sound/sound_info.h"

#include "core/base/tag_reader.h"
#include "core/sound/sound_format.h"

namespace vexel {

bool readSoundStartInfo(const uint8_t* data, int32_t length, SoundStartInfo& out, int32_t* used) {
    out = SoundStartInfo();
    TagReader r(data, 0, length < 0 ? 0 : length);
    out.flags = r.readU8();
    // Optional fields take no bytes when their flag is clear, so this order and these tests decide
    // where each later field begins.
    if (out.flags & kSoundInfoHasInPoint) out.inPoint = r.readU32();
    if (out.flags & kSoundInfoHasOutPoint) out.outPoint = r.readU32();
    if (out.flags & kSoundInfoHasLoops) out.loops = r.readU16();
    if (out.flags & kSoundInfoHasEnvelope) {
        const int count = r.readU8();
        for (int i = 0; i < count && !r.overrun; ++i) {
            EnvelopePoint p;
            p.position = r.readU32();
            p.left = r.readU16();
            p.right = r.readU16();
            // Surplus points are still read, so that the position reported in `used` lies past the
            // whole envelope; a point cut short is not stored.
            if (r.overrun || out.envelopeCount == SoundStartInfo::kMaxEnvelopePoints) continue;
            out.envelope[out.envelopeCount++] = p;
        }
    }
    if (used != nullptr) *used = r.pos;
    return !r.overrun;
}

bool readStreamHead(const uint8_t* data, int32_t length, StreamHead& out) {
    TagReader r(data, 0, length < 0 ? 0 : length);
    out.playbackFormat = r.readU8();
    out.format = r.readU8();
    out.samplesPerBlock = r.readU16();
    // Some writers leave out the latency of an MP3 stream; it is then 0.
    out.latencySeek = soundCoding(out.format) == kCodingMp3 && r.has(2) ? r.readS16() : 0;
    return !r.overrun;
}

}  // namespace vexel
