// Plays arbitrary tag streams: the input after two control bytes becomes the tags of a
// well-formed movie, which is played frame by frame through the headless host and then
// sought backwards and forwards to frames the control bytes choose.
#include <cstdint>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/movie_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int version = 4 + data[0] % 4;
    const int seekA = data[1] & 0x0F, seekB = data[1] >> 4;
    vexel::writer::ByteWriter head;
    head.rect(vexel::Rect::make(0, 4000, 0, 3000));
    head.u16(0x0C00);
    head.u16(8);
    std::vector<uint8_t> movie = {'Q', 'V', 'M', uint8_t(version), 0, 0, 0, 0};
    movie.insert(movie.end(), head.data().begin(), head.data().end());
    movie.insert(movie.end(), data + 2, data + size);
    const uint32_t length = uint32_t(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = uint8_t(length >> (8 * i));

    vexel::HeadlessHost host;
    // Runaway scripts end within a fuzzer's patience: the 15 s limit passes in half a second.
    host.scriptClockScale = 30;
    vexel::Player player(&host);
    vexel::HeadlessDriver driver(host, player);
    player.level0.load(movie.data(), int32_t(movie.size()));
    driver.advanceFrames(12, 2000);
    if (player.started) {
        player.level0.gotoFrame(seekA);
        player.runQueuedActions();
        player.level0.gotoFrame(seekB);
        player.runQueuedActions();
        player.level0.gotoFrame(0);
        driver.advanceFrames(3, 500);
    }
    return 0;
}
