// vexel-render's command line: the movie, the output, which frames, the quality, the
// window size and pixel format, and how often to repeat the render for timing.
#pragma once

#include <cstdint>
#include <string>

#include "tools/vexel-render/audio_options.h"

namespace vexel::tools {

enum class ImageFormat { png, ppm };

struct RenderOptions {
    std::string source;
    std::string output;  // "-" writes the image to standard output
    ImageFormat imageFormat = ImageFormat::png;  // taken from the output's name
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    bool frameRange = false;
    // Whether --frame or --frames was given.
    bool frameGiven = false;
    // 0 low, 1 medium, 2 high; best is high with the BEST flag.
    int quality = 2;
    bool best = false;
    int32_t width = 0;  // 0: the movie's own size
    int32_t height = 0;
    int format = 7;
    // The view word (scale mode and alignment bits) and a zoom factor (0: no zoom).
    uint32_t viewFlags = 0;
    double zoom = 0;
    int32_t repeat = 0;
    bool trace = false;
    bool help = false;
    bool version = false;
    AudioOptions audio;
};

// Fills `out` from argv; false with a one-line reason on a bad command line.
bool parseRenderOptions(int argc, char** argv, RenderOptions& out, std::string& reason);

// An output pattern holds exactly one decimal conversion ("%d", "%4d" or "%04d"; "%%" is a
// literal percent sign); anything else is refused so the name never reaches a formatter.
bool validFramePattern(const std::string& pattern);
// The pattern with the conversion replaced by the frame number.
std::string framePath(const std::string& pattern, int32_t frame);

extern const char kRenderUsage[];

}  // namespace vexel::tools
