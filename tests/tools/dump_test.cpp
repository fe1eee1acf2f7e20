// vexel-dump run as a program: its output must not depend on the chunk size, and input
// that is not a movie gets a one-line reason and a non-zero exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/host/loopback_server.h"
#include "tests/support/tool_run.h"
#include "tools/moviewriter/actions.h"
#include "tools/moviewriter/definitions.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/shapes.h"
#include "tools/moviewriter/movie_writer.h"

namespace {

using namespace vexel::writer;

using vexel::testing::ToolRun;

ToolRun runDump(const std::string& args) { return vexel::testing::runTool("tools/vexel-dump", args); }

std::string writeTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = testing::TempDir() + name;
    EXPECT_TRUE(writeFile(path, bytes));
    return path;
}

std::vector<uint8_t> movieWithSprite(bool compressed) {
    // No header is given, so the writer's defaults apply. The JSON test below pins them: version
    // 7, 3072 / 256 = 12 frames a second and a stage of 11000 x 8000 twips.
    MovieWriter w;
    TagStream sprite;
    // The body is the text "a" and its closing zero byte. It goes into the sprite's own stream, as
    // do the two showFrame calls after it, so none of them adds to the main timeline, whose
    // frameCount of 2 comes from w alone.
    sprite.tag(43, std::vector<uint8_t>{'a', 0});
    sprite.showFrame();
    sprite.showFrame();
    defineSprite(w, 5, sprite);
    // The export comes before the first showFrame, so the name is still in the dump when the end
    // of the file is cut off.
    exportAssets(w, {{5, "Clip"}});
    w.showFrame();
    // The last argument asks for the long form of the tag header. The body's 100 bytes are the
    // length that the JSON test looks for.
    w.tag(12, std::vector<uint8_t>(100, 0), true);
    w.showFrame();
    return w.finish(compressed);
}

TEST(VexelDump, OutputDoesNotDependOnChunkSize) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int exitCode;  // a truncated movie is printed as far as it goes, then fails with 3
    } cases[] = {
        {"plain.vxm", movieWithSprite(false), 0},
        {"packed.vxm", movieWithSprite(true), 0},
        {"cut.vxm", [] {
             auto b = movieWithSprite(false);
             b.resize(b.size() - 10);  // truncated: the last frame never arrives
             return b;
         }(), 3},
    };
    for (const Case& c : cases) {
        std::string path = writeTemp(c.name, c.bytes);
        // A chunk of 100000 bytes holds the complete movie, so this run reads it in one piece and
        // is the reference for the others.
        ToolRun whole = runDump("--json --chunk 100000 " + path);
        ASSERT_EQ(whole.exitCode, c.exitCode) << c.name << whole.err;
        // One-byte chunks split every field that is longer than a byte, and 7 puts the cuts at
        // shifting places. A field must come out the same wherever it is cut, in the truncated
        // movie too.
        for (const char* chunk : {"1", "7", "1024"}) {
            ToolRun r = runDump(std::string("--json --chunk ") + chunk + " " + path);
            EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
            EXPECT_EQ(r.out, whole.out) << c.name << " chunk " << chunk;
        }
        // These runs leave the chunk size at its default and cover the plain text output as well
        // as JSON.
        for (const char* mode : {"", "--json "}) {
            ToolRun r = runDump(std::string(mode) + path);
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_NE(r.out.find("Clip"), std::string::npos) << c.name << " " << mode;
        }
    }
}

TEST(VexelDump, JsonReportsHeaderTagsAndCharacters) {
    std::string path = writeTemp("fields.vxm", movieWithSprite(false));
    ToolRun r = runDump("--json " + path);
    ASSERT_EQ(r.exitCode, 0);
    // The fields are looked for as text, so their order matters only inside one pattern. The
    // interval of 83 is the whole part of 1000 / 12 = 83.33 milliseconds.
    for (const char* expected :
         {"\"signature\":\"QVM\"", "\"version\":7", "\"frameRate\":3072", "\"frameCount\":2",
          "\"frameInterval\":83", "\"framesLoaded\":16000", "\"errorState\":0",
          "\"stage\":{\"xmin\":0,\"xmax\":11000,\"ymin\":0,\"ymax\":8000}",
          "{\"id\":5,\"kind\":\"sprite\"", "\"code\":39", "\"name\":\"FrameLabel\""})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    // The long-form frame-action tag reports its body length, not its header.
    EXPECT_NE(r.out.find("\"code\":12,\"name\":\"DoAction\",\"offset\":"), std::string::npos);
    // The closing brace makes sure that 100 is the full number. The pattern above stops before the
    // offset's value, so the tag may move in the file without breaking the test.
    EXPECT_NE(r.out.find("\"length\":100}"), std::string::npos);
}

