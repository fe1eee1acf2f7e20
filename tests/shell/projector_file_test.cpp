/*
 * Checks that a projector, which is a copy of the player followed by a movie and an eight-byte
 * trailer, is written and read back correctly. The fixture puts a fake player in a temporary
 * folder, and the tests join movies to it with writeProjector, then inspect the result both byte
 * by byte and through readProjectorTrailer and readAppendedMovie. Other tests feed in trailers
 * that don't fit and provoke failures, checking the status as well as what is left on disk.
 */
#include "host/shell/projector_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "shell_test_support.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::shell {
namespace {

using testing::TempDir;

// Uses EXPECT because gtest's fatal assertions can't be used in a function that returns a value;
// after a failed read the caller still gets a vector and runs on.
std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readWholeFile(path, bytes)) << path;
    return bytes;
}

// The ASSERT leaves only this helper, so a failed write marks the test as failed but the caller
// continues.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(writer::writeFile(path, bytes));
}

std::vector<uint8_t> movieWithFrames(int frames) {
    writer::MovieWriter movie;
    for (int i = 0; i < frames; ++i) movie.showFrame();
    return movie.finish();
}

// Builds the eight bytes by hand, marker first and then length, both with the low byte first. A
// length of 5001 (0x1389) gives 89 13 00 00 in the last four bytes.
std::vector<uint8_t> trailer(uint32_t marker, uint32_t length) {
    std::vector<uint8_t> t(8);
    for (int i = 0; i < 4; ++i) {
        t[i] = uint8_t(marker >> (8 * i));
        t[4 + i] = uint8_t(length >> (8 * i));
    }
    return t;
}

class ProjectorFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = std::vector<uint8_t>(5000);
        // The values run 1, 8, 15 and so on, and repeat only after 256 bytes, so a copy shifted by
        // a few bytes would not compare equal.
        for (size_t i = 0; i < player.size(); ++i) player[i] = uint8_t(i * 7 + 1);
        writeBytes(playerPath, player);
        ::chmod(playerPath.c_str(), 0755);
    }
    // Must stay above playerPath, whose initializer calls dir.file(); members are initialized in
    // declaration order.
    TempDir dir;
    std::string playerPath = dir.file("player");
    std::vector<uint8_t> player;
};

TEST_F(ProjectorFileTest, RoundTripKeepsPlayerMovieAndPermissions) {
    const std::vector<uint8_t> movie = movieWithFrames(3);
    const std::string out = dir.file("out.exe");
    ASSERT_EQ(writeProjector(playerPath, movie.data(), movie.size(), out), ProjectorStatus::ok);

    const std::vector<uint8_t> bytes = readAll(out);
    ASSERT_EQ(bytes.size(), player.size() + movie.size() + 8);
    EXPECT_TRUE(std::equal(player.begin(), player.end(), bytes.begin()));
    const std::vector<uint8_t> expectedTrailer = trailer(kProjectorMarker, movie.size());
    EXPECT_TRUE(std::equal(expectedTrailer.begin(), expectedTrailer.end(), bytes.end() - 8));

    const ProjectorTrailer found = readProjectorTrailer(out);
    EXPECT_TRUE(found.present);
    // The movie starts where the player ends: file size minus the eight trailer bytes minus the
    // movie length, here 5000.
    EXPECT_EQ(found.movieOffset, player.size());
    std::vector<uint8_t> appended;
    ASSERT_TRUE(readAppendedMovie(out, appended));
    EXPECT_EQ(appended, movie);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The execute bits come from the player, which SetUp gave mode 0755.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_NE(::access((out + ".partial").c_str(), F_OK), 0);
}

TEST_F(ProjectorFileTest, ProjectorOfProjectorReplacesTheMovie) {
    const std::vector<uint8_t> first = movieWithFrames(10);
    const std::vector<uint8_t> second = movieWithFrames(1);
    const std::string one = dir.file("one");
    const std::string two = dir.file("two");
    ASSERT_EQ(writeProjector(playerPath, first.data(), first.size(), one), ProjectorStatus::ok);
    ASSERT_EQ(writeProjector(one, second.data(), second.size(), two), ProjectorStatus::ok);

    const std::vector<uint8_t> bytes = readAll(two);
    // Had the first projector been copied whole, the size would also include the ten-frame movie
    // and a second trailer.
    EXPECT_EQ(bytes.size(), player.size() + second.size() + 8);
    std::vector<uint8_t> appended;
    ASSERT_TRUE(readAppendedMovie(two, appended));
    EXPECT_EQ(appended, second);
}

