// The tools against movies made to take all memory or time: each run ends by itself, with
// a note naming the limit that stopped it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/loopback_server.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/tool_run.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel {
namespace {

using testing::ToolRun;

// The process id keeps test processes that share the temporary directory from overwriting each
// other's movies; the caller removes the file.
std::string writeMovie(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "budget_" + std::to_string(getpid()) + "_" + name;
    EXPECT_TRUE(writer::writeFile(path, bytes));
    return path;
}

// An output picture for runs that are expected to fail before writing one.
const std::string kUnwrittenPicture = " -o " + ::testing::TempDir() + "budget_unwritten.png";

// Compared with the whole of stderr, newline included, so a second note or another message fails
// the test too.
const char* const kHeapNote = "note: scripts stopped: they hold more than the script heap limit of 256 MiB\n";

// A script stopped at the limit does not make a failed run: both tools must still exit with 0. The
// dump is asked to execute scripts with --run.
TEST(ToolBudgets, ScriptFloodsStopAtTheHeapLimitInEveryTool) {
    const std::string movies[] = {writeMovie("strings.vxm", testing::stringFloodMovie()),
                                  writeMovie("pushes.vxm", testing::pushFloodMovie())};
    for (const std::string& movie : movies) {
        SCOPED_TRACE(movie);
        const ToolRun dump = testing::runTool("tools/vexel-dump", "--run " + movie);
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_EQ(dump.err, kHeapNote);
        const std::string png = movie + ".png";
        const ToolRun render = testing::runTool("tools/vexel-render", movie + " -o " + png);
        EXPECT_EQ(render.exitCode, 0) << render.err;
        EXPECT_EQ(render.err, kHeapNote);
        std::remove(png.c_str());
        std::remove(movie.c_str());
    }
}

TEST(ToolBudgets, BitmapBombsAreRefusedPastTheDecodedBitmapLimit) {
    struct Case {
        const char* name;
        std::vector<uint8_t> movie;
        const char* note;
    };
    // At 4 bytes a pixel, 8192 x 8192 takes 256 MiB and 4096 x 4096 takes 64 MiB. Neither passes
    // 512 MiB alone, so the limit has to count more than the one bitmap named in the note.
    const Case cases[] = {
        {"jpeg.vxm", testing::bitmapBombMovie(8, false),
         "note: a bitmap of 8192x8192 pixels (256 MiB decoded) was not drawn: it does not fit in the "
         "decoded-bitmap limit of 512 MiB\n"},
        {"lossless.vxm", testing::bitmapBombMovie(12, true),
         "note: a bitmap of 4096x4096 pixels (64 MiB decoded) was not drawn: it does not fit in the "
         "decoded-bitmap limit of 512 MiB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = writeMovie(c.name, c.movie);
        const ToolRun render = testing::runTool("tools/vexel-render", movie + " -o " + movie + ".png");
        EXPECT_EQ(render.exitCode, 0) << render.err;
        EXPECT_EQ(render.err, c.note);
        std::remove((movie + ".png").c_str());
        std::remove(movie.c_str());
    }
}

// The PNG's size from its header.
void pngSize(const std::string& path, uint32_t& width, uint32_t& height) {
    // A failed ASSERT returns from this helper alone and leaves width and height as the caller set
    // them, so callers start from values that cannot pass for the expected size.
    const std::string png = testing::readWholeFile(path);
    ASSERT_GE(png.size(), 24u);
    auto be32 = [&png](size_t at) {
        // char may be signed, so each byte is made unsigned before it is widened; a byte such as
        // 0x80 would otherwise fill the upper bits. The highest byte comes first: 00 00 20 00
        // reads as 8192.
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    };
    width = be32(16);
    height = be32(20);
}

TEST(ToolBudgets, StagesPastTheWindowLimitAreScaledIntoAClampedPicture) {
    // Each side is clamped by itself: 20000 is cut to 8192 and 2000 stays, so the picture does not
    // keep the stage's 10 to 1 proportions.
    const std::string movie = writeMovie("stage.vxm", testing::hugeStageMovie(20000, 2000));
    const std::string png = movie + ".png";
    const ToolRun render = testing::runTool("tools/vexel-render", movie + " -o " + png);
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(render.err,
              "note: the stage of 20000x2000 pixels is larger than the window limit of 8192 pixels a side; "
              "it is shown scaled into 8192x2000\n");
    uint32_t width = 0, height = 0;
    pngSize(png, width, height);
    EXPECT_EQ(width, 8192u);
    EXPECT_EQ(height, 2000u);
    // An asked-for size is the tool's own business, up to its own maximum.
    const ToolRun sized = testing::runTool("tools/vexel-render", movie + " --size 9000x100 -o " + png);
    EXPECT_EQ(sized.exitCode, 0) << sized.err;
    EXPECT_EQ(sized.err, "");
    pngSize(png, width, height);
    EXPECT_EQ(width, 9000u);
    EXPECT_EQ(height, 100u);
    std::remove(png.c_str());
    std::remove(movie.c_str());
}

TEST(ToolBudgets, EndlessPathsStopOnceTheStreamRefusesThem) {
    // /dev/zero never ends, so the runs finish only if the opening bytes are checked while data
    // still comes in. The renderer also gets an output path, but no picture is expected there, so
    // nothing is removed afterwards.
    const std::pair<const char*, std::string> runs[] = {{"tools/vexel-dump", "/dev/zero"},
                                                         {"tools/vexel-render", "/dev/zero" + kUnwrittenPicture}};
    for (const auto& [tool, args] : runs) {
        SCOPED_TRACE(tool);
        const ToolRun run = testing::runTool(tool, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("/dev/zero: not a movie: it does not start with \"QVM\" or \"ZVM\""), std::string::npos)
            << run.err;
    }
}

// A zigzag over the whole stage height costs the rasterizer every edge on every row: past
// the frame's work limit it is skipped, and one past the per-definition cap is cut there.
TEST(ToolBudgets, OutlinesPastTheRasterWorkLimitAreSkipped) {
    struct Case {
        int32_t edges;
        const char* rows;
    };
    // Five times the edges give the same count, so edges past the cap add no rows. That count is
    // about six times the frame limit of 33554432, which gets the shape skipped in both cases.
    const Case cases[] = {{200000, "209846272"}, {1000000, "209846272"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edges);
        const std::string movie = writeMovie("zigzag.vxm", testing::zigzagMovie(c.edges));
        const ToolRun render = testing::runTool("tools/vexel-render", movie + " -o " + movie + ".png");
        EXPECT_EQ(render.exitCode, 0) << render.err;
        EXPECT_EQ(render.err, std::string("note: shape 1 was not drawn: its ") + c.rows +
                                  " edge rows would pass the raster work limit of 33554432 edge rows a frame\n");
        std::remove((movie + ".png").c_str());
        std::remove(movie.c_str());
    }
    // Well within the limit, the same kind of outline is drawn.
    const std::string small = writeMovie("zigzag_small.vxm", testing::zigzagMovie(2000));
    // An empty stderr is the sign that the shape was not skipped; the picture's pixels are not
    // looked at.
    const ToolRun drawn = testing::runTool("tools/vexel-render", small + " -o " + small + ".png");
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    std::remove((small + ".png").c_str());
    std::remove(small.c_str());
}

TEST(ToolBudgets, DumpStopsListingAtTheRootEndTag) {
    // The End tag is entry 1, so an entry 2 could only come from reading on into the 1048576 zero
    // bytes behind it.
    const std::string movie = writeMovie("zeros.vxm", testing::trailingZerosMovie(size_t(1) << 20));
    const ToolRun text = testing::runTool("tools/vexel-dump", movie);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("    1  @"), std::string::npos) << text.out;  // the End tag after the frame
    EXPECT_EQ(text.out.find("    2  @"), std::string::npos) << "listed past the End tag";
    EXPECT_NE(text.out.find("\n1048576 bytes follow the End tag and are not read\n"), std::string::npos) << text.out;
    const ToolRun json = testing::runTool("tools/vexel-dump", "--json " + movie);
    EXPECT_NE(json.out.find("\"unreadAfterEnd\":1048576"), std::string::npos) << json.out.substr(0, 2000);
    std::remove(movie.c_str());
}

TEST(ToolBudgets, EveryToolNamesAMovieLengthPastTheLimitAlike) {
    // Twelve bytes in all, with the signature, version 7 and four length bytes in front. The
    // refusal must come from the declared length, since the file itself is tiny.
    std::vector<uint8_t> header = {'Q', 'V', 'M', 7, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t declared = 300u << 20;
    // The length goes in lowest byte first: 300 MiB is 0x12C00000, so bytes 4 to 7 become 00 00 C0
    // 12.
    for (int i = 0; i < 4; ++i) header[4 + i] = uint8_t(declared >> (8 * i));
    const std::string movie = writeMovie("long.vxm", header);
    const std::string reason = ": the movie declares 314572800 bytes, more than the movie limit of 256 MiB\n";
    const ToolRun dump = testing::runTool("tools/vexel-dump", movie);
    EXPECT_EQ(dump.exitCode, 1);
    EXPECT_EQ(dump.err, "vexel-dump: " + movie + reason);
    const ToolRun render = testing::runTool("tools/vexel-render", movie + kUnwrittenPicture);
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_EQ(render.err, "vexel-render: " + movie + reason);
    std::remove(movie.c_str());
}

// The length is whatever the caller claims, not what is sent, which lets a server promise more
// than it delivers. The blank line ends the head.
std::string httpHead(size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Servers that misbehave after or during a movie: the load ends when the movie is complete,
// and a cut or stalled one is noted with the network's reason.
TEST(ToolBudgets, UrlLoadsEndWithTheMovieOrWithTheNetworksReason) {
    const std::vector<uint8_t> bytes = testing::hugeStageMovie(100, 100);
    // Both servers hold this string by reference, so it is declared before them and outlives them.
    const std::string movie(bytes.begin(), bytes.end());
    // Promises 1 GiB and follows the movie with zeros until the test stops it or a send fails. The
    // tool can finish promptly only by ending the load once the movie is complete.
    test::LoopbackServer endless([&movie](test::LoopbackServer& s, int fd) {
        s.readRequest(fd);
        test::LoopbackServer::sendAll(fd, httpHead(size_t(1) << 30) + movie);
        while (!s.stopRequested() && test::LoopbackServer::sendAll(fd, std::string(65536, '\0'))) {
        }
    });
    // Promises the full movie but sends 3 bytes less, which is where the 3 bytes in the expected
    // messages come from.
    test::LoopbackServer cut([&movie](test::LoopbackServer& s, int fd) {
        s.readRequest(fd);
        test::LoopbackServer::sendAll(fd, httpHead(movie.size()) + movie.substr(0, movie.size() - 3));
    });
    const std::string url = "http://127.0.0.1:";
    const ToolRun fast = testing::runTool("tools/vexel-dump", url + std::to_string(endless.port()) + "/m.vxm");
    EXPECT_EQ(fast.exitCode, 0) << fast.err;
    EXPECT_EQ(fast.err, "");
    const ToolRun shortened = testing::runTool("tools/vexel-dump", url + std::to_string(cut.port()) + "/m.vxm");
    // A cut movie has its own exit status in the dump, 3, where the renderer below returns 1. The
    // network's reason has to open stderr, hence position 0; the truncation is reported as well.
    EXPECT_EQ(shortened.exitCode, 3) << shortened.err;
    EXPECT_EQ(shortened.err.find("note: the transfer failed: transfer closed with 3 bytes remaining to read\n"), 0u)
        << shortened.err;
    EXPECT_NE(shortened.err.find("truncated: "), std::string::npos) << shortened.err;
    const ToolRun render =
        testing::runTool("tools/vexel-render", url + std::to_string(cut.port()) + "/m.vxm" + kUnwrittenPicture);
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_NE(render.err.find("/m.vxm: the transfer failed: transfer closed with 3 bytes remaining to read\n"),
              std::string::npos)
        << render.err;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitizer and Clang answers through __has_feature. The second test
// is nested because a preprocessor without __has_feature could not parse the call on the same
// line.
#define VEXEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXEL_UNDER_ASAN 1
#endif
#endif

// Runs a tool in a child whose address space is limited; the exit status, or -signal.
int runLimited(const char* tool, const std::string& movie, rlim_t bytes) {
    const std::string program = std::string(VEXEL_BINARY_DIR) + "/tools/" + tool;
    const pid_t pid = fork();
    // The child sets its limit before execl, which keeps resource limits, so the tool runs under
    // it while the test process stays as it was.
    if (pid == 0) {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        const std::string out = movie + ".png";
        if (std::string(tool) == "vexel-render")
            execl(program.c_str(), tool, movie.c_str(), "-o", out.c_str(), (char*)nullptr);
        else
            execl(program.c_str(), tool, "--run", movie.c_str(), (char*)nullptr);
        // Reached only when execl fails. _exit leaves without running the exit handlers copied
        // from the test process, and 127 cannot be taken for the expected 0.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal comes back negative, such as -6 for an abort, so it stays apart from exit statuses,
    // which run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(ToolBudgets, FloodsEndCleanlyInASmallAddressSpace) {
#ifdef VEXEL_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space, so no tool of this "
                    "build starts under an address-space limit; a build without it runs this test";
#else
    const std::string movies[] = {writeMovie("as_strings.vxm", testing::stringFloodMovie()),
                                  writeMovie("as_pushes.vxm", testing::pushFloodMovie())};
    // 768 MiB leaves room for the 256 MiB script heap and the program itself, so the heap limit
    // should stop the script before an allocation fails.
    constexpr rlim_t kAddressSpace = rlim_t(768) << 20;
    for (const std::string& movie : movies) {
        for (const char* tool : {"vexel-dump", "vexel-render"}) {
            SCOPED_TRACE(movie + " " + tool);
            // The child discards its output, so the status is the whole verdict: 0 means the tool
            // started and ended by itself, with no signal.
            EXPECT_EQ(runLimited(tool, movie, kAddressSpace), 0);
        }
        std::remove((movie + ".png").c_str());
        std::remove(movie.c_str());
    }
#endif
}

}  // namespace
}  // namespace vexel
