// Interpreter throughput on script kernels (plain loops, calls, strings and the built-in
// classes' sort, split, join, indexOf and Math): as action bytecode assembled with the movie
// writer, as JavaScript for Duktape (in-process) and for node with and without its JIT (child
// processes that time the kernel themselves). Every run checks the kernel's result.
#include <benchmark/benchmark.h>
#include <duktape.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/script/action_interpreter.h"
#include "core/script/script_object.h"
#include "tools/moviewriter/actions.h"

namespace {

// A kernel is one computation written twice, as actions and as JavaScript, with the number both
// must produce. registerAll turns each table row into four benchmarks, one per engine setup, and
// the runner functions execute the text and compare the outcome with the expected number. A
// mismatch stops that benchmark with an error instead of giving a time. The two in-process runners
// create a new engine in each iteration, so its setup and teardown are timed; the node runner
// starts a child process and reports the time the child measured.
struct Kernel {
    // Becomes the part after the slash in the benchmark names, as in "Actions/Fib27".
    const char* name;
    const char* actions;  // stores its result in the variable "result"
    // nodeProgram puts this text between backticks, so it must not contain a backtick, a backslash
    // or a dollar sign followed by a brace.
    const char* script;   // JavaScript whose completion value is the result
    // Compared with ==, so it has to be exact as a double. It can be worked out by hand:
    // SplitJoin1MB doubles 10 characters 17 times to 1310720 and splits them into 131073 pieces,
    // the last one empty. Joining gives 1310720 characters again, and the sum is 1441793.
    // IndexOf20K finds the text at 1280 in each of 20000 calls, which makes 25600000.
    double expected;
};

// Kernels define their function in register form (this, arguments and super suppressed)
// or with named locals, as a compiler does, with names in a constant pool.
const Kernel kKernels[] = {
    {"Fib27",
     "constantPool \"fib\" \"result\"\n"
     "defineFunction2 \"fib\" 2 0x002A r1:\"n\" Lf\n"
     "push r:1, 2\ntypedLess\nbranchIfTrue Ls\n"
     "push r:1, 1\nsubtract\npush 1, c:0\ncallFunction\n"
     "push r:1, 2\nsubtract\npush 1, c:0\ncallFunction\ntypedAdd\nreturn\n"
     "Ls:\npush r:1\nreturn\nLf:\n"
     "push c:1, 27, 1, c:0\ncallFunction\nsetVariable\n",
     "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\nfib(27);",
     196418},
    {"SumLoop3MRegister",
     "constantPool \"loop\" \"result\"\n"
     "defineFunction2 \"loop\" 3 0x002A Lf\n"
     "push 0\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\n"
     "Lt:\npush r:2, 3000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, r:2, 2\nmultiply\ntypedAdd\nstoreRegister 1\npop\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function loop() { var s = 0; for (var i = 0; i < 3000000; i++) s += i * 2; return s; }\n"
     "loop();",
     8999997000000.0},
    {"SumLoop3MLocal",
     "constantPool \"loop\" \"result\" \"s\" \"i\"\n"
     "defineFunction \"loop\" Lf\n"
     "push c:2, 0\ndefineLocal\npush c:3, 0\ndefineLocal\n"
     "Lt:\npush c:3\ngetVariable\npush 3000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push c:2, c:2\ngetVariable\npush c:3\ngetVariable\npush 2\nmultiply\ntypedAdd\nsetVariable\n"
     "push c:3, c:3\ngetVariable\nincrement\nsetVariable\njump Lt\n"
     "Ld:\npush c:2\ngetVariable\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function loop() { var s = 0; var i = 0;\n"
     "  while (i < 3000000) { s = s + i * 2; i = i + 1; } return s; }\nloop();",
     8999997000000.0},
    {"Properties2M",
     "constantPool \"props\" \"result\" \"x\"\n"
     "defineFunction2 \"props\" 3 0x002A Lf\n"
     "push 0\ninitObject\nstoreRegister 1\npop\npush r:1, c:2, 0\nsetMember\n"
     "push 0\nstoreRegister 2\npop\n"
     "Lt:\npush r:2, 2000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, c:2, r:1, c:2\ngetMember\npush 1\ntypedAdd\nsetMember\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1, c:2\ngetMember\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function props() { var o = {}; o.x = 0;\n"
     "  for (var i = 0; i < 2000000; i++) o.x = o.x + 1; return o.x; }\nprops();",
     2000000},
    {"String20000Pieces",
     "constantPool \"build\" \"result\" \"piece\" \"length\"\n"
     "defineFunction2 \"build\" 3 0x002A Lf\n"
     "push \"\"\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\n"
     "Lt:\npush r:2, 20000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, c:2\ntypedAdd\nstoreRegister 1\npop\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1, c:3\ngetMember\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function build() { var s = '';\n"
     "  for (var i = 0; i < 20000; i++) s += 'piece'; return s.length; }\nbuild();",
     100000},
    {"Calls1M",
     "constantPool \"add\" \"calls\" \"result\"\n"
     "defineFunction2 \"add\" 3 0x002A r1:\"a\" r2:\"b\" La\npush r:1, r:2\ntypedAdd\nreturn\nLa:\n"
     "defineFunction2 \"calls\" 3 0x002A Lf\npush 0\nstoreRegister 1\npop\n"
     "push 0\nstoreRegister 2\npop\n"
     "Lt:\npush r:2, 1000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, 2, r:2, 2, c:0\ncallFunction\ntypedAdd\nstoreRegister 1\npop\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1\nreturn\nLf:\n"
     "push c:2, 0, c:1\ncallFunction\nsetVariable\n",
     "function add(a, b) { return a + b; }\n"
     "function calls() { var s = 0; for (var i = 0; i < 1000000; i++) s += add(i, 2); return s; }\n"
     "calls();",
     500001500000.0},
    {"SortComparator100K",
     "constantPool \"sortk\" \"result\" \"sort\"\n"
     "defineFunction2 \"sortk\" 4 0x002A Lf\n"
     "push 0\ninitArray\nstoreRegister 1\npop\npush 1\nstoreRegister 2\npop\npush 0\nstoreRegister 3\npop\n"
     "Lt:\npush r:3, 100000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:2, 16807\nmultiply\npush 2147483647\nmodulo\nstoreRegister 2\npop\n"
     "push r:1, r:3, r:2\nsetMember\n"
     "push r:3\nincrement\nstoreRegister 3\npop\njump Lt\n"
     "Ld:\ndefineFunction2 \"\" 3 0x002A r1:\"a\" r2:\"b\" Lc\npush r:1, r:2\nsubtract\nreturn\nLc:\n"
     "push 1, r:1, c:2\ncallMethod\npop\n"
     "push r:1, 0\ngetMember\npush r:1, 99999\ngetMember\ntypedAdd\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function sortk() { var a = []; var x = 1;\n"
     "  for (var i = 0; i < 100000; i++) { x = (x * 16807) % 2147483647; a[i] = x; }\n"
     "  a.sort(function (a, b) { return a - b; }); return a[0] + a[99999]; }\nsortk();",
     2147491914.0},
    {"SplitJoin1MB",
     "constantPool \"sj\" \"result\" \"split\" \"join\" \"length\" \",\" \";\"\n"
     "defineFunction2 \"sj\" 4 0x002A Lf\n"
     "push \"abcdefghi,\"\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\n"
     "Lt:\npush r:2, 17\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, r:1\ntypedAdd\nstoreRegister 1\npop\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush c:5, 1, r:1, c:2\ncallMethod\nstoreRegister 3\npop\n"
     "push c:6, 1, r:3, c:3\ncallMethod\npush c:4\ngetMember\n"
     "push r:3, c:4\ngetMember\ntypedAdd\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function sj() { var s = 'abcdefghi,'; for (var i = 0; i < 17; i++) s = s + s;\n"
     "  var p = s.split(','); return p.join(';').length + p.length; }\nsj();",
     1441793},
    {"IndexOf20K",
     "constantPool \"io\" \"result\" \"indexOf\" \"xyz\"\n"
     "defineFunction2 \"io\" 5 0x002A Lf\n"
     "push \"abcdefghij\"\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\n"
     "Lt:\npush r:2, 7\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, r:1\ntypedAdd\nstoreRegister 1\npop\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1, c:3\ntypedAdd\nstoreRegister 1\npop\n"
     "push 0\nstoreRegister 3\npop\npush 0\nstoreRegister 4\npop\n"
     "Lu:\npush r:4, 20000\ntypedLess\nlogicalNot\nbranchIfTrue Le\n"
     "push r:3, r:4, 100\nmodulo\npush c:3, 2, r:1, c:2\ncallMethod\ntypedAdd\nstoreRegister 3\npop\n"
     "push r:4\nincrement\nstoreRegister 4\npop\njump Lu\n"
     "Le:\npush r:3\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function io() { var s = 'abcdefghij'; for (var i = 0; i < 7; i++) s = s + s; s = s + 'xyz';\n"
     "  var n = 0; for (var j = 0; j < 20000; j++) n += s.indexOf('xyz', j % 100); return n; }\nio();",
     25600000},
    {"MathLoop1M",
     "constantPool \"m\" \"result\" \"Math\" \"floor\" \"sqrt\"\n"
     "defineFunction2 \"m\" 4 0x002A Lf\n"
     "push 0\nstoreRegister 1\npop\npush 0\nstoreRegister 2\npop\n"
     "push c:2\ngetVariable\nstoreRegister 3\npop\n"
     "Lt:\npush r:2, 1000000\ntypedLess\nlogicalNot\nbranchIfTrue Ld\n"
     "push r:1, r:2, 1, r:3, c:4\ncallMethod\npush 1, r:3, c:3\ncallMethod\n"
     "typedAdd\nstoreRegister 1\npop\n"
     "push r:2\nincrement\nstoreRegister 2\npop\njump Lt\n"
     "Ld:\npush r:1\nreturn\nLf:\n"
     "push c:1, 0, c:0\ncallFunction\nsetVariable\n",
     "function m() { var s = 0;\n"
     "  for (var i = 0; i < 1000000; i++) s += Math.floor(Math.sqrt(i)); return s; }\nm();",
     666166500},
};

// Looks the variable up on the global object, so a kernel has to store its result at the top level
// and not inside its function.
double resultOf(vexel::ActionInterpreter& engine) {
    vexel::AtomRef name(engine.names().intern("result"));
    vexel::ScriptValue v;
    engine.global()->getMember(name.get(), v);
    // NaN is unequal to every number, so a result that is missing or not a number fails the
    // comparison in runActions without a check of its own.
    return v.isNumber() ? v.asNumber() : NAN;
}

// The text is assembled once before the loop, so the time covers running the bytes and not
// assembling them. The Duktape runner differs here: it compiles its source in each iteration.
void runActions(benchmark::State& state, const Kernel& k) {
    std::vector<uint8_t> bytes = vexel::writer::actionBytes(k.actions);
    // An empty result is taken as a failure to assemble and is reported before any iteration
    // starts.
    if (bytes.empty()) {
        state.SkipWithError("kernel does not assemble");
        return;
    }
    for (auto _ : state) {
        // A new interpreter for each iteration keeps functions and variables of the previous run
        // from being found again. Without it a kernel that failed to store its result could pass
        // on the old value.
        vexel::ActionInterpreter engine;
        engine.runActions(nullptr, bytes.data(), int32_t(bytes.size()), 7);
        if (resultOf(engine) != k.expected) {
            state.SkipWithError("wrong result");
            // SkipWithError does not leave the loop by itself, so the return is needed.
            return;
        }
    }
}

// Creating the heap, compiling the script, running it and destroying the heap all fall inside the
// timed iteration.
void runDuktape(benchmark::State& state, const Kernel& k) {
    for (auto _ : state) {
        duk_context* ctx = duk_create_heap_default();
        // The order of the tests matters: a null context is not evaluated, and the value is read
        // only after the evaluation returned 0. Index -1 is the top of the stack, where the
        // completion value of the script is left. A value that is not a number reads as NaN and
        // fails the comparison.
        bool ok = ctx != nullptr && duk_peval_string(ctx, k.script) == 0 &&
                  duk_get_number(ctx, -1) == k.expected;
        // Runs before the result is judged, so the failing path releases the heap as well.
        if (ctx != nullptr) duk_destroy_heap(ctx);
        if (!ok) {
            state.SkipWithError("duktape failed");
            return;
        }
    }
}

// The node program evaluates the kernel once and prints its own elapsed milliseconds and
// the result, so that process start-up is not timed.
std::string nodeProgram(const Kernel& k) {
    // Called as (0, eval), eval runs the text in the global scope and returns its completion
    // value, such as 196418 for Fib27. Both clock readings lie around this call, so parsing the
    // kernel is part of the measured time.
    std::string text = "const t0 = process.hrtime.bigint();\nconst r = (0, eval)(";
    // A template literal may span lines and contain quotes, so the kernel text goes in without
    // escaping.
    text += "`" + std::string(k.script) + "`";
    // The clock gives whole nanoseconds as BigInt; the difference is converted to a Number before
    // the division, so 2500000 ns prints as 2.5. The output is one line with the milliseconds
    // first and the result second, the order in which runNode reads them.
    text += ");\nconst t1 = process.hrtime.bigint();\n"
            "console.log(Number(t1 - t0) / 1e6, r);\n";
    return text;
}

// Writes the program to a temporary file once, then starts node on it in each iteration. Past the
// first check, every way out has to reach the unlink at the end.
void runNode(benchmark::State& state, const Kernel& k, bool jitless) {
    // mkstemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/vexel-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::string program = nodeProgram(k);
    // A short write counts as a failure too. It is remembered here and reported in the loop, so
    // that the file is still closed and removed.
    bool written = write(fd, program.data(), program.size()) == ssize_t(program.size());
    close(fd);
    // Error output is discarded: if node is absent or the script throws, the two numbers do not
    // arrive, and the read below reports the failure.
    std::string command =
        std::string("node ") + (jitless ? "--jitless " : "") + path + " 2>/dev/null";
    for (auto _ : state) {
        FILE* p = written ? popen(command.c_str(), "r") : nullptr;
        double ms = 0, result = NAN;
        // Both numbers must be read. Until then the result stays NaN, which matches no expected
        // value.
        bool ok = p != nullptr && fscanf(p, "%lf %lf", &ms, &result) == 2;
        // Waits for the child to end, and comes before the check so that a failed run is collected
        // too.
        if (p != nullptr) pclose(p);
        if (!ok || result != k.expected) {
            state.SkipWithError("node failed");
            // A break and not a return, so that the temporary file is removed.
            break;
        }
        // The library expects seconds: 250 ms from the child becomes 0.25. This value counts
        // because the node benchmarks are registered with UseManualTime, and it leaves out
        // starting the process.
        state.SetIterationTime(ms / 1000.0);
    }
    unlink(path);
}

// The lambdas run long after this function has returned. They capture k by reference, which works
// because k names an element of the static table; a loop over copies would leave them dangling.
void registerAll() {
    for (const Kernel& k : kKernels) {
        std::string name = k.name;
        benchmark::RegisterBenchmark(("Actions/" + name).c_str(),
                                     [&k](benchmark::State& s) { runActions(s, k); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Duktape/" + name).c_str(),
                                     [&k](benchmark::State& s) { runDuktape(s, k); })
            ->Unit(benchmark::kMillisecond);
        // The count is fixed at three because each iteration starts a process. Left to itself, the
        // library would choose it from the reported kernel time, which does not include that
        // start.
        benchmark::RegisterBenchmark(("NodeJitless/" + name).c_str(),
                                     [&k](benchmark::State& s) { runNode(s, k, true); })
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
        // Same as the registration above, but without the --jitless switch.
        benchmark::RegisterBenchmark(("Node/" + name).c_str(),
                                     [&k](benchmark::State& s) { runNode(s, k, false); })
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    }
}

}  // namespace

// The benchmarks are made from a table at run time, so main registers them itself before
// RunSpecifiedBenchmarks looks for matches. Initialize takes the library's own flags out of argv,
// among them the filter: --benchmark_filter=Actions/ runs just the interpreter kernels.
int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
