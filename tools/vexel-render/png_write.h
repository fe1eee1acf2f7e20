// Writing the stage's pixel buffer as an 8-bit RGB PNG.
#pragma once

#include <string>

namespace vexel {
class PixelBuffer;
}

namespace vexel::tools {

// Converts every pixel through the buffer format's read procedure; pixels that are not
// opaque are shown over white, as the window's own background would show them. False
// with a reason when the file cannot be written.
bool writePng(const PixelBuffer& buffer, const std::string& path, std::string& reason);

}  // namespace vexel::tools
