/*
 * Starts a program through two forks and a pipe. The middle process exits at once and is reaped
 * here, so the program is left to the system and no zombie remains. The pipe closes on exec:
 * reading nothing means no failure was written, reading an error number means chdir or exec
 * failed.
 */
#include "host/platform/process_launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexel {
namespace {

// Runs in the forked child, where only async-signal-safe calls are allowed: a second
// fork detaches the program, and an exec failure is written back through `report`.
[[noreturn]] void runGrandchild(char* const* argv, const char* folder, int report) {
    pid_t pid = fork();
    if (pid != 0) _exit(pid > 0 ? 0 : 1);
    setsid();
    if (folder && chdir(folder) != 0) {
        int error = errno;
        [[maybe_unused]] ssize_t ignored = write(report, &error, sizeof error);
        _exit(127);
    }
    execvp(argv[0], argv);
    int error = errno;
    [[maybe_unused]] ssize_t ignored = write(report, &error, sizeof error);
    _exit(127);
}

}  // namespace

bool launchDetached(const std::vector<std::string>& args, const char* folder) {
    if (args.empty() || args[0].empty()) return false;
    // Built before fork, since allocating in the child is not async-signal-safe.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child == 0) runGrandchild(argv.data(), folder, pipeFds[1]);
    ::close(pipeFds[1]);
    int status = 1;
    if (child > 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t got;
    // Sees the end of the pipe only when every write end is closed, which is why the parent closed
    // its own first.
    while ((got = ::read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(pipeFds[0]);
    // A failed second fork also leaves the pipe empty, so the exit status has to be checked as
    // well.
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool isValidHelperName(const char* name) {
    // 200 bytes keep the semaphore name in isHelperRunning to 221 at most, under the Linux limit
    // of 251.
    if (!name || !*name || name[0] == '.' || std::strlen(name) > 200) return false;
    for (const char* c = name; *c; ++c) {
        bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                  (*c >= '0' && *c <= '9') || *c == '.' || *c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace vexel
