// The program's command line: one optional movie path or URL, or one of the options.
#pragma once

#include <string>

namespace vexel::shell {

struct CommandLine {
    enum class Mode { play, help, version, createProjector, registerFileType, error };
    Mode mode = Mode::play;
    std::string movie;   // path or URL; empty when none was given
    std::string output;  // the projector to write with --create-projector
    std::string error;   // what was wrong, for Mode::error
    bool trace = false;  // print the movie's traces to standard output
    bool mute = false;   // play no sound
    int volume = 100;    // the player's overall sound volume in percent (0..200)
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// Removes the quotes a launcher may have left around a single argument.
std::string stripArgumentQuotes(const std::string& text);

const char* usageText();

}  // namespace vexel::shell

namespace vexel::shell {

// The running program's own file, or "" when it cannot be found.
std::string currentExecutablePath();
// The folder part of a path, without the final slash.
std::string directoryOf(const std::string& path);

}  // namespace vexel::shell
