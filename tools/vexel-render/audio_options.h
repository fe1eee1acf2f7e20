// The capture options of vexel-render: --audio OUT.wav, --audio-tail MS, --audio-format F and
// --frame-log FILE.
#pragma once

#include <cstdint>
#include <string>

namespace vexel::tools {

struct AudioOptions {
    std::string wavPath;  // empty: no capture
    std::string frameLog;
    int32_t tailMs = 1000;
    uint8_t bestFormat = 0xF;
    bool tailGiven = false;
    bool formatGiven = false;
};

// Whether `name` is a capture option (each takes a value).
bool isAudioOption(const std::string& name);
// Takes the value of a capture option; false with a reason when it is bad.
bool takeAudioOption(const std::string& name, const char* value, AudioOptions& out, std::string& reason);
// The capture options that only make sense with --audio; false with a reason.
bool checkAudioOptions(const AudioOptions& options, std::string& reason);

extern const char kAudioUsage[];

}  // namespace vexel::tools
