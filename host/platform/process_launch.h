// Starting programs without a shell: the arguments reach the program exactly as given.
#pragma once

#include <string>
#include <vector>

namespace vexel {

// Starts argv[0] (searched on PATH when it has no slash) as a detached process, optionally
// in `folder`. True when the program was started; its exit is never waited for.
bool launchDetached(const std::vector<std::string>& argv, const char* folder = nullptr);

// Whether a helper name is safe to use in a lock name and a path: letters, digits, "."
// and "_", not starting with ".".
bool isValidHelperName(const char* name);

}  // namespace vexel
