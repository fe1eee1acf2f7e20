// The three programs as command-line tools: one-line usage errors with their exit codes,
// "-" for standard input and output, --json in every mode of vexel-dump, the image format
// taken from the output's name, and the progress line of long renders on a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/tool_run.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"
#include "tools/moviewriter/shapes.h"

namespace {

using namespace vexel::writer;
using vexel::testing::runCommand;
using vexel::testing::shellQuote;
using vexel::testing::ToolRun;

// The build folder comes in as a string literal, and the three tool paths below are built from it.
// It has to stay above them, because constants in one source file are initialised from top to
// bottom.
const std::string kBuild = VEXEL_BINARY_DIR;
const std::string kDump = kBuild + "/tools/vexel-dump";
const std::string kRender = kBuild + "/tools/vexel-render";
const std::string kPlayer = kBuild + "/host/shell/vexel";

// A failed write is recorded by EXPECT_TRUE, but the path still comes back: ASSERT macros can't be
// used in a function that returns a value. Each test in this file uses names of its own, so none
// overwrites another's movie.
std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + name;
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
}

// Two frames at 12.5 fps: a red square, then frame actions that trace twice and stop.
std::vector<uint8_t> tracedMovie() {
    MovieHeader header;
    header.stage = vexel::Rect::make(0, 2000, 0, 2000);
    // The rate is fixed point with 8 fraction bits: 0x0C80 is 3200, and 3200 / 256 = 12.5. The
    // JSON test below expects both numbers.
    header.frameRate = 0x0C80;
    MovieWriter w(header);
    backgroundColour(w, vexel::makeRgba(255, 255, 255));
    ShapeBuilder square(2);
    square.setFill0(square.addFill(FillStyle::solid(vexel::makeRgba(255, 0, 0))));
    // In twips, 20 to the pixel, so the square covers 10 to 50 px each way on a stage of 100 px.
    // The pixel checks at (30, 30) and (5, 5) depend on these numbers.
    square.rect(200, 200, 1000, 1000);
    square.writeTag(w, 1);
    Place2 p;
    p.characterId = 1;
    placeObject2(w, p);
    w.showFrame();
    // Added after the first showFrame, the actions belong to the second frame, which the dump
    // calls frame 1 because it counts from 0.
    frameActions(w, actionBytes("push \"first\"\ntrace\npush \"second\"\ntrace\nstop\n"));
    w.showFrame();
    return w.finish(false);
}

// What python's json module makes of a command's output: the sorted top-level keys, or
// the error it raised.
std::string jsonKeys(const std::string& command, const std::string& expression = "sorted(d)") {
    // The expression lands inside a single-quoted shell word, so its own strings need double
    // quotes. It sees the parsed document as d and is pasted into print(...), so values separated
    // by commas come out on one line with spaces between them. Output that isn't valid JSON stops
    // python before the print.
    return runCommand(command + " | python3 -c 'import json,sys; d=json.load(sys.stdin); print(" + expression + ")'")
        .out;
}

