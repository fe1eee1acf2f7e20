// Running the project's own programs from tests: the command's exit code and what it wrote
// to stdout and stderr.
#pragma once

#include <string>

namespace vexel::testing {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `<build>/<program> <args>` through the shell (the arguments are the test's own).
ToolRun runTool(const std::string& program, const std::string& args);
// Runs any shell command line (the test's own) the same way.
ToolRun runCommand(const std::string& command);
// Quotes a word for the shell.
std::string shellQuote(const std::string& word);
std::string readWholeFile(const std::string& path);

}  // namespace vexel::testing
