// Loading a 50 MB movie in 1024-byte chunks, plain and compressed, against a bare zlib
// inflate of the same body in the same run. Goals: a plain movie scans at 2 GB/s or more;
// a compressed one loads within 10% of the bare inflate.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "core/movie/movie_stream.h"
#include "tools/moviewriter/movie_writer.h"

namespace {

constexpr size_t kTargetBytes = 50u << 20;
constexpr int32_t kChunk = 1024;

// Frames of mixed tags: small control tags, mid-size and long-form bodies, with content
// that compresses about as well as real artwork and scripts (neither all zeros nor noise).
std::vector<uint8_t> makeMovie(bool compressed) {
    vexel::writer::MovieWriter w;
    uint32_t seed = 12345;
    std::vector<uint8_t> body;
    while (w.tags().size() < kTargetBytes) {
        seed = seed * 1103515245 + 12345;
        size_t length = 8 + (seed >> 16) % 1500;
        body.resize(length);
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245 + 12345;
            body[i] = static_cast<uint8_t>((seed >> 24) & 0x3F);
        }
        w.tag(12, body);  // frame actions: skipped by the scanner, read by nobody here
        w.tag(43, std::vector<uint8_t>{'f', 0});
        w.showFrame();
    }
    return w.finish(compressed);
}

const std::vector<uint8_t>& movie(bool compressed) {
    static const std::vector<uint8_t> plain = makeMovie(false);
    static const std::vector<uint8_t> packed = makeMovie(true);
    return compressed ? packed : plain;
}

void loadInChunks(benchmark::State& state, bool compressed) {
    const std::vector<uint8_t>& bytes = movie(compressed);
    for (auto _ : state) {
        vexel::MovieStream s;
        s.load(bytes.data(), int32_t(bytes.size()), kChunk, vexel::kLoadKeepOpen);
        if (s.framesLoaded != vexel::MovieStream::kAllFramesLoaded) state.SkipWithError("incomplete");
        benchmark::DoNotOptimize(s.framesLoaded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(movie(false).size()));
}

// Warm: the heap keeps the pages of the previous movie buffer, as it does in a player that
// has loaded a movie before, so the figures are the loader's own work (copy or inflate, and
// the scan). Cold: every buffer is fresh memory from the system, so the first touch of each
// page (a page fault and a cleared page) is included.
void useWarmHeap(bool warm) {
    mallopt(M_MMAP_THRESHOLD, warm ? 512 << 20 : 128 << 10);
    mallopt(M_TRIM_THRESHOLD, warm ? 1 << 30 : 128 << 10);
}

void BM_LoadPlain(benchmark::State& state) {
    useWarmHeap(true);
    loadInChunks(state, false);
}
void BM_LoadCompressed(benchmark::State& state) {
    useWarmHeap(true);
    loadInChunks(state, true);
}
void BM_LoadPlainColdMemory(benchmark::State& state) {
    useWarmHeap(false);
    loadInChunks(state, false);
}
void BM_LoadCompressedColdMemory(benchmark::State& state) {
    useWarmHeap(false);
    loadInChunks(state, true);
}

// The floor for a compressed load: inflating the same body in the same chunks, no scanning.
void BM_BareInflate(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = movie(true);
    std::vector<uint8_t> out(movie(false).size());
    for (auto _ : state) {
        z_stream z{};
        inflateInit(&z);
        z.next_out = out.data() + 8;
        z.avail_out = static_cast<uInt>(out.size() - 8);
        for (size_t at = 8; at < bytes.size(); at += kChunk) {
            z.next_in = const_cast<Bytef*>(bytes.data() + at);
            z.avail_in = static_cast<uInt>(std::min<size_t>(kChunk, bytes.size() - at));
            if (inflate(&z, Z_NO_FLUSH) != Z_OK) break;
        }
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

}  // namespace

// Cold first: once the heap keeps large blocks it keeps them for the rest of the process.
BENCHMARK(BM_LoadPlainColdMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompressedColdMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInflate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
