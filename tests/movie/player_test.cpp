/*
 * Checks how a player opens, reuses and empties its levels, how a requested abort is carried out,
 * and how a movie appended to another file is found and started. The level and abort tests build
 * small movies in memory and push them through a rig whose host records timer state and commands.
 * The projector tests go through a real temporary file instead, because the lookup takes a path.
 * In each case the state is read straight from the player's public fields after the call.
 */
#include "core/movie/player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/movie/projector.h"
#include "tests/movie/moviecore_fixtures.h"

namespace vexel {
namespace {

using namespace vexel::testing;

// Makes a movie of empty frames, so a test that uses it depends on loading alone and not on tags
// or actions.
Bytes smallMovie(int frames = 2) {
    return buildMovie([&](MovieWriter& w) {
        for (int i = 0; i < frames; ++i) w.showFrame();
    });
}

// The third argument of openLevel is what admits a built-in level: the same number gives null
// without it and a stream with it. The library level is opened last, which is why it, and not
// level 3, must sit directly behind level 0.
TEST(PlayerLevels, ReservedLevelsAndTargetPaths) {
    HeadlessHost host;
    Player player(&host);
    EXPECT_EQ(player.openLevel(Player::kFirstBuiltInLevel, false, false), nullptr);
    EXPECT_EQ(player.openLevel(Player::kLastBuiltInLevel, false, false), nullptr);
    MovieStream* builtIn = player.openLevel(Player::kLastBuiltInLevel, false, true);
    ASSERT_NE(builtIn, nullptr);
    MovieStream* three = player.openLevel(3, false, false);
    MovieStream* library = player.openLevel(Player::kInternalLibraryLevel, false, false);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(three->targetPath, "_level3");
    EXPECT_STREQ(library->targetPath, "_global");
    EXPECT_STREQ(player.level0.targetPath, "_level0");
    EXPECT_EQ(player.level0.nextLevel, library) << "new levels go first, behind level 0";
    EXPECT_EQ(player.findLevel(3), three);
    EXPECT_EQ(player.findLevel(4), nullptr);
    EXPECT_EQ(three->owner, &player);
    EXPECT_EQ(three->levelNumber, 3);
}

// The second argument is the keep flag. Both reopen calls must return the same stream object, so
// pointers to a level stay good across a reload; without the flag the data goes and framesLoaded
// drops to -1, ready for a new load.
TEST(PlayerLevels, ReopeningALevelUnloadsItUnlessKept) {
    PlayerRig rig;
    rig.load(smallMovie());
    MovieStream* two = rig.player.openLevel(2, false, false);
    // Chunks of 7 bytes make the load run in many small steps, while the reload below passes the
    // movie in one.
    feed(*two, smallMovie(3), 7, true);
    ASSERT_NE(two->data, nullptr);
    EXPECT_TRUE(two->firstFrameSeen);
    EXPECT_EQ(rig.player.openLevel(2, true, false), two);
    EXPECT_NE(two->data, nullptr) << "the keep flag leaves the loaded movie";
    EXPECT_EQ(rig.player.openLevel(2, false, false), two);
    EXPECT_EQ(two->data, nullptr);
    EXPECT_EQ(two->framesLoaded, -1);
    EXPECT_FALSE(two->firstFrameSeen);
    feed(*two, smallMovie(3), 1000, true);
    EXPECT_EQ(two->framesLoaded, MovieStream::kAllFramesLoaded) << "the level loads again";
}

// Level 0 is a member of the player, so opening it again returns the same address and has to empty
// it in place. Other levels, libraries, the display tree and the timer all go with it.
TEST(PlayerLevels, LoadingIntoLevelZeroReplacesEverything) {
    PlayerRig rig;
    rig.load(smallMovie());
    rig.player.openLevel(5, false, false);
    rig.player.openLibrary("lib.vxm");
    EXPECT_TRUE(rig.player.started);
    EXPECT_TRUE(rig.host.timerRunning);
    MovieStream* zero = rig.player.openLevel(0, false, false);
    EXPECT_EQ(zero, &rig.player.level0);
    EXPECT_EQ(rig.player.findLevel(5), nullptr);
    EXPECT_EQ(rig.player.libraries, nullptr);
    EXPECT_FALSE(rig.player.started);
    EXPECT_FALSE(rig.host.timerRunning);
    EXPECT_EQ(zero->data, nullptr);
    EXPECT_EQ(rig.player.frameDriver.stage.root.firstChild, nullptr);
}

TEST(PlayerAbort, CheckAbortOnlyActsOnARequest) {
    PlayerRig rig;
    rig.load(smallMovie());
    EXPECT_FALSE(rig.player.checkAbort());
    EXPECT_EQ(rig.host.hostCommandCount, 0);
    EXPECT_NE(rig.player.level0.data, nullptr);
    // The request only sets things up; the quit command and the reset happen in checkAbort, so a
    // caller has to poll it.
    rig.player.requestAbort();
    EXPECT_TRUE(rig.player.checkAbort());
    EXPECT_EQ(rig.host.hostCommandCount, 1);
    EXPECT_STREQ(rig.host.lastCommand, "quit");
    EXPECT_FALSE(rig.player.started);
    EXPECT_FALSE(rig.player.checkAbort()) << "the flag is cleared by the reset";
}

// Holds one temporary file per test, named after the running test so that tests do not share a
// file. Call write before using path; TearDown removes whatever path names last.
class ProjectorFile : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path.c_str()); }

    void write(const Bytes& bytes) {
        path = ::testing::TempDir() + "projector_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Lays out filler, movie, then an 8-byte trailer of magic and length, each low byte first.
    // With a movie of L bytes the file is 3000 + L + 8 long, so the movie's start is found as file
    // size - 8 - L = 3000.
    static Bytes projector(const Bytes& movie, uint32_t magic, uint32_t length) {
        Bytes file(3000, 0x90);  // the "executable"
        file.insert(file.end(), movie.begin(), movie.end());
        for (uint32_t v : {magic, length})
            for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
        return file;
    }

    std::string path;
};

