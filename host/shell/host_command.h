// Host commands: movie requests whose URL starts with "MDCommand:" are not loaded but
// executed by the shell. Parsing and checks live here, apart from the window, so they
// can be tested on their own.
#pragma once

#include <string>

namespace vexel::shell {

enum class HostCommand { unknown, quit, fullscreen, allowscale, showmenu, exec, trapallkeys };

// The command of a "MDCommand:..." URL (prefix compared without regard to case);
// false when the URL is an ordinary one.
bool splitCommandUrl(const char* url, std::string& command);

// Commands compare without regard to case; anything else is `unknown`.
HostCommand parseHostCommand(const char* command);

// True for a non-zero number, "true" or "yes" in any case; everything else is false.
bool parseBooleanArgument(const char* argument);

// An "exec" program name: letters, digits, "." and "_" only, so no path can be named.
// Names made only of dots are refused too, since they name folders.
bool isValidProgramName(const char* name);

// The folder next to the executable from which "exec" starts programs.
std::string commandFolder(const std::string& executableDir);

}  // namespace vexel::shell
