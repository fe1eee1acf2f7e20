/*
 * Registers the movie file type in temporary data and config folders and then reads back the files
 * that appear there. The first run is checked for the desktop entry, MIME type, icon, default
 * application and databases; later tests prepare or edit files beforehand to show what a run must
 * leave alone. The remaining tests cover the helpers for finding a default in a list and for
 * quoting the program path. Running them needs the desktop-file-validate tool as well as the tools
 * that build the databases.
 */
#include "host/shell/file_type_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "shell_test_support.h"

namespace vexel::shell {
namespace {

// A file that cannot be opened reads as an empty string, so a search for expected text fails
// instead of stopping the test.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to read it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class RegistrationTest : public ::testing::Test {
protected:
    // Just the config folder is made in advance; registration has to create the folders it needs
    // under the data folder.
    void SetUp() override { ::mkdir(paths.configHome.c_str(), 0755); }
    testing::TempDir dir;
    // Must stay below dir: members are initialised in the order of declaration, and these paths
    // are built from it.
    RegistrationPaths paths{dir.file("data"), dir.file("config")};
    std::string desktop() const { return paths.dataHome + "/applications/vexel-player.desktop"; }
    std::string mimePackage() const { return paths.dataHome + "/mime/packages/vexel-movie.xml"; }
    std::string dataList() const { return paths.dataHome + "/applications/mimeapps.list"; }
    std::string userList() const { return paths.configHome + "/mimeapps.list"; }
};

TEST_F(RegistrationTest, FirstRunWritesEntryTypeIconDefaultAndDatabases) {
    RegistrationResult result;
    ASSERT_TRUE(registerFileType(paths, "/opt/vexel dir/vexel", &result));
    EXPECT_TRUE(result.desktopEntryWritten);
    EXPECT_TRUE(result.mimeTypeWritten);
    EXPECT_TRUE(result.iconWritten);
    EXPECT_TRUE(result.defaultSet);
    EXPECT_TRUE(result.databasesUpdated);
    const std::string entry = readText(desktop());
    EXPECT_NE(entry.find("Exec=\"/opt/vexel dir/vexel\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-vexel-movie;"), std::string::npos);
    EXPECT_NE(entry.find("Icon=vexel-player\n"), std::string::npos);
    EXPECT_NE(entry.find("StartupWMClass=vexel-player\n"), std::string::npos);
    EXPECT_NE(readText(mimePackage()).find("<match type=\"string\" value=\"ZVM\" offset=\"0\"/>"),
              std::string::npos);
    EXPECT_NE(readText(paths.dataHome + "/icons/hicolor/scalable/apps/vexel-player.svg").find("<svg"),
              std::string::npos);
    EXPECT_EQ(defaultApplicationIn(readText(userList()), kMovieMimeType), kDesktopEntryName);
    // What the two database tools built from the files written.
    EXPECT_NE(readText(paths.dataHome + "/applications/mimeinfo.cache").find("application/x-vexel-movie=vexel-player.desktop"),
              std::string::npos);
    EXPECT_NE(readText(paths.dataHome + "/mime/types").find("application/x-vexel-movie"), std::string::npos);
    EXPECT_EQ(::system(("desktop-file-validate '" + desktop() + "'").c_str()), 0);
}

TEST_F(RegistrationTest, PathsThatAnEntryCannotHoldAreRefusedAndOthersQuoted) {
    // A line break would split the Exec line of the entry, so registration has to fail before the
    // desktop file is written.
    EXPECT_FALSE(registerFileType(paths, "/tmp/odd\nname/vexel", nullptr));
    EXPECT_NE(::access(desktop().c_str(), F_OK), 0);
    // Leading dash, dollar, percent, backslash and quotes can be escaped, so this path is accepted
    // and the validator must still pass the entry.
    ASSERT_TRUE(registerFileType(paths, "/tmp/-odd $name %u \\ \"q\"/vexel", nullptr));
    EXPECT_EQ(::system(("desktop-file-validate '" + desktop() + "' >/dev/null").c_str()), 0);
    EXPECT_FALSE(registerFileType(RegistrationPaths{}, "/opt/vexel", nullptr));
}

TEST_F(RegistrationTest, OnlyAPrefixWithTheInstalledEntryCountsAsInstalled) {
    ASSERT_EQ(::system(("mkdir -p '" + dir.file("usr/bin") + "' '" + dir.file("usr/share/applications") + "'").c_str()), 0);
    // No program file is created at these paths, so the answer rests on the path and on the entry.
    // For usr/bin/vexel the entry is looked for in usr/share/applications; usr/vexel fails even
    // with that entry present.
    EXPECT_FALSE(isInstalledCopy(dir.file("usr/bin/vexel")));
    writeText(dir.file("usr/share/applications/vexel-player.desktop"), "[Desktop Entry]\n");
    EXPECT_TRUE(isInstalledCopy(dir.file("usr/bin/vexel")));
    EXPECT_FALSE(isInstalledCopy(dir.file("usr/vexel")));
}

TEST_F(RegistrationTest, RerunRefreshesCommandButKeepsTypeIconAndDefault) {
    ASSERT_TRUE(registerFileType(paths, "/old/vexel", nullptr));
    writeText(mimePackage(), "edited by the user");
    std::string entry = readText(desktop());
    // Replaces the value between "Icon=" and the end of its line. The value starts 5 characters
    // after the match, and for "Icon=vexel-player" the computed length is 12.
    entry.replace(entry.find("Icon=") + 5, entry.find('\n', entry.find("Icon=")) -
                  entry.find("Icon=") - 5, "my-icon");
    writeText(desktop(), entry);

    RegistrationResult result;
    ASSERT_TRUE(registerFileType(paths, "/new/vexel", &result));
    // Both flags are false because the first run already wrote the type and set the default. Only
    // the command in the Exec line is expected to change.
    EXPECT_FALSE(result.mimeTypeWritten);
    EXPECT_FALSE(result.defaultSet);
    const std::string refreshed = readText(desktop());
    EXPECT_NE(refreshed.find("Exec=\"/new/vexel\" %f"), std::string::npos);
    EXPECT_EQ(refreshed.find("/old/vexel"), std::string::npos);
    EXPECT_NE(refreshed.find("Icon=my-icon\n"), std::string::npos);
    EXPECT_EQ(readText(mimePackage()), "edited by the user");
}

TEST_F(RegistrationTest, UserChosenDefaultIsNeverReplaced) {
    // The added association names another program and comes first, so code that took the first
    // matching line would read the wrong section. The file must come back byte for byte the same.
    const std::string userList = "[Added Associations]\napplication/x-vexel-movie=x.desktop\n"
                                 "[Default Applications]\ntext/plain=editor.desktop\n"
                                 "application/x-vexel-movie=other-player.desktop\n";
    writeText(paths.configHome + "/mimeapps.list", userList);
    RegistrationResult result;
    ASSERT_TRUE(registerFileType(paths, "/opt/vexel", &result));
    EXPECT_FALSE(result.defaultSet);
    EXPECT_EQ(readText(paths.configHome + "/mimeapps.list"), userList);
    EXPECT_NE(::access(dataList().c_str(), F_OK), 0);
}

TEST_F(RegistrationTest, DefaultChosenInTheOlderDataListIsKeptToo) {
    ASSERT_EQ(::system(("mkdir -p '" + paths.dataHome + "/applications'").c_str()), 0);
    writeText(dataList(), "[Default Applications]\napplication/x-vexel-movie=other.desktop\n");
    RegistrationResult result;
    ASSERT_TRUE(registerFileType(paths, "/opt/vexel", &result));
    EXPECT_FALSE(result.defaultSet);
    // The user list would take precedence over the data list, so writing a default there would
    // override the choice. A user list that was not created also gives an empty string here.
    EXPECT_EQ(defaultApplicationIn(readText(userList()), kMovieMimeType), "");
}

TEST_F(RegistrationTest, DefaultIsAddedToAnExistingListWithoutLosingEntries) {
    writeText(userList(), "[Default Applications]\ntext/plain=editor.desktop\n");
    ASSERT_TRUE(registerFileType(paths, "/opt/vexel", nullptr));
    const std::string list = readText(userList());
    EXPECT_EQ(defaultApplicationIn(list, "text/plain"), "editor.desktop");
    EXPECT_EQ(defaultApplicationIn(list, kMovieMimeType), kDesktopEntryName);
}

TEST(MimeappsParsingTest, OnlyTheDefaultSectionCounts) {
    // Spaces around the key and the value are dropped, while a trailing semicolon is kept as part
    // of the value. A matching line under another section, or before the first section header,
    // gives an empty string.
    const std::string text = "[Added Associations]\napplication/x-vexel-movie=added.desktop\n"
                             "[Default Applications]\n  application/x-vexel-movie = a.desktop\n";
    EXPECT_EQ(defaultApplicationIn(text, kMovieMimeType), "a.desktop");
    EXPECT_EQ(defaultApplicationIn("[Added Associations]\napplication/x-vexel-movie=b.desktop\n",
                                   kMovieMimeType),
              "");
    EXPECT_EQ(defaultApplicationIn("[Default Applications]\napplication/x-vexel-movie=a.desktop;\n",
                                   kMovieMimeType),
              "a.desktop;");
    EXPECT_EQ(defaultApplicationIn("application/x-vexel-movie=a.desktop\n", kMovieMimeType), "");
}

TEST(DesktopEntryQuotingTest, EscapesReservedCharacters) {
    // Reserved characters take a quoting backslash, itself escaped as a string value.
    EXPECT_EQ(quoteExecArgument("/a b/c"), "\"/a b/c\"");
    // Each of the three reserved characters ends up behind two backslashes: one quotes it, and
    // string escaping doubles that one. A backslash in the path is itself reserved, so the single
    // one in the next case becomes four.
    EXPECT_EQ(quoteExecArgument("/x\"$`y"), "\"/x\\\\\"\\\\$\\\\`y\"");
    EXPECT_EQ(quoteExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");
    // A lone percent sign would start a field code in an Exec line, so it is doubled.
    EXPECT_EQ(quoteExecArgument("/100%"), "\"/100%%\"");
}

}  // namespace
}  // namespace vexel::shell