TEST_F(ProjectorFileTest, TrailersThatDoNotFitAreIgnored) {
    struct Case {
        const char* name;
        uint32_t marker;
        uint32_t length;
    };
    // Each file has 5000 bytes before its trailer, so 5001 is the smallest length that cannot fit.
    const Case cases[] = {
        {"length beyond the file", kProjectorMarker, 0x7FFFFFF0},
        {"length one past the file", kProjectorMarker, 5000 + 1},
        {"empty movie", kProjectorMarker, 0},
        {"wrong marker", 0xFA123457, 100},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = player;
        const std::vector<uint8_t> t = trailer(c.marker, c.length);
        file.insert(file.end(), t.begin(), t.end());
        const std::string path = dir.file("lying");
        writeBytes(path, file);
        EXPECT_FALSE(readProjectorTrailer(path).present) << c.name;
        std::vector<uint8_t> appended;
        EXPECT_FALSE(readAppendedMovie(path, appended)) << c.name;

        // Such a file counts as a plain player: all of it is copied.
        const std::vector<uint8_t> movie = movieWithFrames(1);
        const std::string out = dir.file("from-lying");
        ASSERT_EQ(writeProjector(path, movie.data(), movie.size(), out), ProjectorStatus::ok);
        EXPECT_EQ(readAll(out).size(), file.size() + movie.size() + 8) << c.name;
    }
    // Three bytes cannot hold a trailer. Both this and a file that doesn't exist are reported as
    // having none.
    writeBytes(dir.file("tiny"), {1, 2, 3});
    EXPECT_FALSE(readProjectorTrailer(dir.file("tiny")).present);
    EXPECT_FALSE(readProjectorTrailer(dir.file("missing")).present);
}

TEST_F(ProjectorFileTest, UnwritableOutputReportsErrorAndLeavesNoFile) {
    const std::vector<uint8_t> movie = movieWithFrames(1);
    const std::string out = dir.file("no-such-folder/out.exe");
    EXPECT_EQ(writeProjector(playerPath, movie.data(), movie.size(), out),
              ProjectorStatus::cannotCreateOutput);
    EXPECT_NE(::access(out.c_str(), F_OK), 0);
    EXPECT_EQ(writeProjector(dir.file("missing"), movie.data(), movie.size(), dir.file("x")),
              ProjectorStatus::cannotReadPlayer);
    EXPECT_EQ(writeProjector(playerPath, movie.data(), 0, dir.file("x")),
              ProjectorStatus::emptyMovie);
    // The two failing calls before this share the output name, so one check covers both.
    EXPECT_NE(::access(dir.file("x").c_str(), F_OK), 0);
}

TEST_F(ProjectorFileTest, ShortWriteRemovesPartialFileAndKeepsOldOutput) {
    const std::vector<uint8_t> movie = movieWithFrames(50);
    const std::string out = dir.file("out.exe");
    writeBytes(out, {'o', 'l', 'd'});
    // A file-size limit below the projector's size makes a write fall short.
    const auto writeUnderLimit = [&] {
        // By default, passing the file-size limit kills the process with this signal; ignored, the
        // write fails with an error that writeProjector can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        // 4096 is less than the 5000 bytes of the player alone, so the limit is hit whatever the
        // movie's size.
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        const ProjectorStatus s = writeProjector(playerPath, movie.data(), movie.size(), out);
        // The status travels to the parent as the exit code, and _exit skips the exit handlers
        // inherited from the test program.
        _exit(s == ProjectorStatus::writeFailed ? 0 : 1);
    };
    // EXPECT_EXIT runs the call in a child process, which keeps the lowered limit and the ignored
    // signal away from the other tests.
    EXPECT_EXIT(writeUnderLimit(), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(::access((out + ".partial").c_str(), F_OK), 0);
    EXPECT_EQ(readAll(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(ProjectorFileTest, RefusesToOverwriteThePlayerItself) {
    const std::vector<uint8_t> movie = movieWithFrames(1);
    EXPECT_EQ(writeProjector(playerPath, movie.data(), movie.size(), playerPath),
              ProjectorStatus::sameFileAsPlayer);
    EXPECT_EQ(readAll(playerPath), player);
}

}  // namespace
}  // namespace vexel::shell