TEST(ToolCommandLines, ErrorsNameTheProblemAndExitWithTheirCode) {
    const std::string movie = writeTemp("cli.vxm", tracedMovie());
    std::vector<uint8_t> cut = tracedMovie();
    // The header still announces the full length, so this is a movie that ends early (exit code
    // 3), not something that fails to be a movie (exit code 1).
    cut.resize(cut.size() - 12);
    const std::string truncated = writeTemp("cli-cut.vxm", cut);
    const std::string junk = writeTemp("cli-junk.vxm", {'<', 'h', 't', 'm', 'l', '>', ' ', ' ', ' '});
    // Exit code 2 marks a command line the tool refuses, 1 a movie or an output that can't be
    // used, and 3 a truncated movie. The message is a fragment that has to occur somewhere in
    // standard error. In the --size case "0x5" means width 0 and height 5, not a hexadecimal
    // number.
    struct Case {
        std::string command;
        int exitCode;
        const char* message;
    } cases[] = {
        {kDump, 2, "no movie given"},
        {kDump + " --chunk 0 " + movie, 2, "--chunk needs a number of bytes from 1 to 2147483647"},
        {kDump + " --max-frames x " + movie, 2, "from 1 to 2147483647"},
        {kDump + " --bogus " + movie, 2, "unknown option --bogus"},
        {kDump + " --frames --run " + movie, 2, "cannot be combined"},
        {kDump + " " + movie + " " + movie, 2, "only one movie"},
        {kDump + " " + testing::TempDir() + "absent.vxm", 1, "not found"},
        {kDump + " " + truncated, 3, "truncated: "},
        {kDump + " --json " + truncated, 3, "bytes its header announces"},
        {kRender + " " + movie, 2, "no output given"},
        {kRender + " " + movie + " -o x.jpg", 2, "name it .png or .ppm"},
        {kRender + " " + movie + " -o x.png --size 0x5", 2, "--size needs WxH with each from 1 to 16384, not \"0x5\""},
        {kRender + " " + movie + " -o x.png --zoom 50", 2, "at most 20"},
        {kRender + " " + movie + " -o x.png --repeat 0", 2, "from 1 to 1000000"},
        {kRender + " " + movie + " -o x.png --format", 2, "--format needs a pixel format from 0 to 8"},
        {kRender + " " + movie + " -o x.png --quality ultra", 2, "low, medium, high or best"},
        {kRender + " " + testing::TempDir() + "absent.vxm -o x.png", 1, "not found"},
        {kPlayer + " --bogus", 2, "unknown option: --bogus"},
        {kPlayer + " a.vxm b.vxm", 2, "only one movie"},
        {kPlayer + " --register-file-type extra", 2, "takes no argument"},
        {kPlayer + " --create-projector " + movie, 2, "-o OUTPUT"},
        {kPlayer + " --create-projector " + junk + " -o " + testing::TempDir() + "p", 1, "cli-junk.vxm: it is not a movie"},
        {kPlayer + " --create-projector " + movie + " -o /nonexistent-dir/p", 1, "(/nonexistent-dir/p: No such file"},
    };
    for (const Case& c : cases) {
        const ToolRun r = runCommand(c.command);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.command << "\n" << r.err;
        // The first newline must be the last character, which allows one line only. An empty text
        // would pass as well, since size() - 1 wraps round to npos, so it is the message check
        // above that rules out silence.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.command << ": one line\n" << r.err;
        if (c.exitCode == 2) EXPECT_NE(r.err.find(" --help)"), std::string::npos) << c.command;
        // A truncated movie is still printed as far as it goes.
        if (c.exitCode == 3) EXPECT_NE(r.out.find("QVM"), std::string::npos) << c.command;
    }
}

TEST(ToolCommandLines, DashIsStandardInputAndOutput) {
    const std::string movie = writeTemp("pipe.vxm", tracedMovie());
    const std::string fromFile = testing::TempDir() + "pipe-file.png";
    ASSERT_EQ(runCommand(kRender + " " + movie + " -o " + fromFile).exitCode, 0);
    // The reference picture was rendered without --quality, so equality shows three things:
    // standard input reads like a named file, standard output carries the image bytes and nothing
    // else, and HIGH is accepted in capitals and gives the default's picture.
    const ToolRun piped = runCommand("cat " + movie + " | " + kRender + " - -o - --quality HIGH");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, vexel::testing::readWholeFile(fromFile));

    const ToolRun dumpFile = runCommand(kDump + " --json " + movie);
    const ToolRun dumpPipe = runCommand(kDump + " --json - < " + movie);
    EXPECT_EQ(dumpPipe.exitCode, 0) << dumpPipe.err;
    EXPECT_EQ(dumpPipe.out, dumpFile.out);
    // A movie whose name starts with a dash, after "--".
    const ToolRun dashed = runCommand("cd " + testing::TempDir() + " && cp pipe.vxm ./-dash.vxm && " + kDump +
                                      " --json -- -dash.vxm && " + kRender + " -- -dash.vxm -o dash.png");
    // The steps are joined by &&, so exit code 0 covers the copy, the dump and the render. The
    // render must still read -o as an option after "--" and the dashed name, because a render
    // without an output is an error.
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
    // Both tools write to the same stream here, so equality also means that the render printed
    // nothing on standard output.
    EXPECT_EQ(dashed.out, dumpFile.out);
}

