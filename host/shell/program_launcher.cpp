/*
 * Starts other programs with posix_spawn, handing each argument to the child as it stands, with no
 * shell to split or expand it. launchCommandProgram turns a checked name into a path and passes it
 * to launchDetached, which returns as soon as the child runs. runAndWait blocks until its child
 * ends and reports the exit status. Both spawning functions build their argument list with
 * argumentVector and give the child this process's environment.
 */
#include "host/shell/program_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "host/shell/host_command.h"

extern char** environ;

namespace vexel::shell {

namespace {

// The pointers borrow the strings' own storage, so `program` and `arguments` must outlive the
// spawn call. A null entry ends the list, as posix_spawn requires. With a count of 0 `arguments`
// is not read and may be null.
std::vector<char*> argumentVector(const std::string& program, const std::string* arguments, int count) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (int i = 0; i < count; ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool launchDetached(const std::string& program, const std::string* arguments, int argumentCount,
                    const std::string& workingDir) {
    std::vector<char*> argv = argumentVector(program, arguments, argumentCount);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (!workingDir.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // An ended child stays a zombie until someone waits for it. The thread copies the pid because
    // this function returns before the child ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

int runAndWait(const std::string& program, const std::string* arguments, int argumentCount) {
    std::vector<char*> argv = argumentVector(program, arguments, argumentCount);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // `status` has a meaning only after waitpid returned this pid, hence the order of the tests. A
    // child killed by a signal has no exit status and also gives -1.
    if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool launchCommandProgram(const std::string& executableDir, const std::string& name) {
    if (!isValidProgramName(name.c_str())) return false;
    const std::string folder = commandFolder(executableDir);
    return launchDetached(folder + "/" + name, nullptr, 0, folder);
}

}  // namespace vexel::shell
