// Plays arbitrary sound tags with the mixer running on the capture device: the input is a
// list of records (a selector byte, a length byte, the body) that become sound definitions,
// start-sound tags, stream heads, stream blocks and frame ends of a movie, which then plays
// for 700 virtual milliseconds.
#include <cstdint>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "host/headless/sound_capture.h"
#include "tools/moviewriter/movie_writer.h"

namespace {

constexpr int kCodes[] = {14, 15, 18, 45, 19, 1, 14, 19};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vexel::writer::MovieHeader header;
    header.frameRate = uint16_t((1 + data[0] % 60) << 8);
    vexel::writer::MovieWriter w(header);
    for (size_t at = 1; at + 2 <= size;) {
        const int code = kCodes[data[at] % 8];
        // Long records for definitions and blocks, short ones for the rest.
        const size_t length = size_t(data[at + 1]) * (code == 14 || code == 19 ? 16 : 1);
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        if (code == 1) w.showFrame();
        else w.tag(code, std::vector<uint8_t>(data + at, data + at + n));
        at += code == 1 ? 0 : n;
    }
    w.showFrame();
    const std::vector<uint8_t> movie = w.finish();
    vexel::HeadlessHost host;
    vexel::CaptureSoundDevice device(host, uint8_t(data[0] >> 4));
    host.sound = &device;
    vexel::Player player(&host);
    player.level0.pushData(movie.data(), int32_t(movie.size()));
    player.level0.updateProgress();
    player.level0.finishLoad(true, 7);
    player.level0.updateProgress();
    if (player.started) vexel::CaptureClock(host, player, device).runTo(700);
    player.sound.reset();
    return 0;
}
