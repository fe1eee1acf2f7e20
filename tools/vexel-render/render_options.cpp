/*
 * Turns the command line into a RenderOptions and builds the file names for a range of frames.
 * parseRenderOptions walks the arguments, sending each option with a value to takeValue or to the
 * audio option code, and then checks what depends on several options together. Each small parser
 * accepts its whole text or fails, and the reason string carries the message to the caller. The
 * same findConversion that approves an output pattern is used by framePath to fill it in, so both
 * agree on what a pattern is.
 */
#include "tools/vexel-render/render_options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/movie/stage_view.h"

namespace vexel::tools {

const char kRenderUsage[] =
    "usage: vexel-render [options] FILE-OR-URL -o OUT.png\n"
    "Plays a movie without a window and writes the stage as a window of the movie's size\n"
    "would show it. Frame N is what the window shows after N frame intervals (frame 0 is\n"
    "the first frame), so scripts that stop or jump are honoured. An http, https, ftp or\n"
    "file URL is fetched and loaded as it arrives; - reads the movie from standard input,\n"
    "and -- before a name lets it start with a dash.\n"
    "\n"
    "options:\n"
    "  -o PATH              the image to write: PNG for a name ending in .png or for -\n"
    "                       (standard output), PPM for .ppm; with --frames a pattern\n"
    "                       such as out/frame%04d.png\n"
    "  --frame N            the frame to render (default 0)\n"
    "  --frames A-B         render frames A to B, one file each\n"
    "  --quality Q          low, medium, high (default) or best, in any case\n"
    "  --size WxH           the window size in pixels (1 to 16384 each); the stage is\n"
    "                       mapped into it by the scale mode and alignment\n"
    "  --scale-mode M       showAll (default), noBorder, exactFit or noScale\n"
    "  --align LETTERS      any of L, R, T, B (either case): the edges the stage keeps to\n"
    "  --zoom Z             show the middle of the stage Z times larger (1 < Z <= 20)\n"
    "  --format F           render in pixel format 0-8 (default 7) and convert for the PNG\n"
    "  --repeat R           render the chosen frame R times (1 to 1000000) and print the\n"
    "                       mean time\n"
    "  --trace              print each string the movie traces on its own line to stdout\n"
    "  --help               this text\n"
    "  --version            the program name and version\n";

namespace {

// Trailing characters, empty text and values outside low to high are refused, and out then keeps
// its old value.
bool parseNumber(const char* text, int32_t low, int32_t high, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || v < low || v > high) return false;
    out = int32_t(v);
    return true;
}

// "A-B" with 0 <= A <= B.
bool parseRange(const std::string& text, int32_t& first, int32_t& last) {
    // The split is at the first dash: "5-10" gives 5 and 10, while "-5" leaves an empty first part
    // and fails. first and last may already be changed when the result is false, as in "9-3".
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
    return parseNumber(a.c_str(), 0, 0x7FFFFFFF, first) && parseNumber(b.c_str(), 0, 0x7FFFFFFF, last) &&
           first <= last;
}

// "WxH", each 1..16384.
bool parseSize(const std::string& text, int32_t& width, int32_t& height) {
    // Only a small x separates the sizes. "640x480x2" leaves "480x2" as the height, which
    // parseNumber refuses.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    return parseNumber(w.c_str(), 1, 16384, width) && parseNumber(h.c_str(), 1, 16384, height);
}

bool parseScaleMode(const std::string& text, RenderOptions& out) {
    // The position in this table is the number stored in the scale mode bits, so the order must
    // not change.
    static const char* const kModes[] = {"showAll", "noBorder", "exactFit", "noScale"};
    for (uint32_t m = 0; m < 4; m++) {
        if (text != kModes[m]) continue;
        // The alignment bits are kept, and parseAlign keeps the scale mode bits in turn, so the
        // two options can come in either order.
        out.viewFlags = (out.viewFlags & kAlignMask) | m;
        return true;
    }
    return false;
}

bool parseAlign(const std::string& text, RenderOptions& out) {
    // The letters collect in a fresh value, so a second --align replaces the first instead of
    // adding to it. Repeated letters change nothing, and an unknown one leaves viewFlags
    // untouched.
    uint32_t bits = 0;
    for (char c : text) {
        switch (c) {
            case 'L': case 'l': bits |= kAlignLeft; break;
            case 'R': case 'r': bits |= kAlignRight; break;
            case 'T': case 't': bits |= kAlignTop; break;
            case 'B': case 'b': bits |= kAlignBottom; break;
            default: return false;
        }
    }
    out.viewFlags = (out.viewFlags & kScaleModeMask) | bits;
    return true;
}

bool parseZoom(const char* text, double& zoom) {
    char* end = nullptr;
    const double z = std::strtod(text, &end);
    // Written as a negated range so that "nan", which strtod accepts, is refused too: comparisons
    // with it are false.
    if (text[0] == '\0' || *end != '\0' || !(z > 1.0 && z <= 20.0)) return false;
    zoom = z;
    return true;
}

// Compares without regard to case; lowerName has to be in small letters already. The last line
// also checks that both ended together, so "med" does not match "medium".
bool sameLetters(const std::string& text, const char* lowerName) {
    size_t i = 0;
    for (; i < text.size() && lowerName[i] != '\0'; ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char outside
        // ASCII could be, hence the cast.
        if (std::tolower(static_cast<unsigned char>(text[i])) != lowerName[i]) return false;
    }
    return i == text.size() && lowerName[i] == '\0';
}

bool parseQuality(const std::string& text, RenderOptions& out) {
    // "high" and "best" share quality 2 and differ only in the flag. Both fields are set on each
    // match, so a later --quality low also clears best.
    static const struct {
        const char* name;
        int quality;
        bool best;
    } kQualities[] = {{"low", 0, false}, {"medium", 1, false}, {"high", 2, false}, {"best", 2, true}};
    for (const auto& q : kQualities) {
        if (!sameLetters(text, q.name)) continue;
        out.quality = q.quality;
        out.best = q.best;
        return true;
    }
    return false;
}

// What an option's value must be, limits included, for its error message.
std::string expectation(const std::string& name) {
    if (name == "-o") return "needs a file name";
    if (name == "--frame") return "needs a frame number from 0 to 2147483647";
    if (name == "--frames") return "needs A-B with 0 <= A <= B <= 2147483647";
    if (name == "--quality") return "needs low, medium, high or best";
    if (name == "--size") return "needs WxH with each from 1 to 16384";
    if (name == "--scale-mode") return "needs showAll, noBorder, exactFit or noScale";
    if (name == "--align") return "needs letters from L, R, T and B";
    if (name == "--zoom") return "needs a factor above 1 and at most 20";
    if (name == "--format") return "needs a pixel format from 0 to 8";
    // The fallthrough text belongs to --repeat, so a new option with a value needs its own line
    // above.
    return "needs a count from 1 to 1000000";
}

// The image format an output name asks for; false when the name tells none.
bool formatFromName(const std::string& name, ImageFormat& format) {
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        // The name must be longer than the suffix, so a bare ".png" tells no format.
        return name.size() > n && sameLetters(name.substr(name.size() - n), suffix);
    };
    if (name == "-" || endsWith(".png")) {
        format = ImageFormat::png;
        return true;
    }
    // format is set to ppm even when the suffix does not match, so it means something only when
    // the result is true.
    format = ImageFormat::ppm;
    return endsWith(".ppm");
}

