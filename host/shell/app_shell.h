// Process start: the command line, the appended movie of a projector, the window, the
// file-type registration and the message loop.
#pragma once

namespace vexel::shell {

// The program's whole run; returns the exit code.
int runShell(int argc, char** argv);

}  // namespace vexel::shell
