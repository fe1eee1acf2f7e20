// vexel-dump FILE [--json] [--chunk N] [--frames | --seek A,B | --actions | --run]: prints
// a movie's container header, movie header, tags and dictionary as the engine loaded them,
// its display list frame by frame, its action lists or what its scripts trace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "host/platform/program_version.h"
#include "tools/vexel-dump/dump.h"
#include "tools/vexel-dump/json_writer.h"

namespace {

// The exit statuses listed here are the ones main returns, so the two have to change together;
// status 3 still comes with a full listing of what could be read.
const char kUsage[] =
    "usage: vexel-dump [options] FILE-OR-URL\n"
    "Prints what the player makes of a movie: the container header, the movie header, every\n"
    "tag (index, offset, code, name, length; sprites' own tags indented) and the dictionary.\n"
    "An http, https, ftp or file URL is fetched and loaded as it arrives; - reads standard\n"
    "input, and -- before a name lets it start with a dash.\n"
    "Exit status: 0 done, 1 the movie cannot be read, 2 usage error, 3 the movie is\n"
    "truncated (what could be read is printed first).\n"
    "\n"
    "options:\n"
    "  --json       one JSON object instead of text, with every mode (--run: the traces\n"
    "               as an array)\n"
    "  --chunk N    feed the file to the loader in N-byte pieces (default 1024, as the\n"
    "               projector does); the output does not depend on N\n"
    "  --frames     play the movie on a headless host and print the root movie's display\n"
    "               list after each frame (depth, character id, kind, uid, name, ratio,\n"
    "               clip depth, matrix, colour transform, clip frame, children; with\n"
    "               --json also each clip's variables as text)\n"
    "  --seek A,B,C go to those frames of the root timeline in turn (0-based) and print the\n"
    "               display list after each jump; uids show which instances survived\n"
    "  --max-frames N  with --frames: at most N frames (default: one pass of the timeline);\n"
    "               with --run: at most N frames (default 1000)\n"
    "  --actions    disassemble every action list (frame actions, init actions) with\n"
    "               offsets, opcodes and operands\n"
    "  --builtin    with --actions: disassemble the built-in class script the engine runs\n"
    "               for every new global object (no movie is read)\n"
    "  --compiled   list every function of the action lists in the compiled form the\n"
    "               engine runs (instructions, operands, branch targets)\n"
    "  --run        play the movie headlessly until it stops and print only the strings its\n"
    "               scripts trace, one per line\n"
    "  --help       this text\n"
    "  --version    the program name and version\n";

// The whole text has to be a number: "12k" leaves end at the k and is refused, and empty text is
// refused although strtol would give 0 for it. The value must lie between minimum and 2147483647.
// out is written only on success, so a default stays in place after a bad value.
bool parseInt(const char* text, int32_t& out, long minimum = 1) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < minimum || v > 0x7FFFFFFF) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The closing terminator is treated like a comma, so the last item goes through the same steps as
// the others: "3,0,12" gives 3, 0 and 12. An empty item, as in "1,,2" or after a trailing comma,
// is refused by parseInt. Items before a bad one stay in out, so the list is usable only when the
// result is true.
bool parseFrameList(const char* text, std::vector<int32_t>& out) {
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p != ',' && *p) {
            item += *p;
            continue;
        }
        int32_t v = 0;
        // The minimum is 0 here, not parseInt's default of 1, because frames are counted from 0.
        if (!parseInt(item.c_str(), v, 0)) return false;
        out.push_back(v);
        item.clear();
        if (!*p) return true;
    }
}

// Hands back the status of printUsageError, so main can report a mistake and leave in one return
// statement.
int usageError(const std::string& message) { return vexel::printUsageError("vexel-dump", message); }

// The document of one run; --json gives every mode its own members.
void printJsonDocument(vexel::Player& player, vexel::tools::DumpHost& host,
                       const vexel::tools::DumpOptions& opt, const std::vector<std::string>& traces) {
    // One writer serves the whole document. The printing functions receive it while the outer
    // object is open, so whatever they add becomes members of that object.
    vexel::tools::JsonWriter out(stdout);
    out.beginObject();
    if (opt.run) {
        out.key("traces");
        out.beginArray();
        // The traces were gathered while the movie ran; an array without elements is still written
        // when nothing was traced.
        for (const std::string& line : traces) out.value(line.c_str());
        out.endArray();
    } else if (opt.actions) {
        vexel::tools::printActions(player.level0, opt.compiled, &out);
    } else {
        vexel::tools::printJson(out, player.level0);
        // The display lists follow the header, tag and dictionary members in the same object,
        // while the text output of these modes prints the display lists alone.
        if (opt.frames || !opt.seek.empty()) vexel::tools::printFrames(&out, player, host, opt);
    }
    out.endObject();
    // The newline goes straight to stdout, past the writer, so it has to come after the outermost
    // object is closed.
    std::fputc('\n', stdout);
}

}  // namespace