TEST(VexelDump, RejectsWhatIsNotAMovie) {
    std::vector<uint8_t> good = movieWithSprite(false);
    std::vector<uint8_t> lower = good;
    // The signature is compared with its case: "qVM" is refused.
    lower[0] = 'q';
    std::vector<uint8_t> shortLength = good;
    // Bytes 4 to 7 hold the file length, lowest byte first. It becomes 7 here, less than the 8
    // bytes that signature, version and length take up themselves.
    shortLength[4] = 7;
    shortLength[5] = shortLength[6] = shortLength[7] = 0;
    // The cases fail at different depths: tiny.vxm has the right signature but stops after five
    // bytes, inside the length field, while text.vxm is long enough and has the wrong signature.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.vxm", {}},
        {"tiny.vxm", {'Q', 'V', 'M', 7, 1}},
        {"lower.vxm", lower},
        {"length7.vxm", shortLength},
        {"text.vxm", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
    };
    for (const Case& c : cases) {
        ToolRun r = runDump(writeTemp(c.name, c.bytes));
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
        // Asserted ahead of the one-line check, which an empty text would pass: find gives npos,
        // and size() - 1 wraps round to the same value.
        ASSERT_FALSE(r.err.empty()) << c.name;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    }
    ToolRun missing = runDump(testing::TempDir() + "no-such-movie.vxm");
    EXPECT_EQ(missing.exitCode, 1);
    ToolRun folder = runDump(testing::TempDir());
    EXPECT_EQ(folder.exitCode, 1);
    // The code is 2 although no x.vxm was written, so the options are checked before the movie is
    // opened.
    EXPECT_EQ(runDump("--chunk 0 x.vxm").exitCode, 2);
    EXPECT_EQ(runDump("--help").exitCode, 0);
}

