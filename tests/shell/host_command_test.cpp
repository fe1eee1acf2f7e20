/*
 * Covers the commands a movie can send to its host, from text to running program. The first tests
 * feed tables of strings to the parsers for command names, command URLs, boolean arguments and
 * program names. The launch tests then start real shell scripts from a temporary command folder
 * and look for the marker file a script leaves behind.
 */
#include "host/shell/host_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "host/shell/program_launcher.h"
#include "shell_test_support.h"

namespace vexel::shell {
namespace {

TEST(HostCommandTest, CommandsCompareWithoutCase) {
    const std::pair<const char*, HostCommand> cases[] = {
        {"quit", HostCommand::quit},          {"FullScreen", HostCommand::fullscreen},
        {"ALLOWSCALE", HostCommand::allowscale}, {"showMenu", HostCommand::showmenu},
        {"Exec", HostCommand::exec},          {"trapAllKeys", HostCommand::trapallkeys},
        {"quit ", HostCommand::unknown},      {"full screen", HostCommand::unknown},
        {"", HostCommand::unknown},           {nullptr, HostCommand::unknown},
    };
    // Names are not trimmed, so "quit " is unknown. Null is a valid input to the parser but not to
    // the stream, hence the replacement text in the message.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseHostCommand(text), expected) << (text ? text : "(null)");
    }
}

TEST(HostCommandTest, CommandUrlPrefix) {
    std::string command;
    EXPECT_TRUE(splitCommandUrl("mdcommand:FullScreen", command));
    EXPECT_EQ(command, "FullScreen");
    // The prefix matches without regard to case, and an empty rest still counts as a command URL.
    // The prefix has to stand at the very start and include its colon.
    EXPECT_TRUE(splitCommandUrl("MDCommand:", command));
    EXPECT_EQ(command, "");
    EXPECT_FALSE(splitCommandUrl("http://example.com/MDCommand:quit", command));
    EXPECT_FALSE(splitCommandUrl("MDCommand", command));
    EXPECT_FALSE(splitCommandUrl(nullptr, command));
}

TEST(HostCommandTest, BooleanArguments) {
    const std::pair<const char*, bool> cases[] = {
        {"YES", true},   {"yes", true},     {"True", true},   {"1", true},
        {"-2.5", true},  {" 3 ", true},     {"1e3", true},    {"0", false},
        {"0.0", false},  {"-0", false},     {"", false},      {"no", false},
        {"false", false}, {"nonsense", false}, {"nan", false}, {"inf", false},
        {"0x10", false}, {"1abc", false},   {"yes please", false}, {nullptr, false},
    };
    // Apart from yes and true, the text has to be a finite decimal number other than zero, with
    // spaces around it allowed. So " 3 " and "1e3" are true, while "1abc", "0x10", "nan" and "-0"
    // are false.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseBooleanArgument(text), expected) << (text ? text : "(null)");
    }
}

TEST(HostCommandTest, ProgramNamesCannotNameAPath) {
    const std::pair<const char*, bool> cases[] = {
        {"run.sh", true},  {"Tool_2.bin", true}, {"a", true},     {"..x", true},
        {"", false},       {".", false},         {"..", false},   {"../run", false},
        {"a/b", false},    {"a\\b", false},      {"c:run", false}, {"run me", false},
        {"-rf", false},    {"run;ls", false},    {"r\xC3\xA9", false}, {nullptr, false},
    };
    // Dots are allowed as long as the name is not "." or ".." itself, so "..x" passes. Separators,
    // spaces, shell characters and bytes outside ASCII are refused.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(isValidProgramName(text), expected) << (text ? text : "(null)");
    }
}

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(commandFolder(dir.path()).c_str(), 0755), 0);
    }
    void writeScript(const std::string& name, const std::string& body) {
        const std::string path = commandFolder(dir.path()) + "/" + name;
        // The stream is closed at the end of the statement; a script still open for writing could
        // not be executed.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    // Polls for up to about 5 seconds because the launched program runs on its own. True means
    // that the file exists, not that its content is complete.
    bool waitForFile(const std::string& path) {
        for (int i = 0; i < 500; ++i) {
            if (::access(path.c_str(), F_OK) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    testing::TempDir dir;
};

TEST_F(LaunchTest, StartsProgramInTheCommandFolderWithoutArguments) {
    // The script writes its argument count to a relative path, so the marker also proves that it
    // was started with the command folder as working directory.
    writeScript("touch_it.sh", "echo \"$#\" > ran_here\n");
    ASSERT_TRUE(launchCommandProgram(dir.path(), "touch_it.sh"));
    const std::string marker = commandFolder(dir.path()) + "/ran_here";
    ASSERT_TRUE(waitForFile(marker));
    // The shell creates the marker before echo fills it, so a short pause lets the number arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(marker);
    std::string argumentCount;
    in >> argumentCount;
    EXPECT_EQ(argumentCount, "0");
}

TEST_F(LaunchTest, RefusesPathsAndMissingPrograms) {
    writeScript("touch_it.sh", "touch ran_here\n");
    // This path leads to a script that does exist, so the refusal comes from the form of the name.
    EXPECT_FALSE(launchCommandProgram(dir.path(), "../mdcommand/touch_it.sh"));
    EXPECT_FALSE(launchCommandProgram(dir.path(), "absent.sh"));
    // Gives a wrongly started script time to leave its marker before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(::access((commandFolder(dir.path()) + "/ran_here").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vexel::shell
