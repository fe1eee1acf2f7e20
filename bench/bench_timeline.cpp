// Frame advance and backward seek over a stage of many animated sprite instances. The
// advance must cost time in proportion to the records executed, not to the movie's size,
// so the same movie is also measured with megabytes of unrelated definitions in it.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/movie/player.h"
#include "host/headless/headless_host.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace {

using vexel::writer::ByteWriter;
using vexel::writer::MovieWriter;

constexpr int kFrames = 200;
constexpr int kPlacementsPerSprite = 10;

void defineShape(MovieWriter& out, uint16_t id) {
    ByteWriter w;
    w.u16(id);
    w.rect(vexel::Rect::make(0, 200, 0, 200));
    for (int i = 0; i < 4; ++i) w.u8(0);
    out.tag(2, w);
}

// The record holds a pointer to the local matrix, so the matrix must live until placeObject2
// returns.
void placement(MovieWriter& out, uint16_t depth, int characterId, bool move, int32_t tx) {
    vexel::Matrix m;
    m.tx = tx;
    vexel::writer::Place2 p;
    p.depth = depth;
    p.move = move;
    p.characterId = characterId;
    p.matrix = &m;
    vexel::writer::placeObject2(out, p);
}

// Padding: shape definitions that no frame uses, `bytes` in total.
void pad(MovieWriter& out, int bytes) {
    std::vector<uint8_t> body(4000, 0);
    // The size rounds up to whole 4000-byte bodies: 4 << 20 bytes give 1049 definitions with ids
    // 100 to 1148, clear of ids 1 and 2 used by the movie itself.
    for (uint16_t id = 100; bytes > 0; ++id, bytes -= int(body.size())) {
        body[0] = uint8_t(id);
        body[1] = uint8_t(id >> 8);
        out.tag(2, body);
    }
}

std::vector<uint8_t> buildMovie(int instances, int padding) {
    MovieWriter sprite;
    for (int f = 0; f < kFrames; ++f) {
        // Frame 0 puts character 1 at depths 1 to 10, and later frames move those depths. The
        // position changes every frame (frame 3, depth 2 gets tx 62), so no move repeats the last
        // one.
        for (int d = 1; d <= kPlacementsPerSprite; ++d) placement(sprite, uint16_t(d), f == 0 ? 1 : -1, f > 0, f * 20 + d);
        sprite.showFrame();
    }
    // The sprite's tags must be ended before they are copied into the definition body below.
    sprite.end();
    MovieWriter m({.version = 6});
    defineShape(m, 1);
    pad(m, padding);
    ByteWriter def;
    def.u16(2);
    def.u16(kFrames);
    def.bytes(sprite.tags());
    m.tag(39, def, true);
    // Instances are placed once, before the first frame is shown; the remaining main frames add no
    // records, leaving the per-frame work to the sprites.
    for (int i = 1; i <= instances; ++i) placement(m, uint16_t(i), 2, false, i * 20);
    for (int f = 0; f < kFrames; ++f) m.showFrame();
    return m.finish();
}

struct Stage {
    explicit Stage(const std::vector<uint8_t>& bytes) {
        player.level0.load(bytes.data(), int32_t(bytes.size()));
    }
    // Declared before the player, which takes its address, so the host is built first and
    // destroyed last.
    vexel::HeadlessHost host;
    vexel::Player player{&host};
};

void advanceOne(vexel::Player& p) {
    p.frameDriver.advanceTimelines(nullptr);
    p.runQueuedActions();
}

void BM_FrameAdvance(benchmark::State& state) {
    Stage stage(buildMovie(int(state.range(0)), int(state.range(1))));
    vexel::Player& p = stage.player;
    for (auto _ : state) {
        advanceOne(p);
        // Rewinds before the last frame, with the clock stopped, so the timed steps are plain
        // forward advances.
        if (p.level0.currentFrame >= kFrames - 2) {
            state.PauseTiming();
            p.level0.gotoFrame(0);
            p.level0.play(false);
            state.ResumeTiming();
        }
    }
    state.counters["records/frame"] = double(state.range(0) * kPlacementsPerSprite);
}
// The first two runs differ tenfold in records; the last two differ only in padding, so their
// times should match.
BENCHMARK(BM_FrameAdvance)->Args({100, 0})->Args({1000, 0})->Args({1000, 4 << 20})->Unit(benchmark::kMicrosecond);

void BM_BackwardSeekToFirstFrame(benchmark::State& state) {
    Stage stage(buildMovie(int(state.range(0)), 0));
    vexel::Player& p = stage.player;
    for (auto _ : state) {
        // The forward seek only restores the starting point and stays untimed.
        state.PauseTiming();
        p.level0.gotoFrame(kFrames - 1);
        state.ResumeTiming();
        p.level0.gotoFrame(0);
    }
}
BENCHMARK(BM_BackwardSeekToFirstFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