// One option with its value; false with a reason when the value is bad.
bool takeValue(const std::string& name, const char* value, RenderOptions& out, std::string& reason) {
    bool ok = false;
    if (name == "-o") {
        out.output = value;
        ok = !out.output.empty();
    } else if (name == "--frame") {
        ok = parseNumber(value, 0, 0x7FFFFFFF, out.firstFrame);
        // A single frame is stored as a range of one, which lets the render loop treat both
        // options alike.
        out.lastFrame = out.firstFrame;
        out.frameGiven = true;
    } else if (name == "--frames") {
        ok = parseRange(value, out.firstFrame, out.lastFrame);
        // This flag makes the output name a pattern with one file per frame.
        out.frameRange = ok;
        out.frameGiven = true;
    } else if (name == "--quality") {
        ok = parseQuality(value, out);
    } else if (name == "--size") {
        ok = parseSize(value, out.width, out.height);
    } else if (name == "--scale-mode") {
        ok = parseScaleMode(value, out);
    } else if (name == "--align") {
        ok = parseAlign(value, out);
    } else if (name == "--zoom") {
        ok = parseZoom(value, out.zoom);
    } else if (name == "--format") {
        int32_t f = 0;
        ok = parseNumber(value, 0, 8, f);
        out.format = f;
    } else if (name == "--repeat") {
        ok = parseNumber(value, 1, 1000000, out.repeat);
    }
    // The parts join into one sentence, such as: --format needs a pixel format from 0 to 8, not
    // "9".
    if (!ok) reason = name + " " + expectation(name) + ", not \"" + value + "\"";
    return ok;
}

