/*
 * Commands run synchronously through the shell with their output sent to temporary files, which
 * are read back into the ToolRun and then deleted.
 */
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vexel::testing {

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string shellQuote(const std::string& word) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the word, adds an
    // escaped quote and reopens: a'b becomes 'a'\''b'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolRun runTool(const std::string& program, const std::string& args) {
    return runCommand(std::string(VEXEL_BINARY_DIR) + "/" + program + " " + args);
}

ToolRun runCommand(const std::string& command) {
    static std::atomic<int> counter{0};
    std::string base = ::testing::TempDir() + "tool_" + std::to_string(getpid()) + "_" +
                       std::to_string(counter++);
    // The braces make the redirections cover the whole command line, not just its last command.
    std::string cmd = "{ " + command + "\n} >" + base + ".out 2>" + base + ".err";
    ToolRun r;
    int status = std::system(cmd.c_str());
    // A shell ended by a signal has no exit code and reports -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readWholeFile(base + ".out");
    r.err = readWholeFile(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

}  // namespace vexel::testing
