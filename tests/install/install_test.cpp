// The installed tree and the Debian package: every file a desktop needs is in place and
// valid, and the installed movie type recognises a movie by its content alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/tool_run.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel {
namespace {

using testing::runCommand;
using testing::shellQuote;

// Builds a movie with a single empty frame, enough for a file type check. The flag picks the plain
// or the compressed form; the two are tested apart because recognition by content has to work for
// both.
std::vector<uint8_t> smallMovie(bool compressed) {
    writer::MovieHeader header;
    header.stage = Rect::make(0, 100 * 20, 0, 80 * 20);
    writer::MovieWriter movie(header);
    movie.showFrame();
    return movie.finish(compressed);
}

// One installation into a temporary prefix, shared by the tests of this file.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vexel-install-XXXXXX";
        // mkdtemp replaces the X characters in the array itself, so the pattern must be writable.
        // This has to come first, because prefix and file both read root_.
        root_ = new std::string(mkdtemp(pattern));
        const testing::ToolRun install = runCommand(std::string(VEXEL_CMAKE_COMMAND) + " --install " +
                                                    shellQuote(VEXEL_BINARY_DIR) + " --prefix " +
                                                    shellQuote(prefix()));
        installOutput_ = new std::string(install.out + install.err);
        // The result is only stored here; SetUp asserts it before each test, so a failed
        // installation fails every test along with the installer's output.
        installed_ = install.exitCode == 0;
    }
    static void TearDownTestSuite() {
        // Removes the prefix together with everything the tests wrote beside it. The path helpers
        // must not be used after this point.
        std::filesystem::remove_all(*root_);
        delete root_;
        delete installOutput_;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << *installOutput_; }

    // The prefix is a folder below the root, so scratch files made with file() stay out of the
    // installed tree.
    static std::string prefix() { return *root_ + "/prefix"; }
    static std::string file(const std::string& name) { return *root_ + "/" + name; }
    static std::string share(const std::string& name) { return prefix() + "/share/" + name; }

    static inline std::string* root_ = nullptr;
    static inline std::string* installOutput_ = nullptr;
    static inline bool installed_ = false;
};

// Width and height from a PNG's header chunk.
std::pair<int, int> pngSize(const std::string& path) {
    const std::string bytes = testing::readWholeFile(path);
    // The signature takes 8 bytes, with the letters PNG at 1 to 3. The length and type of the
    // first chunk take 8 more, so width starts at 16 and height at 20, and 24 bytes are needed to
    // read both. {0, 0} matches no expected icon size.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto u32 = [&](size_t at) {
        // PNG numbers are big-endian: 00 00 01 00 is 256. The casts to uint8_t stop bytes of 0x80
        // and above from turning negative where char is signed.
        return int(uint8_t(bytes[at]) << 24 | uint8_t(bytes[at + 1]) << 16 | uint8_t(bytes[at + 2]) << 8 |
                   uint8_t(bytes[at + 3]));
    };
    return {u32(16), u32(20)};
}

TEST_F(InstallTest, TreeHoldsProgramsEntryIconsTypeManPagesAndCompletion) {
    for (const char* name : {"bin/vexel", "bin/vexel-dump", "bin/vexel-render",
                             "share/applications/vexel-player.desktop",
                             "share/icons/hicolor/scalable/apps/vexel-player.svg",
                             "share/mime/packages/vexel-movie.xml", "share/man/man1/vexel.1",
                             "share/man/man1/vexel-dump.1", "share/man/man1/vexel-render.1",
                             "share/bash-completion/completions/vexel",
                             "share/bash-completion/completions/vexel-dump",
                             "share/bash-completion/completions/vexel-render"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix() + "/" + name)) << name;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        // Reads the real dimensions from the image, so an icon saved in the wrong size folder is
        // caught.
        EXPECT_EQ(pngSize(share("icons/hicolor/" + dim + "/apps/vexel-player.png")), std::make_pair(size, size));
    }
    const testing::ToolRun validate =
        runCommand("desktop-file-validate " + shellQuote(share("applications/vexel-player.desktop")));
    EXPECT_EQ(validate.exitCode, 0) << validate.out << validate.err;
    const std::string entry = testing::readWholeFile(share("applications/vexel-player.desktop"));
    // The line breaks on both sides make this match a whole line, so extra arguments would fail.
    // %f stands for a single file path.
    EXPECT_NE(entry.find("\nExec=vexel %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nStartupWMClass=vexel-player\n"), std::string::npos);
    for (const char* page : {"vexel", "vexel-dump", "vexel-render"}) {
        // -l formats a local file without looking it up in the manual path. Warnings go to
        // standard error and need not change the exit code, so both are checked while the
        // formatted page is thrown away.
        const testing::ToolRun man = runCommand("man --warnings -l -Tutf8 " +
                                                shellQuote(share(std::string("man/man1/") + page + ".1")) +
                                                " >/dev/null");
        EXPECT_EQ(man.exitCode, 0) << page;
        EXPECT_EQ(man.err, "") << page;
    }
}

