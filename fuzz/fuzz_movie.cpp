// Arbitrary bytes through movie loading and the tag dispatcher: the first byte picks the
// chunk sizes, the rest is pushed into level 0 of a headless player, whose root timeline
// then runs through every frame that arrived.
#include <cstddef>
#include <cstdint>

#include "core/movie/movie_stream.h"
#include "core/movie/player.h"
#include "host/headless/headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Keeps a hostile length field from reserving more than the fuzzer's memory limit.
    vexel::MovieStream::maxMovieLength = 1 << 22;
    vexel::HeadlessHost host;
    // Runaway scripts end within a fuzzer's patience: the 15 s limit passes in half a second.
    host.scriptClockScale = 30;
    vexel::Player player(&host);
    vexel::MovieStream* stream = player.openLevel(0, false, false);
    const uint8_t seed = data[0];
    const uint8_t* bytes = data + 1;
    size_t left = size - 1;
    for (size_t i = 0; left > 0; ++i) {
        size_t chunk = size_t(1) + (seed * (i + 7) + i * i) % 97;
        if (seed & 1) chunk = left;
        if (chunk > left) chunk = left;
        stream->load(bytes, int32_t(chunk), 0, vexel::kLoadKeepOpen);
        bytes += chunk;
        left -= chunk;
    }
    stream->finishLoad(true, stream->version);
    for (int32_t frame = 0; frame <= stream->frameCount && frame < 2000; ++frame)
        if (stream->runToFrame(frame) != 0) break;
    player.checkAbort();
    return 0;
}
