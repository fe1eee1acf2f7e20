/*
 * Recognises, parses and cross-checks the options for capturing sound. The caller asks
 * isAudioOption about a name, passes the following argument to takeAudioOption, and calls
 * checkAudioOptions once all arguments are read, so the options may come in any order. Values
 * collect in an AudioOptions, whose "given" flags tell a typed value from a default.
 */
#include "tools/vexel-render/audio_options.h"

#include <cstdlib>

namespace vexel::tools {

// The text starts with an empty line because it is printed right after the main usage text. Format
// 15 has all four bits set: stereo, 16-bit and rate 3, which is 44 kHz.
const char kAudioUsage[] =
    "\n"
    "capture (no sound device is used; the movie plays on a virtual clock):\n"
    "  --audio OUT.wav      write the sample frames the mixer hands to the device, from\n"
    "                       the moment frame 0 is shown to the last frame plus the tail;\n"
    "                       -o is then optional\n"
    "  --audio-tail MS      milliseconds captured after the last frame (default 1000)\n"
    "  --audio-format F     the device's best format, 0-15 or 0x0-0xF: bit 0 stereo,\n"
    "                       bit 1 16-bit, bits 2-3 the rate 5.5, 11, 22 or 44 kHz\n"
    "                       (default 15)\n"
    "  --frame-log FILE     one line per frame advance: number, virtual ms, root frame\n";

namespace {

// A whole decimal number, or hexadecimal after "0x", inside [low, high].
bool parseInteger(const char* text, long low, long high, long& out) {
    // The prefix is skipped by hand and the base is explicit, so "0xF" gives 15 and "010" gives
    // ten, not octal eight. A bare "0x" is refused because no digits follow.
    char* end = nullptr;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const long v = std::strtol(hex ? text + 2 : text, &end, hex ? 16 : 10);
    if ((hex ? text[2] : text[0]) == '\0' || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

// These names must match the branches of takeAudioOption, whose last branch takes whatever is left
// as --audio-format.
bool isAudioOption(const std::string& name) {
    return name == "--audio" || name == "--audio-tail" || name == "--audio-format" || name == "--frame-log";
}

bool takeAudioOption(const std::string& name, const char* value, AudioOptions& out, std::string& reason) {
    long v = 0;
    bool ok = value[0] != '\0';
    if (name == "--audio") {
        out.wavPath = value;
    } else if (name == "--frame-log") {
        out.frameLog = value;
    } else if (name == "--audio-tail") {
        // The first character must be a digit, since strtol would also accept leading blanks or a
        // sign. The upper limit is one hour.
        ok = ok && value[0] >= '0' && value[0] <= '9' && parseInteger(value, 0, 3600000, v);
        out.tailMs = int32_t(v);
        out.tailGiven = true;
    } else {
        ok = ok && parseInteger(value, 0, 15, v);
        out.bestFormat = uint8_t(v);
        out.formatGiven = true;
    }
    if (!ok) reason = "bad value \"" + std::string(value) + "\" for " + name;
    return ok;
}

bool checkAudioOptions(const AudioOptions& options, std::string& reason) {
    if (!options.wavPath.empty()) return true;
    if (options.tailGiven || options.formatGiven || !options.frameLog.empty())
        reason = "--audio-tail, --audio-format and --frame-log need --audio";
    // reason doubles as the result, so it must be empty on entry.
    return reason.empty();
}

}  // namespace vexel::tools