TEST_F(InstallTest, CompletionOffersOptionsAndValues) {
    const std::string script = shellQuote(share("bash-completion/completions/vexel-render"));
    // With bash -c, the argument after the command string becomes $0, which is how the script's
    // path gets in without nested quotes. COMP_WORDS and COMP_CWORD imitate what bash sets when
    // Tab is pressed; COMP_CWORD is the index of the word being completed.
    const testing::ToolRun run = runCommand(
        "bash -c 'shopt -s extglob; source \"$0\"; COMP_WORDS=(vexel-render --quality m); COMP_CWORD=2; "
        "_vexel_render; echo \"${COMPREPLY[*]}\"; COMP_WORDS=(vexel-dump --js); COMP_CWORD=1; _vexel_dump; "
        "echo \"${COMPREPLY[*]}\"; complete -p vexel'  " + script);
    // Each reply is printed as one line, so a second candidate would show up beside the first.
    // Only the vexel-render script was sourced, yet the functions of all three programs must be
    // there.
    EXPECT_EQ(run.out, "medium\n--json\ncomplete -F _vexel vexel\n") << run.err;
}

TEST_F(InstallTest, InstalledCopyNeedsNoRegistrationAndPrintsItsVersion) {
    // The three folders do not exist yet, so if the program writes any settings or data there, the
    // checks below see it.
    const std::string env = "env HOME=" + shellQuote(file("home")) + " XDG_DATA_HOME=" +
                            shellQuote(file("data")) + " XDG_CONFIG_HOME=" + shellQuote(file("config")) + " ";
    const testing::ToolRun reg = runCommand(env + shellQuote(prefix() + "/bin/vexel") + " --register-file-type");
    EXPECT_EQ(reg.exitCode, 0) << reg.err;
    EXPECT_NE(reg.out.find("is installed"), std::string::npos) << reg.out;
    EXPECT_FALSE(std::filesystem::exists(file("data")));
    EXPECT_FALSE(std::filesystem::exists(file("config")));
    for (const char* program : {"vexel", "vexel-dump", "vexel-render"}) {
        const testing::ToolRun version = runCommand(shellQuote(prefix() + "/bin/" + program) + " --version");
        EXPECT_EQ(version.exitCode, 0) << program;
        // rfind with position 0 tests only the start of the text. The space after the name keeps
        // "vexel-dump" from passing for "vexel".
        EXPECT_EQ(version.out.rfind(std::string(program) + " ", 0), 0u) << version.out;
        EXPECT_NE(version.out.find("player version 7,0,0,0"), std::string::npos) << version.out;
    }
}

