// Clip actions and target paths from outside input. The input is a version byte, a path
// length byte, the path text and then the clip-action data of a placement. The movie places
// a sprite with that clip-action data inside a nested pair of named clips; its frame script
// reads, writes and prints through the path and goes to it as a frame; every clip event is
// broadcast with the key codes the data names, and the path is resolved raw, NULs included.
#include <cstdint>
#include <string>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace {

using vexel::writer::ByteWriter;
using vexel::writer::MovieWriter;

// The push literal of a path: the assembler's quoting, cut at the first NUL as the opcode's
// strings are.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '\0') break;
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n' || c == '\r') c = ' ';
        out += c;
    }
    return out + "\"";
}

std::vector<uint8_t> frameScript(const std::string& path) {
    const std::string p = quoted(path);
    return vexel::writer::actionBytes(
        "push " + p + "\ngetVariable\ntargetPath\ntrace\n"
        "push " + p + ", 7\nsetVariable\n"
        "push " + p + ", 0\ngetProperty\ntrace\n"
        "push " + p + ", 13, " + p + "\nsetProperty\n"
        "push " + p + ", " + p + ", 16384\ncloneSprite\n"
        "push " + p + "\ngotoFrameFromStack 0\n"
        "push " + p + "\nsetTargetFromStack\npush \"_target\"\ngetVariable\ntrace\npush \"\"\nsetTargetFromStack\n");
}

std::vector<uint8_t> buildMovie(int version, const std::string& path, const uint8_t* actions, size_t length) {
    MovieWriter m({.version = version});
    MovieWriter empty({.version = version});
    empty.showFrame();
    empty.showFrame();
    vexel::writer::defineSprite(m, 3, empty);
    MovieWriter outer({.version = version});
    vexel::writer::placeObject2(outer, {.depth = 1, .characterId = 3, .name = "b", .version = version});
    outer.showFrame();
    vexel::writer::defineSprite(m, 2, outer);
    vexel::writer::placeObject2(m, {.depth = 1, .characterId = 2, .name = "a", .version = version});
    ByteWriter place;
    place.u8(0x80 | 0x20 | 0x02);
    place.u16(2);
    place.u16(3);
    place.bytes(std::vector<uint8_t>{'f', 0});
    place.bytes(std::vector<uint8_t>(actions, actions + length));
    m.tag(26, place);
    vexel::writer::frameActions(m, frameScript(path));
    m.showFrame();
    m.showFrame();
    return m.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int version = 5 + data[0] % 4;
    const size_t pathLength = std::min<size_t>(data[1], size - 2);
    const std::string path(reinterpret_cast<const char*>(data + 2), pathLength);
    const uint8_t* actions = data + 2 + pathLength;
    const size_t actionLength = size - 2 - pathLength;
    std::vector<uint8_t> movie = buildMovie(version, path, actions, actionLength);

    vexel::HeadlessHost host;
    // Runaway scripts end within a fuzzer's patience: the 15 s limit passes in half a second.
    host.scriptClockScale = 30;
    vexel::Player player(&host);
    vexel::HeadlessDriver driver(host, player);
    player.level0.load(movie.data(), int32_t(movie.size()));
    driver.advanceFrames(3, 500);
    vexel::DisplayList& stage = player.frameDriver.stage;
    const uint8_t key = actionLength > 0 ? actions[0] : 0;
    for (uint32_t bit = 1; bit != 0 && bit <= 0x80000000u && !player.abortRequested(); bit <<= 1) {
        stage.broadcastClipEvent(bit, key);
        player.runQueuedActions();
    }
    vexel::DisplayObject* root = player.level0.rootInstance;
    if (root != nullptr) player.scripts.resolvePath(root, path.data(), path.size());
    driver.advanceFrames(2, 500);
    return 0;
}