TEST_F(ProjectorFile, AppendedMovieIsLoadedIntoLevelZero) {
    Bytes movie = buildMovie([](MovieWriter& w) {
        // Three bodies of 900 bytes push the movie past 2700 bytes, so loading has more to move
        // than a header and one frame.
        for (int i = 0; i < 3; ++i) w.tag(77, Bytes(900, uint8_t(i)));
        w.showFrame();
    });
    write(projector(movie, kProjectorMagic, uint32_t(movie.size())));
    AppendedMovie found;
    ASSERT_TRUE(findAppendedMovie(path.c_str(), found));
    EXPECT_EQ(found.offset, 3000);
    EXPECT_EQ(found.length, movie.size());
    HeadlessHost host;
    Player player(&host);
    ASSERT_TRUE(loadAppendedMovie(player, path.c_str()));
    EXPECT_EQ(player.level0.bytesLoaded, int32_t(movie.size()));
    EXPECT_EQ(player.level0.framesLoaded, MovieStream::kAllFramesLoaded);
    EXPECT_TRUE(player.level0.loaded);
    EXPECT_TRUE(player.started);
    EXPECT_EQ(std::string(player.level0.url), "file://" + path);
}

// Each trailer breaks one thing: a magic off in its last digit, a magic with its bytes in reverse
// order, and a right magic whose length of 1 << 30 is far larger than the file. None may leave
// data behind or start the player.
TEST_F(ProjectorFile, WrongTrailersStartEmpty) {
    Bytes movie = smallMovie();
    const std::pair<uint32_t, uint32_t> trailers[] = {
        {0xFA123457u, uint32_t(movie.size())}, {0x563412FAu, uint32_t(movie.size())}, {kProjectorMagic, 1u << 30}};
    for (auto [magic, length] : trailers) {
        write(projector(movie, magic, length));
        // A fresh player for each trailer keeps one round's state from hiding a failure in the
        // next.
        HeadlessHost host;
        Player player(&host);
        EXPECT_FALSE(loadAppendedMovie(player, path.c_str())) << std::hex << magic;
        EXPECT_EQ(player.level0.data, nullptr);
        EXPECT_FALSE(player.started);
    }
    // Three bytes cannot hold the 8-byte trailer, so the lookup must give up before computing an
    // offset from the file size.
    write(Bytes{0x56, 0x34, 0x12});
    AppendedMovie found;
    EXPECT_FALSE(findAppendedMovie(path.c_str(), found)) << "shorter than a trailer";
    EXPECT_FALSE(findAppendedMovie("/nonexistent/vexel/projector", found));
}

}  // namespace
}  // namespace vexel
