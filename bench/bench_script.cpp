// Interpreter throughput on small script kernels assembled with the movie writer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/script/action_interpreter.h"
#include "tools/moviewriter/actions.h"

namespace {

// Each kernel defines a function in register form (this, arguments and super suppressed)
// or with named locals, then calls it once.
const char* const kFib =
    "defineFunction2 \"fib\" 2 0x002A r1:\"n\" Lf\n"
    "push r:1, 2\ntypedLess\nbranchIfTrue Ls\n"
    "push r:1, 1\nsubtract\npush 1, \"fib\"\ncallFunction\n"
    "push r:1, 2\nsubtract\npush 1, \"fib\"\ncallFunction\ntypedAdd\nreturn\n"
    "Ls:\npush r:1\nreturn\nLf:\npush 27, 1, \"fib\"\ncallFunction\npop\n";

const char* const kRegisterLoop =
    "defineFunction2 \"loop\" 2 0x002A Lf\npush 0\nstoreRegister 1\npop\n"
    "Lt:\npush r:1, 3000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
    "push r:1\nincrement\nstoreRegister 1\npop\njump Lt\nLd:\nLf:\n"
    "push 0, \"loop\"\ncallFunction\npop\n";

const char* const kLocalLoop =
    "defineFunction \"loop\" Lf\npush \"i\", 0\ndefineLocal\n"
    "Lt:\npush \"i\"\ngetVariable\npush 3000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
    "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\njump Lt\nLd:\nLf:\n"
    "push 0, \"loop\"\ncallFunction\npop\n";

const char* const kProperties =
    "defineFunction2 \"props\" 3 0x002A Lf\npush 0\ninitObject\nstoreRegister 1\npop\n"
    "push r:1, \"x\", 0\nsetMember\npush 0\nstoreRegister 2\npop\n"
    "Lt:\npush r:2, 1000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
    "push r:1, \"x\", r:1, \"x\"\ngetMember\nincrement\nsetMember\n"
    "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\nLd:\nLf:\n"
    "push 0, \"props\"\ncallFunction\npop\n";

const char* const kStringBuild =
    "defineFunction2 \"build\" 3 0x002A Lf\npush \"\"\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\n"
    "Lt:\npush r:2, 20000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
    "push r:1, \"piece\"\ntypedAdd\nstoreRegister 1\npop\n"
    "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\nLd:\nLf:\n"
    "push 0, \"build\"\ncallFunction\npop\n";

const char* const kCalls =
    "defineFunction2 \"add\" 3 0x002A r1:\"a\" r2:\"b\" La\npush r:1, r:2\nadd\nreturn\nLa:\n"
    "defineFunction2 \"calls\" 2 0x002A Lf\npush 0\nstoreRegister 1\npop\n"
    "Lt:\npush r:1, 1000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
    "push 2, r:1, 2, \"add\"\ncallFunction\npop\n"
    "push r:1\nincrement\nstoreRegister 1\npop\njump Lt\nLd:\nLf:\n"
    "push 0, \"calls\"\ncallFunction\npop\n";

void runKernel(benchmark::State& state, const char* text) {
    std::vector<uint8_t> bytes = vexel::writer::actionBytes(text);
    if (bytes.empty()) {
        state.SkipWithError("kernel does not assemble");
        return;
    }
    for (auto _ : state) {
        vexel::ActionInterpreter engine;
        engine.runActions(nullptr, bytes.data(), int32_t(bytes.size()), 7);
        benchmark::DoNotOptimize(engine.stackSize());
    }
}

void BM_Fib27(benchmark::State& s) { runKernel(s, kFib); }
void BM_Loop3MRegister(benchmark::State& s) { runKernel(s, kRegisterLoop); }
void BM_Loop3MLocal(benchmark::State& s) { runKernel(s, kLocalLoop); }
void BM_Properties2M(benchmark::State& s) { runKernel(s, kProperties); }
void BM_String20000Pieces(benchmark::State& s) { runKernel(s, kStringBuild); }
void BM_Calls1M(benchmark::State& s) { runKernel(s, kCalls); }

BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop3MRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop3MLocal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Properties2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_String20000Pieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calls1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
