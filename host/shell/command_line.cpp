/*
 * Turns the argument words into a CommandLine and works out paths for the shell. The first word
 * can select help, version, projector writing or registration; otherwise all words are read as a
 * play line. Nothing is printed here: a bad line comes back with mode error and its reason, and
 * argv is left unchanged, so it can be parsed again.
 */
#include "host/shell/command_line.h"

#include <cstdlib>
#include <cstring>

namespace vexel::shell {

// A missing closing quote is tolerated: "a b.vxm" loses both quotes, "a.vxm with only the opening
// one loses that, and a lone quote becomes empty. Text that does not start with a quote is
// returned whole.
std::string stripArgumentQuotes(const std::string& text) {
    if (text.empty() || text.front() != '"') return text;
    if (text.size() >= 2 && text.back() == '"') return text.substr(1, text.size() - 2);
    return text.substr(1);
}

const char* usageText() {
    return "Usage: vexel [--trace] [--mute] [--volume PERCENT] [MOVIE-OR-URL]\n"
           "       vexel --create-projector MOVIE -o OUTPUT\n"
           "       vexel --register-file-type\n"
           "       vexel --help | --version\n"
           "\n"
           "Plays a movie file or URL. Without an argument a projector plays the movie it\n"
           "carries and a plain player starts empty.\n"
           "  --trace                             print what the movie traces, one line each\n"
           "  --mute                              play no sound\n"
           "  --volume PERCENT                    the overall sound volume, 0 to 200 (default 100)\n"
           "  --create-projector MOVIE -o OUTPUT  write a projector that plays MOVIE\n"
           "  --register-file-type                make this copy the desktop's player of\n"
           "                                      .vxm movies (an installed one needs none)\n"
           "  --help                              show this text\n"
           "  --version                           show the version\n";
}

namespace {

CommandLine failure(const std::string& why) {
    CommandLine line;
    line.mode = CommandLine::Mode::error;
    line.error = why;
    return line;
}

CommandLine parseCreateProjector(int argc, const char* const* argv) {
    CommandLine line;
    line.mode = CommandLine::Mode::createProjector;
    for (int i = 2; i < argc; ++i) {
        const bool isOutput = std::strcmp(argv[i], "-o") == 0;
        // Movie and output may come in either order. The word after -o is taken whatever it looks
        // like, while an -o at the end, or one after the output is set, falls through to the
        // error.
        if (isOutput && i + 1 < argc && line.output.empty()) {
            line.output = argv[++i];
        } else if (!isOutput && argv[i][0] != '-' && line.movie.empty()) {
            line.movie = argv[i];
        } else {
            return failure(std::string("unexpected argument: ") + argv[i]);
        }
    }
    if (line.movie.empty() || line.output.empty()) {
        return failure("--create-projector needs a movie and -o OUTPUT");
    }
    return line;
}

}  // namespace

// "--volume" takes a whole percentage from 0 to 200.
bool parseVolume(const char* text, int& out) {
    char* end = nullptr;
    // strtol stops at the first character it cannot use, so "50%" fails on *end. Empty text needs
    // its own test, as it would pass for 0, and a number too big for long is clamped and fails the
    // upper limit.
    const long v = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || v < 0 || v > 200) return false;
    out = int(v);
    return true;
}

// A play line: at most one movie, and the sound and trace options anywhere around it.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    if (argc < 2) return line;
    // These options count only as the first word: "--trace --help" ends as an unknown option.
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        line.mode = CommandLine::Mode::help;
        return line;
    }
    if (first == "--version") {
        line.mode = CommandLine::Mode::version;
        return line;
    }
    if (first == "--create-projector") return parseCreateProjector(argc, argv);
    if (first == "--register-file-type") {
        if (argc > 2) return failure(std::string("--register-file-type takes no argument: ") + argv[2]);
        line.mode = CommandLine::Mode::registerFileType;
        return line;
    }
    bool haveMovie = false;
    bool optionsEnded = false;  // after "--" a name that starts with a dash is a movie
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--trace") {
            line.trace = true;
        } else if (!optionsEnded && argument == "--mute") {
            line.mute = true;
        } else if (!optionsEnded && argument == "--volume") {
            if (i + 1 >= argc || !parseVolume(argv[i + 1], line.volume)) return failure("--volume needs a percentage from 0 to 200");
            ++i;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
            // Only two dashes make an unknown option; a word such as -x.vxm goes on to be the
            // movie.
            return failure("unknown option: " + argument);
        } else if (haveMovie) {
            return failure("only one movie can be given");
        } else {
            line.movie = stripArgumentQuotes(argument);
            // Kept apart from movie.empty(), so that an empty word also counts as the one movie.
            haveMovie = true;
        }
    }
    return line;
}

}  // namespace vexel::shell

#include <unistd.h>

namespace vexel::shell {

std::string currentExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length it returned sets the string's end.
    return std::string(buffer, size_t(n));
}

// A bare name gives ".", "/a.vxm" gives "/", and "/opt/x/a.vxm" gives "/opt/x".
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace vexel::shell
