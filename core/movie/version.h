#pragma once

namespace vexel {

// The player's own version, shown by --version and sent in request headers.
extern const char* const kVersionText;
constexpr int kVersionMajor = 7;

}  // namespace vexel