TEST(ToolCommandLines, OutputFormatFollowsTheName) {
    const std::string movie = writeTemp("format.vxm", tracedMovie());
    // The extension is in capitals to check that its case doesn't matter.
    const std::string ppm = testing::TempDir() + "format.PPM";
    ASSERT_EQ(runCommand(kRender + " " + movie + " -o " + ppm).exitCode, 0);
    const std::string bytes = vexel::testing::readWholeFile(ppm);
    const std::string header = "P6\n100 100\n255\n";
    // The header takes 15 bytes and each pixel 3, which makes 30015. This is an assertion because
    // substr below throws when its start lies past the end of a short file.
    ASSERT_EQ(bytes.size(), header.size() + 100 * 100 * 3);
    EXPECT_EQ(bytes.compare(0, header.size(), header), 0);
    // Pixel (30, 30) is inside the red square, (5, 5) is the white background.
    auto pixel = [&](int x, int y) { return bytes.substr(header.size() + size_t(y * 100 + x) * 3, 3); };
    // Pixel (30, 30) starts at 15 + (30 * 100 + 30) * 3 = 9105. The explicit length is needed
    // because the literal holds zero bytes; without it the expected string would end after its
    // first byte.
    EXPECT_EQ(pixel(30, 30), std::string("\xff\x00\x00", 3));
    EXPECT_EQ(pixel(5, 5), std::string("\xff\xff\xff", 3));
    // Standard output has no name to take a format from, and PNG is what is expected then. The
    // letters start at index 1, after the signature's first byte.
    const std::string png = runCommand(kRender + " " + movie + " -o -").out;
    EXPECT_EQ(png.compare(1, 3, "PNG"), 0);
}

TEST(ToolCommandLines, JsonWorksWithEveryMode) {
    const std::string movie = writeTemp("modes.vxm", tracedMovie());
    // The value 16000 is a marker that every frame is present, not a count. The number of frames,
    // 2, is in completeFrames.
    EXPECT_EQ(jsonKeys(kDump + " --json " + movie,
                       "d[\"frameRate\"], d[\"framesPerSecond\"], d[\"framesLoaded\"], d[\"framesLoadedMeaning\"], "
                       "d[\"completeFrames\"]"),
              "3200 12.5 16000 every frame present 2\n");
    EXPECT_EQ(jsonKeys(kDump + " --json --frames " + movie, "len(d[\"frames\"])"), "2\n");
    EXPECT_EQ(jsonKeys(kDump + " --json --seek 1,0 " + movie, "\"frames\" in d"), "True\n");
    // Turns each action list into a tuple that ends in whether the list has more than two lines.
    // The wording of the listing is not pinned, and one expression serves both --actions and
    // --compiled.
    const std::string lists = "[(l[\"timeline\"], l[\"frame\"], l[\"kind\"], len(l[\"lines\"]) > 2) for l in d[\"actionLists\"]]";
    EXPECT_EQ(jsonKeys(kDump + " --json --actions " + movie, lists), "[('movie', 1, 'frame actions', True)]\n");
    // The list defines no function, so its compiled listing has no lines.
    EXPECT_EQ(jsonKeys(kDump + " --json --compiled " + movie, lists), "[('movie', 1, 'frame actions', False)]\n");
    // Both traces are made in the second frame, so the run has to get past the first.
    EXPECT_EQ(jsonKeys(kDump + " --json --run " + movie, "d[\"traces\"]"), "['first', 'second']\n");
    const ToolRun text = runCommand(kDump + " " + movie);
    EXPECT_NE(text.out.find("framesLoaded 16000 (every frame present), 2 complete frames"), std::string::npos)
        << text.out;
}

// script(1) gives the render a terminal; a pipe gets no progress at all.
TEST(ToolCommandLines, LongRendersShowProgressOnlyOnATerminal) {
    const std::string movie = writeTemp("long.vxm", tracedMovie());
    // The movie has two frames, but 150 intervals at 12.5 fps are 12 seconds of movie time, enough
    // to bring up the progress line.
    const std::string command = kRender + " " + movie + " --frame 150 -o " + testing::TempDir() + "long.png";
    // With -q script prints no messages of its own, -e passes on the command's exit code, and -c
    // takes the command as one argument, hence shellQuote. The typescript goes to /dev/null.
    // Standard output and error share the one terminal, so progress is looked for in out.
    const ToolRun onTerminal = runCommand("script -qec " + shellQuote(command) + " /dev/null");
    EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("\rvexel-render: frame 150 of 150"), std::string::npos) << onTerminal.out;
    // A carriage return and the erase-to-end-of-line sequence wipe the progress line.
    EXPECT_NE(onTerminal.out.find("\r\033[K"), std::string::npos);
    const ToolRun piped = runCommand(command);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
    // Even on a terminal, a render without --frame stays quiet.
    const ToolRun shortRender = runCommand("script -qec " + shellQuote(kRender + " " + movie + " -o " +
                                                                        testing::TempDir() + "short.png") + " /dev/null");
    EXPECT_EQ(shortRender.out.find("frame"), std::string::npos) << shortRender.out;
}

