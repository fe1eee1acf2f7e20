/*
 * Runs the program from its command line to Qt's event loop. The words are parsed once before Qt
 * starts, so that help, registration, projector writing and errors can finish without a display,
 * and again after QApplication has removed its own options. Only a play line gets as far as a
 * window, which then opens the named movie, or else the one appended to the executable. The
 * helpers print their own messages and return the exit code.
 */
#include "host/shell/app_shell.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/platform/program_version.h"
#include "host/shell/command_line.h"
#include "host/shell/file_type_registration.h"
#include "host/shell/load_failure.h"
#include "host/shell/player_window.h"
#include "host/shell/projector_file.h"
#include "host/shell/shell_host.h"

namespace vexel::shell {
namespace {

// Refuses a projector with exit code 1 and leaves an installed copy alone with 0, both before
// registration is tried. Once the entry is written, a kept default or a failed database update is
// only mentioned and the result stays 0.
int registerFromCommandLine(const std::string& executable) {
    if (readProjectorTrailer(executable).present) {
        std::fputs("vexel: a projector plays its own movie and registers no file type\n", stderr);
        return 1;
    }
    if (isInstalledCopy(executable)) {
        std::printf("vexel: %s is installed; its desktop entry already opens .vxm movies\n",
                    executable.c_str());
        return 0;
    }
    const RegistrationPaths paths = registrationPathsFromEnvironment();
    RegistrationResult result;
    if (!registerFileType(paths, executable, &result)) {
        std::fprintf(stderr, "vexel: cannot write the desktop entry under %s/applications\n",
                     paths.dataHome.empty() ? "(no HOME or XDG_DATA_HOME)" : paths.dataHome.c_str());
        return 1;
    }
    std::printf("vexel: %s now opens .vxm movies (desktop entry %s/applications/%s)\n",
                executable.c_str(), paths.dataHome.c_str(), kDesktopEntryName);
    if (!result.defaultSet) std::puts("vexel: the default player chosen for .vxm movies was kept");
    if (!result.databasesUpdated) {
        std::fputs("vexel: update-desktop-database or update-mime-database failed; the desktop "
                   "may see the type after its next login\n", stderr);
    }
    return 0;
}

int createProjectorFromCommandLine(const CommandLine& line) {
    std::vector<uint8_t> movie;
    if (!readWholeFile(line.movie, movie) || movie.empty()) {
        std::fprintf(stderr, "vexel: %s: %s\n", line.movie.c_str(), openFailureReason(line.movie).c_str());
        return 1;
    }
    const std::string problem = movieBytesProblem(movie.data(), movie.size(), movie.size());
    if (!problem.empty()) {
        std::fprintf(stderr, "vexel: %s: %s\n", line.movie.c_str(), problem.c_str());
        return 1;
    }
    const ProjectorStatus status =
        writeProjector(currentExecutablePath(), movie.data(), movie.size(), line.output);
    if (status != ProjectorStatus::ok) {
        // errno still has to be the one left by writeProjector; a library call added between the
        // two could replace the reason shown.
        std::fprintf(stderr, "vexel: %s\n", projectorFailureText(status, line.output, errno).c_str());
        return 1;
    }
    return 0;
}

// Options that need no window are handled before the window system is touched.
bool runWithoutWindow(const CommandLine& line, int* exitCode) {
    switch (line.mode) {
        case CommandLine::Mode::help:
            std::fputs(usageText(), stdout);
            *exitCode = 0;
            return true;
        case CommandLine::Mode::version:
            printProgramVersion("vexel", stdout);
            *exitCode = 0;
            return true;
        case CommandLine::Mode::registerFileType:
            *exitCode = registerFromCommandLine(currentExecutablePath());
            return true;
        case CommandLine::Mode::error:
            *exitCode = printUsageError("vexel", line.error);
            return true;
        case CommandLine::Mode::createProjector:
            *exitCode = createProjectorFromCommandLine(line);
            return true;
        // Only play arrives here, and exitCode is left as it was. A mode added to the enum without
        // a case would go on to open a window.
        default:
            return false;
    }
}

constexpr char kNoDisplayText[] =
    "vexel: needs a display (DISPLAY or WAYLAND_DISPLAY); without one, render frames with "
    "vexel-render MOVIE -o OUT.png\n";

// An empty variable counts as unset. QT_QPA_PLATFORM alone is enough, since it can name a Qt
// platform that needs no display, such as offscreen.
bool displayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

// A display that is named but cannot be reached ends in Qt's fatal message; the user
// gets the program's one line instead of the platform plugin's chatter and a core dump.
void reportMissingDisplay(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) return;
    std::fputs(kNoDisplayText, stderr);
    // Qt aborts when a handler returns from a fatal message, so the process ends here, skipping
    // static destructors while QApplication is half built.
    std::_Exit(1);
}

// Qt's own options start with one dash (-platform, -display).
bool mentionsQtOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '-' && argv[i][1] != '\0') return true;
    }
    return false;
}

}  // namespace

// The window system's own options (-platform, -display...) reach Qt untouched; every
// other word goes through the program's parser first, so a bad line never needs a display.
int runShell(int argc, char** argv) {
    int exitCode = 0;
    const CommandLine early = parseCommandLine(argc, argv);
    // A failed parse is held back when a Qt option may be the cause. In "vexel -platform offscreen
    // a.vxm" the parser takes -platform as the movie and rejects offscreen as a second one; after
    // Qt removes both words, only a.vxm is left.
    if (early.mode != CommandLine::Mode::error || !mentionsQtOption(argc, argv)) {
        if (runWithoutWindow(early, &exitCode)) return exitCode;
    }
    if (!displayAvailable()) {
        std::fputs(kNoDisplayText, stderr);
        return 1;
    }
    QCoreApplication::setApplicationName(kDesktopAppName);  // the window's class
    QGuiApplication::setDesktopFileName(kDesktopAppName);
    // The handler covers only the constructor, where an unreachable display shows up; later Qt
    // messages go to the previous one.
    const QtMessageHandler previous = qInstallMessageHandler(reportMissingDisplay);
    QApplication app(argc, argv);  // takes the window-system options out of argv
    qInstallMessageHandler(previous);
    const CommandLine line = parseCommandLine(argc, argv);
    if (runWithoutWindow(line, &exitCode)) return exitCode;
    const std::string executable = currentExecutablePath();
    std::vector<uint8_t> appended;
    const bool projector = readAppendedMovie(executable, appended);

    PlayerWindow window({projector, executable, settingsPathFromEnvironment()}, createPlayerBridge);
    window.host().setTraceEnabled(line.trace);
    window.bridge().setSoundLevel(line.mute, line.volume);
    // A movie named on the command line wins over the appended one; with neither, the window opens
    // without a movie.
    if (!line.movie.empty()) {
        window.openMovie(QString::fromStdString(line.movie));
    } else if (projector) {
        window.openProjectorMovie(appended);
    }
    window.show();
    return app.exec();
}

}  // namespace vexel::shell
