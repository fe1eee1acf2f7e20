#include "host/shell/app_shell.h"

#include <QApplication>

#include <cstdio>

#include "core/movie/version.h"
#include "host/shell/command_line.h"
#include "host/shell/file_type_registration.h"
#include "host/shell/player_window.h"
#include "host/shell/projector_file.h"
#include "host/shell/shell_host.h"

namespace vexel::shell {
namespace {

int createProjectorFromCommandLine(const CommandLine& line) {
    std::vector<uint8_t> movie;
    if (!readWholeFile(line.movie, movie) || movie.empty()) {
        std::fprintf(stderr, "vexel: cannot read the movie %s\n", line.movie.c_str());
        return 1;
    }
    const ProjectorStatus status =
        writeProjector(currentExecutablePath(), movie.data(), movie.size(), line.output);
    if (status != ProjectorStatus::ok) {
        std::fprintf(stderr, "vexel: %s\n", projectorStatusText(status));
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
            std::printf("Quorvadyne Vexel Player %s\n", kVersionText);
            *exitCode = 0;
            return true;
        case CommandLine::Mode::createProjector:
            *exitCode = createProjectorFromCommandLine(line);
            return true;
        default:
            return false;
    }
}

}  // namespace

int runShell(int argc, char** argv) {
    int exitCode = 0;
    if (runWithoutWindow(parseCommandLine(argc, argv), &exitCode)) return exitCode;

    QApplication app(argc, argv);  // takes the window-system options out of argv
    const CommandLine line = parseCommandLine(argc, argv);
    if (line.mode == CommandLine::Mode::error) {
        std::fprintf(stderr, "vexel: %s\n%s", line.error.c_str(), usageText());
        return 2;
    }
    const std::string executable = currentExecutablePath();
    std::vector<uint8_t> appended;
    const bool projector = readAppendedMovie(executable, appended);

    PlayerWindow window({projector, executable}, createPlayerBridge);
    window.host().setTraceEnabled(line.trace);
    window.bridge().setSoundLevel(line.mute, line.volume);
    if (!projector) registerFileType(registrationPathsFromEnvironment(), executable, nullptr);
    if (!line.movie.empty()) {
        window.openMovie(QString::fromStdString(line.movie));
    } else if (projector) {
        window.openProjectorMovie(appended);
    }
    window.show();
    return app.exec();
}

}  // namespace vexel::shell