// The database is built as the package's trigger builds it; the query goes through the
// desktop's content sniffing, so names without the extension still count.
TEST_F(InstallTest, MimeRuleRecognisesRenamedMovies) {
    // Compiles the installed rule files into the database that the queries read, so nothing below
    // can work if this fails. It writes into the shared tree, where tests that run later will find
    // the result.
    ASSERT_EQ(runCommand("update-mime-database " + shellQuote(share("mime"))).exitCode, 0);
    ASSERT_TRUE(writer::writeFile(file("renamed-plain"), smallMovie(false)));
    ASSERT_TRUE(writer::writeFile(file("renamed-compressed.data"), smallMovie(true)));
    // Junk content with the movie extension still counts as a movie, because the name alone
    // decides when the content matches no movie rule.
    ASSERT_TRUE(writer::writeFile(file("named.vxm"), {'j', 'u', 'n', 'k'}));
    // Begins with QVX, but a space and plain text follow. It must not be taken for a movie, so
    // those three letters cannot be the whole rule.
    ASSERT_TRUE(writer::writeFile(file("not-a-movie"), {'Q', 'V', 'X', ' ', 't', 'e', 'x', 't'}));
    // An empty data home keeps the user's own file types out of the answer. The installed tree is
    // searched first, and /usr/share supplies the system's general types. The desktop name selects
    // the GNOME branch of xdg-mime.
    const std::string env = "env XDG_CURRENT_DESKTOP=GNOME XDG_DATA_HOME=" + shellQuote(file("empty-data")) +
                            " XDG_DATA_DIRS=" + shellQuote(prefix() + "/share:/usr/share") + " ";
    const struct {
        const char* name;
        bool movie;
    } cases[] = {{"renamed-plain", true}, {"renamed-compressed.data", true}, {"named.vxm", true},
                 {"not-a-movie", false}};
    for (const auto& c : cases) {
        const testing::ToolRun query = runCommand(env + "xdg-mime query filetype " + shellQuote(file(c.name)));
        EXPECT_EQ(query.exitCode, 0) << c.name << query.err;
        // Compares two booleans, so this also fails when the plain text file is reported as a
        // movie. The line break is part of the tool's output.
        EXPECT_EQ(query.out == "application/x-vexel-movie\n", c.movie) << c.name << ": " << query.out;
    }
}

TEST_F(InstallTest, DebianPackageCarriesTheTreeAndItsTriggers) {
    // The package is built in its own folder below the root, so the glob that follows finds only
    // this run's result.
    const std::string out = file("package");
    const testing::ToolRun pack = runCommand(std::string(VEXEL_CPACK_COMMAND) + " -G DEB --config " +
                                             shellQuote(std::string(VEXEL_BINARY_DIR) + "/CPackConfig.cmake") +
                                             " -B " + shellQuote(out));
    ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
    // The star stays outside the quotes so that the shell expands it.
    const testing::ToolRun deb = runCommand("ls " + shellQuote(out) + "/*.deb");
    ASSERT_EQ(deb.exitCode, 0);
    const std::string debPath = deb.out.substr(0, deb.out.find('\n'));
    const testing::ToolRun contents = runCommand("dpkg-deb -c " + shellQuote(debPath));
    for (const char* path : {"./usr/bin/vexel", "./usr/bin/vexel-render", "./usr/bin/vexel-dump",
                             "./usr/share/applications/vexel-player.desktop",
                             "./usr/share/mime/packages/vexel-movie.xml",
                             "./usr/share/icons/hicolor/48x48/apps/vexel-player.png",
                             "./usr/share/man/man1/vexel.1", "./usr/share/bash-completion/completions/vexel"}) {
        // The listing ends each line with the path, so the added line break anchors the match.
        // Without it, "./usr/bin/vexel" would also be satisfied by "./usr/bin/vexel-render".
        EXPECT_NE(contents.out.find(std::string(path) + "\n"), std::string::npos) << path;
    }
    const std::string control = file("control");
    // Extracts the control files and maintainer scripts without installing the package.
    ASSERT_EQ(runCommand("dpkg-deb -e " + shellQuote(debPath) + " " + shellQuote(control)).exitCode, 0);
    const std::string triggers = testing::readWholeFile(control + "/triggers");
    // These entries wake the packages that keep the type and application databases, and noawait
    // means that dpkg does not hold this package back until they have finished.
    EXPECT_NE(triggers.find("activate-noawait /usr/share/mime/packages"), std::string::npos) << triggers;
    EXPECT_NE(triggers.find("activate-noawait /usr/share/applications"), std::string::npos);
    const std::string postinst = testing::readWholeFile(control + "/postinst");
    // dpkg passes the reason for the call as the first argument. One branch has to serve both
    // reasons, so the database is also refreshed when the script is called for a trigger.
    EXPECT_NE(postinst.find("configure|triggered)"), std::string::npos);
    EXPECT_NE(postinst.find("update-mime-database /usr/share/mime"), std::string::npos);
    EXPECT_NE(testing::readWholeFile(control + "/postrm").find("remove|purge)"), std::string::npos);
    // sh -n only parses the script, so a syntax error is found without touching the databases of
    // the machine that runs the test.
    EXPECT_EQ(runCommand("sh -n " + shellQuote(control + "/postinst")).exitCode, 0);
}

}  // namespace
}  // namespace vexel
