// Runs arbitrary bytes as the body of a function, called three times, once with function
// bodies compiled and once from the bytes alone, and requires the same trace from both. The
// first byte picks the movie version and the form of the function. A run stopped by the time
// limit (which the two paths reach at different points) must trace a prefix of the other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/host/host_services.h"
#include "core/script/action_interpreter.h"

namespace {

class FuzzHost : public vexel::HostServices {
public:
    // A clock that stands still for scripts and races for the time limit, so that nothing a
    // script can read depends on how often the limit is checked.
    uint32_t milliseconds() override { return 1000; }
    uint32_t scriptClock() override { return now += 2000; }
    bool askAbortSlowScript() override { return true; }
    void trace(const char* text) override { traces.emplace_back(text); }
    uint32_t now = 0;
    std::vector<std::string> traces;
};

void put16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// A list that defines "f" around the body and traces what three calls return.
std::vector<uint8_t> program(uint8_t mode, const uint8_t* body, size_t size) {
    std::vector<uint8_t> def;
    def.insert(def.end(), {'f', 0});
    put16(def, 2);
    if (mode & 1) {
        def.push_back(4);              // registers
        put16(def, 0x0002 | 0x0008);   // this and arguments suppressed
        def.insert(def.end(), {1, 'a', 0, 0, 'b', 0});
    } else {
        def.insert(def.end(), {'a', 0, 'b', 0});
    }
    put16(def, size);
    std::vector<uint8_t> out{uint8_t(mode & 1 ? 0x8E : 0x9B)};
    put16(out, def.size());
    out.insert(out.end(), def.begin(), def.end());
    out.insert(out.end(), body, body + size);
    const uint8_t call[] = {0x96, 0x10, 0x00, 0x00, 'x', 0x00, 0x07, 0x05, 0, 0, 0, 0x07, 0x02, 0, 0, 0,
                            0x00, 'f', 0x00, 0x3D, 0x26};
    for (int i = 0; i < 3; ++i) out.insert(out.end(), call, call + sizeof call);
    return out;
}

struct Run {
    std::vector<std::string> traces;
    bool aborted = false;
};

Run run(const std::vector<uint8_t>& actions, int version, bool compile) {
    FuzzHost host;
    vexel::ActionInterpreter engine(&host);
    engine.compileFunctions = compile;
    engine.scriptTimeout = 1000;
    engine.runActions(nullptr, actions.data(), int32_t(actions.size()), version);
    engine.collectGarbage();
    return {host.traces, engine.aborted()};
}

bool isPrefix(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() > b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    int version = 5 + data[0] % 3;
    std::vector<uint8_t> actions = program(uint8_t(data[0] >> 2), data + 1, size - 1);
    Run bytes = run(actions, version, false);
    Run compiled = run(actions, version, true);
    bool same = bytes.traces == compiled.traces && bytes.aborted == compiled.aborted;
    bool cut = (bytes.aborted || compiled.aborted) &&
               (isPrefix(bytes.traces, compiled.traces) || isPrefix(compiled.traces, bytes.traces));
    if (!same && !cut) std::abort();
    return 0;
}