// Reads the options, settles which single mode applies, loads the movie and then prints. Checks
// that need no movie come first, so a usage error is reported before anything is opened or
// fetched.
int main(int argc, char** argv) {
    vexel::tools::DumpOptions opt;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            vexel::printProgramVersion("vexel-dump", stdout);
            return 0;
        } else if (!std::strcmp(a, "--json")) {
            opt.json = true;
        } else if (!std::strcmp(a, "--chunk")) {
            // The test for a following argument must stand before argv[++i]: the short circuit
            // keeps the index inside argv when --chunk is the last word. --seek and --max-frames
            // rely on the same order.
            if (i + 1 >= argc || !parseInt(argv[++i], opt.chunk))
                return usageError("--chunk needs a number of bytes from 1 to 2147483647");
        } else if (!std::strcmp(a, "--frames")) {
            opt.frames = true;
        } else if (!std::strcmp(a, "--actions")) {
            opt.actions = true;
        } else if (!std::strcmp(a, "--builtin")) {
            opt.builtin = true;
        } else if (!std::strcmp(a, "--compiled")) {
            // --compiled switches on actions as well, so it works alone and later code needs to
            // test only actions to find the mode.
            opt.actions = true;
            opt.compiled = true;
        } else if (!std::strcmp(a, "--run")) {
            opt.run = true;
        } else if (!std::strcmp(a, "--seek")) {
            if (i + 1 >= argc || !parseFrameList(argv[++i], opt.seek))
                return usageError("--seek needs frame numbers from 0 to 2147483647 separated by commas");
        } else if (!std::strcmp(a, "--max-frames")) {
            if (i + 1 >= argc || !parseInt(argv[++i], opt.maxFrames))
                return usageError("--max-frames needs a number from 1 to 2147483647");
        } else if (!std::strcmp(a, "--") && i + 1 < argc && opt.path.empty()) {
            // This branch needs a following name and an empty path. Otherwise "--" drops to the
            // next test and is reported as an unknown option. Only the one name is taken this way;
            // arguments after it are parsed as usual.
            opt.path = argv[++i];  // a movie whose name starts with a dash
        } else if (a[0] == '-' && a[1]) {
            // A lone "-" has nothing after the dash, so it passes this test and becomes the path
            // that stands for standard input.
            return usageError(std::string("unknown option ") + a);
        } else if (opt.path.empty()) {
            opt.path = a;
        } else {
            return usageError("only one movie at a time");
        }
    }
    if (opt.builtin) {
        // The built-in script is handled before the check for a missing path, since this mode
        // needs no movie and a given one is an error. --json may still be combined with it.
        if (!opt.actions || opt.compiled || !opt.path.empty()) return usageError("--builtin goes with --actions alone");
        vexel::tools::printBuiltinScript(opt.json);
        return 0;
    }
    if (opt.path.empty()) return usageError("no movie given");
    // --frames and --seek count as one mode because printFrames serves both. For example, --frames
    // --seek 3 gives 1 and is accepted, while --frames --run gives 2 and is refused.
    const int modes = int(opt.frames || !opt.seek.empty()) + int(opt.actions) + int(opt.run);
    if (modes > 1) return usageError("--frames/--seek, --actions/--compiled and --run cannot be combined");

    std::string reason;
    vexel::tools::DumpHost host;
    // The player is given a pointer to the host, so the host is declared first and is destroyed
    // after the player.
    vexel::Player player(&host);
    bool playing = opt.frames || !opt.seek.empty() || opt.run;
    std::vector<std::string> traces;
    if (opt.run) {
        host.traceSink = stdout;
        // With --json the host gets the vector that printJsonDocument later writes as the traces
        // array.
        if (opt.json) host.collected = &traces;
    }
    // The fourth argument is true only for the modes that inspect the movie without playing it. A
    // failure here ends the program before anything is printed to stdout.
    if (!vexel::tools::loadMovie(player, opt.path, opt.chunk, !playing, reason)) {
        std::fprintf(stderr, "vexel-dump: %s: %s\n", opt.path.c_str(), reason.c_str());
        return 1;
    }
    // The run has to finish before the JSON document is printed, because that document contains
    // the collected traces.
    if (opt.run) vexel::tools::runTraced(player, host, opt.maxFrames);
    if (opt.json) {
        printJsonDocument(player, host, opt, traces);
    } else if (opt.actions) {
        vexel::tools::printActions(player.level0, opt.compiled, nullptr);
    } else if (opt.frames || !opt.seek.empty()) {
        vexel::tools::printFrames(nullptr, player, host, opt);
    } else if (!opt.run) {
        // Reached when no mode was chosen. A plain --run prints nothing at this point, since its
        // output is the traces themselves.
        vexel::tools::printText(player.level0);
    }
    // What could be read has been printed; a short movie still fails the run.
    const std::string truncated = vexel::tools::truncationReason(player.level0);
    if (truncated.empty()) return 0;
    // Flushing first keeps the listing ahead of the message when stdout and stderr lead to the
    // same place.
    std::fflush(stdout);
    std::fprintf(stderr, "vexel-dump: %s: %s\n", opt.path.c_str(), truncated.c_str());
    return 3;
}
