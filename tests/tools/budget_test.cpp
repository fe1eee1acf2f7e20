// The tools against movies made to take all memory or time: each run ends by itself, with
// a note naming the limit that stopped it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/hostile_movies.h"
#include "tests/support/tool_run.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel {
namespace {

using testing::ToolRun;

std::string writeMovie(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + "budget_" + std::to_string(getpid()) + "_" + name;
    EXPECT_TRUE(writer::writeFile(path, bytes));
    return path;
}

const char* const kHeapNote = "note: scripts stopped: they hold more than the script heap limit of 256 MiB\n";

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

#if defined(__SANITIZE_ADDRESS__)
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
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(ToolBudgets, FloodsEndCleanlyInASmallAddressSpace) {
#ifdef VEXEL_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space, so no tool of this "
                    "build starts under an address-space limit; a build without it runs this test";
#else
    const std::string movies[] = {writeMovie("as_strings.vxm", testing::stringFloodMovie()),
                                  writeMovie("as_pushes.vxm", testing::pushFloodMovie())};
    constexpr rlim_t kAddressSpace = rlim_t(768) << 20;
    for (const std::string& movie : movies) {
        for (const char* tool : {"vexel-dump", "vexel-render"}) {
            SCOPED_TRACE(movie + " " + tool);
            EXPECT_EQ(runLimited(tool, movie, kAddressSpace), 0);
        }
        std::remove((movie + ".png").c_str());
        std::remove(movie.c_str());
    }
#endif
}

}  // namespace
}  // namespace vexel