// The same movie from a file, a file URL and an HTTP server that sends it in small pieces
// dumps identically; a server that answers 404 is a failure with a reason.
TEST(VexelDump, LoadsUrlsAsTheyArrive) {
    std::vector<uint8_t> movie = movieWithSprite(true);
    std::string path = writeTemp("served.vxm", movie);
    // The handler holds movie by reference. Since movie is declared before the server, it is
    // destroyed after it and outlives the requests.
    vexel::test::LoopbackServer server([&](vexel::test::LoopbackServer& srv, int fd) {
        std::string request = srv.readRequest(fd);
        if (request.find("GET /missing.vxm") == 0) {
            srv.sendAll(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        srv.sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(movie.size()) +
                            "\r\n\r\n");
        // The first piece carries the 8-byte file header and one byte more, so the reader meets
        // cuts inside tags and inside the compressed data. The last piece takes what is left: 100
        // bytes would go out as eleven pieces of 9 and one of 1.
        for (size_t at = 0; at < movie.size(); at += 9) {
            size_t n = std::min<size_t>(9, movie.size() - at);
            srv.sendAll(fd, std::string(reinterpret_cast<const char*>(movie.data() + at), n));
            // Without the pause the pieces could reach the reader joined together.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    ToolRun fromFile = runDump("--json " + path);
    ASSERT_EQ(fromFile.exitCode, 0);
    ToolRun fromHttp = runDump("--json " + base + "/served.vxm");
    EXPECT_EQ(fromHttp.exitCode, 0) << fromHttp.err;
    // Equal output also means that the dump doesn't name the source it was loaded from.
    EXPECT_EQ(fromHttp.out, fromFile.out);
    // The path starts with a slash, which gives the three slashes of a file URL without a host.
    ToolRun fromFileUrl = runDump("--json file://" + path);
    EXPECT_EQ(fromFileUrl.exitCode, 0) << fromFileUrl.err;
    EXPECT_EQ(fromFileUrl.out, fromFile.out);
    ToolRun missing = runDump(base + "/missing.vxm");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("404"), std::string::npos) << missing.err;
}

// A clip placed at depth 1 and moved 100 twips right on each of 6 frames; frame 3 is
// labelled. Frame dumps follow the moves; a jump back keeps the clip (same uid), as clips
// survive a rebuild that only changes their placement.
std::vector<uint8_t> movingClipMovie() {
    MovieWriter w;
    ShapeBuilder box;
    box.setFill1(box.addFill(FillStyle::solid(vexel::makeRgba(0, 0, 255))));
    box.rect(0, 0, 200, 200);
    box.writeTag(w, 1);
    // A one-frame sprite around the shape gives the dump a nested level, checked below as
    // "children".
    TagStream clip;
    Place2 inner;
    inner.characterId = 1;
    placeObject2(clip, inner);
    clip.showFrame();
    defineSprite(w, 2, clip);
    for (int f = 0; f < 6; ++f) {
        vexel::Matrix m;
        m.tx = 100 * f;
        Place2 p;
        // Only the first round names a character. Later rounds pass -1 with move set, which
        // changes the clip already at depth 1 instead of placing another. The offset counts from
        // the origin and not from the last frame, so tx runs 0, 100, up to 500.
        p.characterId = f == 0 ? 2 : -1;
        p.move = f > 0;
        p.depth = 1;
        // The matrix is a local of this round and only its address is stored, so placeObject2 has
        // to be called before the round ends.
        p.matrix = &m;
        placeObject2(w, p);
        // The label goes in before showFrame closes the frame; after it, the label would belong to
        // frame 4.
        if (f == 3) frameLabel(w, "middle");
        w.showFrame();
    }
    return w.finish(false);
}

TEST(VexelDump, FramesFollowTheTimelineAndSeeksKeepInstances) {
    std::string path = writeTemp("moving.vxm", movingClipMovie());
    ToolRun frames = runDump("--json --frames --max-frames 4 " + path);
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    // Scale is 16.16 fixed point, so 65536 is 1.0. The offsets 200 and 300 belong to frames 2 and
    // 3.
    for (const char* expected :
         {"{\"frame\":0,\"label\":null,\"objects\":[{\"depth\":1,\"id\":2,\"kind\":\"sprite\"",
          "\"children\":[{\"depth\":1,\"id\":1,\"kind\":\"shape\"",
          "\"matrix\":[65536,0,0,65536,200,0]", "{\"frame\":3,\"label\":\"middle\"",
          "\"matrix\":[65536,0,0,65536,300,0]"})
        EXPECT_NE(frames.out.find(expected), std::string::npos) << expected << "\n" << frames.out;
    EXPECT_EQ(frames.out.find("\"frame\":4,"), std::string::npos) << "--max-frames 4 shows 0..3";

    // The order matters: first forward to frame 5, then back to frame 1, which is the jump that
    // could replace the clip.
    ToolRun seek = runDump("--json --seek 5,1 " + path);
    ASSERT_EQ(seek.exitCode, 0) << seek.err;
    size_t at5 = seek.out.find("{\"frame\":5,");
    size_t at1 = seek.out.find("{\"frame\":1,");
    ASSERT_NE(at5, std::string::npos);
    ASSERT_NE(at1, std::string::npos);
    // The search runs on to the end of the output, but only frame 5 has an offset of 500, so a hit
    // can't come from frame 1.
    EXPECT_NE(seek.out.find("\"matrix\":[65536,0,0,65536,500,0]", at5), std::string::npos);
    EXPECT_NE(seek.out.find("\"matrix\":[65536,0,0,65536,100,0]", at1), std::string::npos);
    // Returns the first uid after the given position as text, from its key up to the comma.
    // Comparing the pieces as they are needs no number parsing.
    auto uidAfter = [&](size_t from) {
        size_t u = seek.out.find("\"uid\":", from);
        return seek.out.substr(u, seek.out.find(',', u) - u);
    };
    EXPECT_EQ(uidAfter(at5), uidAfter(at1)) << "the backward jump kept the instance";
    EXPECT_EQ(runDump("--seek 1,x " + path).exitCode, 2);
}

}  // namespace

// Scripted state per frame: the root's and each clip's variables as text, in the order they
// were made; a function or object is named by its type only.
TEST(VexelDump, FramesShowEachClipsVariables) {
    MovieWriter w({.version = 6});
    TagStream clip;
    clip.showFrame();
    defineSprite(w, 2, clip);
    Place2 p;
    p.characterId = 2;
    // The name is what lets the script below reach the clip as the variable "a", so the clip is
    // placed before the actions are added.
    p.name = "a";
    p.version = 6;
    placeObject2(w, p);
    // The script sets count to 1, then hp on the clip, with object, name and value on the stack in
    // that order. The function has an empty body, since its end label follows at once, and no
    // name, so it stays on the stack until setVariable stores it as f.
    frameActions(w, actionBytes("push \"count\", 1\nsetVariable\npush \"a\"\ngetVariable\npush \"hp\", "
                                "\"full\"\nsetMember\npush \"f\"\ndefineFunction \"\" Lf\nLf:\nsetVariable\n"));
    w.showFrame();
    // Only count is set again. It has to keep its place ahead of f, and f has to last from the
    // frame before.
    frameActions(w, actionBytes("push \"count\", 2\nsetVariable\nstop\n"));
    w.showFrame();
    std::string path = writeTemp("variables.vxm", w.finish(false));
    ToolRun frames = runDump("--json --frames " + path);
    ASSERT_EQ(frames.exitCode, 0) << frames.err;
    // The brace right after f closes the root's variables, so the clip "a" must not be listed
    // among them; its own hp is shown with the clip.
    for (const char* expected : {"{\"frame\":0,\"label\":null,\"variables\":{\"count\":\"1\",\"f\":\"[function]\"}",
                                 "\"name\":\"a\"", "\"variables\":{\"hp\":\"full\"}",
                                 "{\"frame\":1,\"label\":null,\"variables\":{\"count\":\"2\",\"f\":\"[function]\"}"})
        EXPECT_NE(frames.out.find(expected), std::string::npos) << expected << "\n" << frames.out;
}
