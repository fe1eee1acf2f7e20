// Clip properties from scripts: a frame script that reads and writes _x, _y, _rotation and
// _alpha on 1000 clips found by name, against the same loop over 1000 plain objects found
// by name, over slash paths with a property part ("c7:_x"), and as a loop of plain
// arithmetic on timeline variables. The script runs as the
// enterFrame action of a controller clip, so one iteration is one whole frame. Each loop
// runs from its bytes and compiled.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace {

using vexel::writer::actionBytes;
using vexel::writer::MovieWriter;

constexpr int kClips = 1000;

enum Target { kClipMembers, kObjectMembers, kSlashPaths, kArithmetic };

// One property of the element in register 1: `name` = `name` + `delta`.
std::string bump(const char* name, const char* delta) {
    return "push r:1, \"" + std::string(name) + "\", r:1, \"" + name + "\"\ngetMember\npush " + delta +
           "\ntypedAdd\nsetMember\n";
}

// The same through a path text: set("c" + i + ":_x", get("c" + i + ":_x") + delta).
std::string bumpPath(const char* name, const char* delta) {
    return "push r:1, \":" + std::string(name) + "\"\ntypedAdd\nstoreRegister 2\npop\n"
           "push r:2, r:2\ngetVariable\npush " + delta + "\ntypedAdd\nsetVariable\n";
}

std::string loop(Target target) {
    const bool clip = target != kObjectMembers;
    std::string body;
    if (target == kArithmetic) {
        // No clip or object at all: what running the list compiled saves on dispatch.
        for (int k = 0; k < 4; ++k) body += "push \"s\", \"s\"\ngetVariable\npush \"i\"\ngetVariable\npush 0.5\nmultiply\ntypedAdd\nsetVariable\n";
    } else if (target == kSlashPaths) {
        body = "push \"c\", \"i\"\ngetVariable\ntypedAdd\nstoreRegister 1\npop\n" + bumpPath("_x", "1") +
               bumpPath("_y", "1") + bumpPath("_rotation", "1") + bumpPath("_alpha", "-1");
    } else {
        body = std::string("push \"") + (clip ? "_root" : "objects") +
               "\"\ngetVariable\npush \"c\", \"i\"\ngetVariable\ntypedAdd\ngetMember\nstoreRegister 1\npop\n" +
               bump(clip ? "_x" : "x", "1") + bump(clip ? "_y" : "y", "1") +
               bump(clip ? "_rotation" : "rotation", "1") + bump(clip ? "_alpha" : "alpha", "-1");
    }
    return "push \"i\", 0\nsetVariable\nLl:\n" + body +
           "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\n"
           "push \"i\"\ngetVariable\npush " + std::to_string(kClips) + "\ntypedLess\nbranchIfTrue Ll\n";
}

// objects = {}; objects["c" + i] = {x: 0, y: 0, rotation: 0, alpha: 100} for every i.
std::string makeObjects() {
    return "push \"objects\", 0\ninitObject\nsetVariable\npush \"i\", 0\nsetVariable\nLo:\n"
           "push \"objects\"\ngetVariable\npush \"c\", \"i\"\ngetVariable\ntypedAdd\n"
           "push \"x\", 0, \"y\", 0, \"rotation\", 0, \"alpha\", 100, 4\ninitObject\nsetMember\n"
           "push \"i\", \"i\"\ngetVariable\nincrement\nsetVariable\n"
           "push \"i\"\ngetVariable\npush " + std::to_string(kClips) + "\ntypedLess\nbranchIfTrue Lo\n";
}

std::vector<uint8_t> buildMovie(Target target) {
    MovieWriter m({.version = 6});
    MovieWriter empty({.version = 6});
    empty.showFrame();
    vexel::writer::defineSprite(m, 2, empty);
    for (int i = 0; i < kClips; ++i) {
        std::string name = "c" + std::to_string(i);
        vexel::writer::placeObject2(m, {.depth = uint16_t(i + 1), .characterId = 2, .name = name.c_str(), .version = 6});
    }
    std::vector<vexel::writer::ClipActionRecord> actions = {{0x2, 0, actionBytes(loop(target))}};
    vexel::writer::placeObject2(m, {.depth = uint16_t(kClips + 1), .characterId = 2, .name = "controller",
                                    .clipActions = &actions, .version = 6});
    vexel::writer::frameActions(m, actionBytes(makeObjects() + "stop\n"));
    m.showFrame();
    return m.finish();
}

void BM_ClipPropertiesPerFrame(benchmark::State& state) {
    const auto target = Target(state.range(0));
    vexel::HeadlessHost host;
    vexel::Player player(&host);
    player.scripts.interpreter.compileFunctions = state.range(1) != 0;
    std::vector<uint8_t> bytes = buildMovie(target);
    player.level0.load(bytes.data(), int32_t(bytes.size()));
    player.runQueuedActions();
    for (auto _ : state) {
        player.frameDriver.advanceTimelines(nullptr);
        player.runQueuedActions();
    }
    if (player.abortRequested()) state.SkipWithError("the scripts were aborted");
    static const char* const kLabels[] = {"clip members", "plain objects", "slash paths", "arithmetic"};
    state.SetLabel(std::string(kLabels[target]) + (state.range(1) ? ", compiled" : ", from bytes"));
    state.counters["accesses/frame"] = double(kClips * 8);
}
BENCHMARK(BM_ClipPropertiesPerFrame)
    ->ArgsProduct({{kClipMembers, kObjectMembers, kSlashPaths, kArithmetic}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
