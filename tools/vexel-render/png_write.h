// Writing the stage's pixel buffer as an 8-bit RGB PNG or PPM, to a file or to standard
// output.
#pragma once

#include <string>

#include "tools/vexel-render/render_options.h"

namespace vexel {
class PixelBuffer;
}

namespace vexel::tools {

// Converts every pixel through the buffer format's read procedure; pixels that are not
// opaque are shown over white, as the window's own background would show them. "-"
// writes to standard output. False with a reason when the image cannot be written.
bool writeImage(const PixelBuffer& buffer, const std::string& path, ImageFormat format, std::string& reason);

}  // namespace vexel::tools