// From a build folder the player registers only when asked, inside the XDG folders, and
// the desktop's own tools then know the type, its default player and a renamed movie.
TEST(ToolCommandLines, BuildFolderPlayerRegistersTheMovieTypeWhenAsked) {
    // The process id keeps runs at the same time out of each other's folders.
    const std::string root = testing::TempDir() + "register-" + std::to_string(::getpid());
    // HOME and the XDG folders all point below root, so the user's own settings are neither read
    // nor changed, while /usr/share keeps the system's types visible. The text ends in a space
    // because commands are appended to it directly.
    const std::string env = "env -u XDG_CURRENT_DESKTOP HOME=" + shellQuote(root + "/home") + " XDG_DATA_HOME=" +
                            shellQuote(root + "/data") + " XDG_CONFIG_HOME=" + shellQuote(root + "/config") +
                            " XDG_DATA_DIRS=/usr/share ";
    const ToolRun reg = runCommand(env + kPlayer + " --register-file-type");
    ASSERT_EQ(reg.exitCode, 0) << reg.err;
    EXPECT_NE(reg.out.find("now opens .vxm movies"), std::string::npos) << reg.out;
    EXPECT_EQ(runCommand(env + "xdg-mime query default application/x-vexel-movie").out, "vexel-player.desktop\n");
    ASSERT_TRUE(writeFile(root + "/renamed", tracedMovie()));
    // The file has no extension, so only its contents can give the type away. The desktop is set
    // for this query alone; the other commands run with it unset.
    EXPECT_EQ(runCommand(env + "XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype " + root + "/renamed").out,
              "application/x-vexel-movie\n");
    // The test wrote "renamed" itself. With -A names that start with a dot would show too, and
    // "home" is absent, so the player put nothing in HOME.
    EXPECT_EQ(runCommand("cd " + root + " && ls -A").out, "config\ndata\nrenamed\n") << "nothing beside the XDG folders";
    // Another program chosen as the default stays the default.
    ASSERT_TRUE(writeFile(root + "/data/applications/other-player.desktop",
                          [] {
                              const std::string text = "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\n"
                                                       "MimeType=application/x-vexel-movie;\n";
                              return std::vector<uint8_t>(text.begin(), text.end());
                          }()));
    ASSERT_EQ(runCommand(env + "xdg-mime default other-player.desktop application/x-vexel-movie").exitCode, 0);
    // Registering a second time has to succeed and still leave the choice made just before it
    // alone.
    ASSERT_EQ(runCommand(env + kPlayer + " --register-file-type").exitCode, 0);
    EXPECT_EQ(runCommand(env + "xdg-mime query default application/x-vexel-movie").out, "other-player.desktop\n");
    // Reached only when the assertions above hold; a failed one returns early and leaves the
    // folder in place.
    runCommand("rm -rf " + shellQuote(root));
}

TEST(ToolCommandLines, PlayerWithoutADisplaySaysHowToRenderInstead) {
    const std::string movie = writeTemp("nodisplay.vxm", tracedMovie());
    // The first round has no display at all, the second names one where no server is expected to
    // answer. Both have to end in the same message.
    for (const std::string display : {"", "DISPLAY=:93 "}) {
        // QT_QPA_PLATFORM is removed because a setting such as offscreen would let the player
        // start without a display. Assignments in env apply after the -u options, so the second
        // round's DISPLAY survives.
        const ToolRun r = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display + kPlayer +
                                     " " + movie);
        EXPECT_EQ(r.exitCode, 1) << display << r.err;
        EXPECT_NE(r.err.find("vexel: needs a display"), std::string::npos) << display << r.err;
        EXPECT_NE(r.err.find("vexel-render"), std::string::npos);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << display << r.err;
    }
}

}  // namespace
