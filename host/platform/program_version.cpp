/*
 * Formats the shared version and usage-error text; printUsageError does not exit itself but leaves
 * its caller to return the status.
 */
#include "host/platform/program_version.h"

#include "core/movie/version.h"

namespace vexel {

void printProgramVersion(const char* program, std::FILE* out) {
    std::fprintf(out, "%s %s\nQuorvadyne Vexel Player %d (player version %s)\n", program,
                 VEXEL_PROJECT_VERSION, kVersionMajor, kVersionText);
}

int printUsageError(const char* program, const std::string& problem) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program, problem.c_str(), program);
    return 2;
}

}  // namespace vexel
