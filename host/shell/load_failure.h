// Why a movie could not be opened, told in the user's terms: missing, a folder, not
// readable, not a movie, or cut short before its first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexel::shell {

// What is wrong with a movie whose first `count` bytes are `header` (at least 8 when the
// file has them) and whose file holds `size` bytes; "" for a sound movie file.
std::string movieBytesProblem(const uint8_t* header, size_t count, uint64_t size);

// The reason for a local path or file URL; a generic one for network URLs, whose reason
// comes from the transfer itself.
std::string openFailureReason(const std::string& location);

}  // namespace vexel::shell
