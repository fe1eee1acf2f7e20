// The lines every program of the project prints for --version and for a usage error.
#pragma once

#include <cstdio>
#include <string>

namespace vexel {

// "NAME VERSION" and, on a second line, the player the program carries and its version.
void printProgramVersion(const char* program, std::FILE* out);

// One line on stderr naming the problem and pointing to --help; returns the usage exit
// status, 2.
int printUsageError(const char* program, const std::string& problem);

}  // namespace vexel
