// Runs arbitrary action bytes through the interpreter (first byte picks the movie version),
// with a clock that runs out quickly so endless loops reach the abort path, then checks
// that the disassembler reads the same bytes without faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/host/host_services.h"
#include "core/script/action_interpreter.h"
#include "core/script/disassembler.h"

namespace {

class FuzzHost : public vexel::HostServices {
public:
    uint32_t milliseconds() override { return now += 4000; }
    bool askAbortSlowScript() override { return true; }
    uint32_t now = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    int version = 4 + data[0] % 4;
    std::vector<uint8_t> actions(data + 1, data + size);
    FuzzHost host;
    vexel::ActionInterpreter engine(&host);
    engine.scriptTimeout = 1000;
    engine.runActions(nullptr, actions.data(), int32_t(actions.size()), version);
    engine.runActions(nullptr, actions.data(), int32_t(actions.size()), version);
    engine.collectGarbage();
    (void)vexel::disassembleActions(actions.data(), int32_t(actions.size()));
    return 0;
}