// These names must match the branches of takeValue; one listed only here would be refused whatever
// its value.
bool needsValue(const std::string& a) {
    return a == "-o" || a == "--frame" || a == "--frames" || a == "--quality" || a == "--size" ||
           a == "--format" || a == "--repeat" || a == "--scale-mode" || a == "--align" || a == "--zoom";
}

}  // namespace

// reason must be empty on entry, because the final result is whether it still is.
bool parseRenderOptions(int argc, char** argv, RenderOptions& out, std::string& reason) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--trace") {
            out.trace = true;
        } else if (a == "--" && i + 1 < argc && out.source.empty()) {
            // Taken only when a name follows and no movie is set; otherwise "--" ends up as an
            // unknown option.
            out.source = argv[++i];  // a movie whose name starts with a dash
        } else if (needsValue(a)) {
            if (i + 1 >= argc) {
                reason = a + " " + expectation(a);
                return false;
            }
            if (!takeValue(a, argv[++i], out, reason)) return false;
        } else if (isAudioOption(a)) {
            if (i + 1 >= argc) {
                reason = a + " needs a value";
                return false;
            }
            if (!takeAudioOption(a, argv[++i], out.audio, reason)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this test and becomes the source, standard input.
            reason = "unknown option " + a;
            return false;
        } else if (out.source.empty()) {
            out.source = a;
        } else {
            reason = "only one movie at a time";
            return false;
        }
    }
    // Asking for help or the version needs no movie or output, so the checks below are skipped.
    // Bad arguments have still been reported by then.
    if (out.help || out.version) return true;
    // The first failing check supplies the message. The formatFromName test also stores
    // imageFormat, so it does work beyond checking. An output may be left out when a WAV is
    // written.
    if (out.source.empty()) reason = "no movie given";
    else if (!checkAudioOptions(out.audio, reason)) return false;
    else if (out.output.empty() && out.audio.wavPath.empty()) reason = "no output given (-o)";
    else if (!out.output.empty() && !formatFromName(out.output, out.imageFormat))
        reason = "cannot tell the image format of \"" + out.output + "\": name it .png or .ppm, or - for a PNG on standard output";
    else if (out.frameRange && !out.output.empty() && !validFramePattern(out.output))
        reason = "with --frames the output needs one %d, %4d or %04d for the frame number";
    return reason.empty();
}

namespace {

// The position and length of the one conversion, or false.
bool findConversion(const std::string& p, size_t& at, size_t& length, int& width, bool& zeros) {
    // For "out/frame%04d.png" this gives at 9, length 4, width 4 and zeros true. The results are
    // to be used only when the function returns true, since they are filled in along the way.
    int found = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        // "%%" stands for a literal percent sign; both characters are passed over so the second
        // cannot start a conversion.
        if (i + 1 < p.size() && p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        zeros = j < p.size() && p[j] == '0';
        if (zeros) ++j;
        width = 0;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9' && width < 100) width = width * 10 + (p[j++] - '0');
        // Widths above 32 are refused. The digit loop stops once width reaches 100, so a long run
        // of digits cannot overflow it and then fails here, where a 'd' must follow.
        if (j >= p.size() || p[j] != 'd' || width > 32) return false;
        at = i;
        length = j + 1 - i;
        ++found;
        i = j;
    }
    // No conversion would give every frame the same name, and two would leave it unclear where the
    // number goes.
    return found == 1;
}

// Copies the first percent sign of a pair and skips the second, so "50%%" becomes "50%".
std::string unescapePercents(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    }
    return out;
}

}  // namespace

bool validFramePattern(const std::string& pattern) {
    size_t at = 0, length = 0;
    int width = 0;
    bool zeros = false;
    return findConversion(pattern, at, length, width, zeros);
}

// The number is put in by hand, so the user's text never serves as a printf format. Frame 7 in
// "out/frame%04d.png" gives "out/frame0007.png"; "%4d" would pad with blanks. A number wider than
// the width is kept whole.
std::string framePath(const std::string& pattern, int32_t frame) {
    size_t at = 0, length = 0;
    int width = 0;
    bool zeros = false;
    if (!findConversion(pattern, at, length, width, zeros)) return pattern;
    std::string number = std::to_string(frame);
    if (int(number.size()) < width) number.insert(0, size_t(width) - number.size(), zeros ? '0' : ' ');
    // The text on each side of the conversion is unescaped separately, because at and length count
    // positions in the pattern as it was typed.
    return unescapePercents(pattern.substr(0, at)) + number + unescapePercents(pattern.substr(at + length));
}

}  // namespace vexel::tools
