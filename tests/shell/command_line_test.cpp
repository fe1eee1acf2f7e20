/*
 * Checks how command-line arguments turn into a CommandLine value, and how the quote and directory
 * helpers treat odd input. The option cases go through parse, which puts a program name in front
 * of the arguments and calls parseCommandLine; the checks then read the mode first and the fields
 * that belong to it. The two helpers are called directly, with no parsing involved.
 */
#include "host/shell/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexel::shell {
namespace {

CommandLine parse(std::vector<const char*> args) {
    // Slot 0 holds a program name as in main, so parse({"--help"}) passes a count of 2 with the
    // option at index 1. The vector is a copy, so the insertion leaves the caller's table row
    // alone.
    args.insert(args.begin(), "vexel");
    return parseCommandLine(int(args.size()), args.data());
}

TEST(CommandLineTest, Modes) {
    EXPECT_EQ(parse({}).mode, CommandLine::Mode::play);
    EXPECT_TRUE(parse({}).movie.empty());
    EXPECT_EQ(parse({"--help"}).mode, CommandLine::Mode::help);
    EXPECT_EQ(parse({"--version"}).mode, CommandLine::Mode::version);
    EXPECT_EQ(parse({"--bogus"}).mode, CommandLine::Mode::error);
    EXPECT_EQ(parse({"a.vxm", "b.vxm"}).mode, CommandLine::Mode::error);

    const CommandLine play = parse({"http://example.com/m.vxm"});
    EXPECT_EQ(play.mode, CommandLine::Mode::play);
    EXPECT_EQ(play.movie, "http://example.com/m.vxm");
}

TEST(CommandLineTest, TraceGoesWithAMovieOnEitherSide) {
    struct Case {
        std::vector<const char*> args;
        CommandLine::Mode mode;
        const char* movie;
        bool trace;
    };
    const Case cases[] = {
        {{"--trace", "m.vxm"}, CommandLine::Mode::play, "m.vxm", true},
        {{"m.vxm", "--trace"}, CommandLine::Mode::play, "m.vxm", true},
        {{"--trace"}, CommandLine::Mode::play, "", true},
        {{"m.vxm"}, CommandLine::Mode::play, "m.vxm", false},
        {{"--trace", "a.vxm", "b.vxm"}, CommandLine::Mode::error, "", false},
        {{"--trace", "--bogus"}, CommandLine::Mode::error, "", false},
    };
    // The two error rows start with --trace and still expect trace to be false and the movie
    // empty: a failed parse hands back nothing it had read before the error.
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.mode, c.mode) << c.args.size();
        EXPECT_EQ(line.movie, c.movie);
        EXPECT_EQ(line.trace, c.trace);
    }
}

TEST(CommandLineTest, MuteAndVolumeSetTheDesktopSound) {
    const CommandLine both = parse({"--mute", "m.vxm", "--volume", "40"});
    EXPECT_EQ(both.mode, CommandLine::Mode::play);
    EXPECT_EQ(both.movie, "m.vxm");
    EXPECT_TRUE(both.mute);
    EXPECT_EQ(both.volume, 40);
    const CommandLine plain = parse({"m.vxm"});
    EXPECT_FALSE(plain.mute);
    EXPECT_EQ(plain.volume, 100);
    // Out of range on both sides, a word and an empty value. Each fails the whole parse instead of
    // falling back to the default of 100.
    for (const char* bad : {"201", "-1", "loud", ""})
        EXPECT_EQ(parse({"--volume", bad, "m.vxm"}).mode, CommandLine::Mode::error) << bad;
    EXPECT_EQ(parse({"m.vxm", "--volume"}).mode, CommandLine::Mode::error);
}

TEST(CommandLineTest, CreateProjector) {
    const CommandLine ok = parse({"--create-projector", "m.vxm", "-o", "out.exe"});
    EXPECT_EQ(ok.mode, CommandLine::Mode::createProjector);
    EXPECT_EQ(ok.movie, "m.vxm");
    EXPECT_EQ(ok.output, "out.exe");
    EXPECT_EQ(parse({"--create-projector", "-o", "out.exe", "m.vxm"}).movie, "m.vxm");
    EXPECT_EQ(parse({"--create-projector", "m.vxm"}).mode, CommandLine::Mode::error);
    EXPECT_EQ(parse({"--create-projector", "m.vxm", "-o"}).mode, CommandLine::Mode::error);
    EXPECT_EQ(parse({"--create-projector", "a", "b", "-o", "c"}).mode, CommandLine::Mode::error);
}

TEST(CommandLineTest, QuotesAroundTheMovieAreRemoved) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"my movie.vxm\"", "my movie.vxm"}, {"\"open.vxm", "open.vxm"},
        {"plain.vxm", "plain.vxm"},           {"\"\"", ""},
        {"\"", ""},                           {"in\"side", "in\"side"},
    };
    // A lone quote gives an empty string, so one character must not be removed as both the opening
    // and the closing quote. Quotes inside the name stay.
    for (const auto& [in, out] : cases) EXPECT_EQ(stripArgumentQuotes(in), out) << in;
}

TEST(CommandLineTest, DirectoryOfPaths) {
    EXPECT_EQ(directoryOf("/usr/bin/vexel"), "/usr/bin");
    // The root keeps its slash, since cutting at the last separator would leave nothing.
    EXPECT_EQ(directoryOf("/vexel"), "/");
    EXPECT_EQ(directoryOf("vexel"), ".");
    EXPECT_FALSE(currentExecutablePath().empty());
}

}  // namespace
}  // namespace vexel::shell
