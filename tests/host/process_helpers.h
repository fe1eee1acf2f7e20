// Scratch folders and child processes for the platform tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Gives tests a self-removing scratch folder and a child FTP server. FtpServer starts a Python
// script through spawnWithOutput, learns its port from the one line the script prints, and stops
// and reaps the child in its destructor. The child runs with this process's environment, taken
// from `environ`.
extern char** environ;

namespace vexel::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempDir {
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexel-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated
        // copy.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        path = mkdtemp(name.data()) ? name.data() : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Starts a program with its standard output on a pipe and its errors discarded.
inline pid_t spawnWithOutput(const std::vector<std::string>& args, int& output) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; only the dup2 copy on descriptor 1
    // survives, as dup2 does not carry the flag over.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    // The parent must drop its own write end, or readLine would never see end of file when the
    // child dies early.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    output = pipeFds[0];
    return pid;
}

inline std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

// An anonymous FTP server on 127.0.0.1 serving one folder, on an ephemeral port.
struct FtpServer {
    explicit FtpServer(const std::string& root) {
        static const char* script =
            "import sys\n"
            "from pyftpdlib.authorizers import DummyAuthorizer\n"
            "from pyftpdlib.handlers import FTPHandler\n"
            "from pyftpdlib.servers import FTPServer\n"
            "import logging\n"
            "logging.disable(logging.CRITICAL)\n"
            "a = DummyAuthorizer()\n"
            "a.add_anonymous(sys.argv[1])\n"
            "FTPHandler.authorizer = a\n"
            "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
            "print(s.socket.getsockname()[1], flush=True)\n"
            "s.serve_forever()\n";
        int output = -1;
        pid = spawnWithOutput({"/usr/bin/python3", "-c", script, root}, output);
        // Blocks until the script prints its port or exits; an exit without output gives an empty
        // line and port 0.
        if (pid > 0) port = std::atoi(readLine(output).c_str());
        if (output >= 0) ::close(output);
    }
    ~FtpServer() {
        // Without this check, kill with pid -1 would signal every process this user may signal.
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    int port = 0;
};

}  // namespace vexel::test
