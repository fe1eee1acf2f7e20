// Renders arbitrary tag streams: the input after two control bytes becomes the tags of a
// well-formed movie, played for a few frames through the headless host and painted at the
// quality, pixel format and window size the control bytes choose.
#include <cstdint>
#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/movie_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    vexel::writer::ByteWriter head;
    head.rect(vexel::Rect::make(0, 4000, 0, 3000));
    head.u16(0x0C00);
    head.u16(8);
    std::vector<uint8_t> movie = {'Q', 'V', 'M', 7, 0, 0, 0, 0};
    movie.insert(movie.end(), head.data().begin(), head.data().end());
    movie.insert(movie.end(), data + 2, data + size);
    const uint32_t length = uint32_t(movie.size());
    for (int i = 0; i < 4; ++i) movie[4 + i] = uint8_t(length >> (8 * i));

    vexel::HeadlessHost host;
    // Runaway scripts end within a fuzzer's patience: the 15 s limit passes in half a second.
    host.scriptClockScale = 30;
    host.bufferFormat = (data[0] >> 2) % 9;
    host.fixedClientSize = true;
    host.clientWidth = 8 + (data[1] & 0x0F) * 24;
    host.clientHeight = 8 + (data[1] >> 4) * 18;
    vexel::Player player(&host);
    player.frameDriver.quality = data[0] % 3;
    vexel::HeadlessDriver driver(host, player);
    player.level0.load(movie.data(), int32_t(movie.size()));
    player.updateScreen();
    driver.advanceFrames(6, 2000);
    player.sizeChanged();
    player.paint({0, 0, host.clientWidth, host.clientHeight});
    return 0;
}
