// Starts a helper program from the "mdcommand" folder as a new process, without a shell
// and without arguments, in that folder, and without waiting for it.
#pragma once

#include <string>

namespace vexel::shell {

// `name` must already have passed isValidProgramName. True when the process started.
bool launchCommandProgram(const std::string& executableDir, const std::string& name);

// Starts `program` with `arguments` (argv[0] is the program) detached, in `workingDir`
// when that is not empty. The process is reaped by a background waiter, so it never
// lingers as a zombie.
bool launchDetached(const std::string& program, const std::string* arguments, int argumentCount,
                    const std::string& workingDir);

// Runs `program` (looked up in PATH when it has no slash) with `arguments`, its output
// discarded, and waits for it; the exit status, or -1 when it could not run.
int runAndWait(const std::string& program, const std::string* arguments, int argumentCount);

}  // namespace vexel::shell
