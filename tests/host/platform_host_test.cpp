#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/platform/platform_host.h"
#include "tests/host/loopback_server.h"
#include "tests/host/process_helpers.h"

namespace vexel {
namespace {

TEST(PlatformHostTest, FetchesUrlsAndFilesWithAStartAndPumpLoop) {
    // A proxy named in the environment could take the request away from the loopback server.
    unsetenv("http_proxy");
    test::LoopbackServer server([](test::LoopbackServer& s, int fd) {
        s.readRequest(fd);
        test::LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody");
    });
    HeadlessPlatformHost host;
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/m.vxm";
    FetchRequest request;
    request.requestId = 5;
    request.url = url.c_str();
    request.host = "127.0.0.1";
    request.port = server.port();
    request.path = "/m.vxm";
    std::string body;
    EXPECT_TRUE(host.fetchAll(request, body, 5000));
    EXPECT_EQ(body, "body");

    test::TempDir dir;
    std::string path = dir.path + "/local.txt";
    std::ofstream(path) << "on disk";
    FetchRequest local;
    local.requestId = 6;
    local.url = path.c_str();
    local.schemeKind = UrlSchemeKind::localPath;
    EXPECT_TRUE(host.fetchAll(local, body, 1000));
    EXPECT_EQ(body, "on disk");
    local.url = "/no/such/file";
    EXPECT_FALSE(host.fetchAll(local, body, 1000));
}

TEST(PlatformHostTest, WindowStandInsFollowFocusAndBounds) {
    HeadlessPlatformHost host;
    host.keysDown[65] = true;
    host.keysToggled[20] = true;
    EXPECT_TRUE(host.isKeyDown(65));
    EXPECT_TRUE(host.isKeyToggled(20));
    EXPECT_FALSE(host.isKeyDown(300));
    EXPECT_FALSE(host.isKeyDown(-1));
    host.focused = false;
    EXPECT_FALSE(host.isKeyDown(65)) << "keys count only with the focus";
    EXPECT_FALSE(host.isKeyToggled(20));

    for (int kind = kCursorHidden; kind < kCursorKindCount; ++kind) EXPECT_TRUE(host.setCursor(CursorKind(kind)));
    EXPECT_FALSE(host.setCursor(kCursorKindCount));
    // The refused value leaves the last accepted kind in place, which the loop set to
    // kCursorKindCount - 1.
    EXPECT_EQ(host.cursorKind, kCursorTextBeam);

    host.clientRect = {0, 0, 100, 50};
    host.mouse = {150, -20};
    // The position is clamped into the client rectangle: x 150 becomes 99, the last column inside
    // a width of 100, and y -20 becomes 0.
    Point p = host.getCursorPosition();
    EXPECT_EQ(p.x, 99);
    EXPECT_EQ(p.y, 0);

    ASSERT_NE(host.clipboard(), nullptr);
    // Length 5 counts the terminating zero after the four characters.
    host.clipboard()->setClipboardText("a\r\nb", 5);
    char* text = host.clipboard()->getClipboardText(5);
    EXPECT_STREQ(text, "a\nb");
    // The returned text belongs to the caller and is released with free.
    std::free(text);
    EXPECT_NE(host.fontService(), nullptr);
    EXPECT_NE(host.soundDevice(), nullptr);
    EXPECT_NE(host.sharedMemory(), nullptr);
    EXPECT_NE(host.fileService(), nullptr);
}

}  // namespace
}  // namespace vexel
