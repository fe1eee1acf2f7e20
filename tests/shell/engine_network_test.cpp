// Network movies arrive through the platform fetch into level 0, failures are reported
// in a message box, the shutdown page is requested on exit, and traces print on request.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <cstring>

#include "core/movie/player.h"
#include "host/shell/movie_view.h"
#include "host/shell/player_bridge_p.h"
#include "host/shell/player_window.h"
#include "host/shell/shell_host.h"
#include "shell_test_support.h"
#include "tests/host/loopback_server.h"
#include "tools/moviewriter/display.h"
#include "tools/moviewriter/movie_writer.h"

namespace vexel::shell {
namespace {

std::vector<uint8_t> servedMovie() {
    writer::MovieHeader header;
    // In twentieths of a pixel, so the view is expected to become 180 by 90 once the movie has
    // loaded.
    header.stage = Rect::make(0, 180 * 20, 0, 90 * 20);
    writer::MovieWriter movie(header);
    writer::backgroundColour(movie, makeRgba(40, 90, 160));
    for (int i = 0; i < 3; ++i) movie.showFrame();
    return movie.finish();
}

std::string httpReply(const std::string& status, const std::string& body) {
    // The length is taken from the body, so the client can tell a complete reply from one that was
    // cut short.
    return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Answers every request with `reply`, sent in two parts so the movie arrives in pieces.
test::LoopbackServer::Handler replyWith(std::string reply) {
    // The reply is captured by value because the server calls the handler after this function has
    // returned.
    return [reply](test::LoopbackServer& server, int fd) {
        server.readRequest(fd);
        const size_t half = reply.size() / 2;
        test::LoopbackServer::sendAll(fd, reply.substr(0, half));
        // The pause makes it likely that the halves arrive as separate reads, so the movie has to
        // be put together from pieces.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        test::LoopbackServer::sendAll(fd, reply.substr(half));
    };
}

// Answers the first modal message box that appears within `ms`, keeping its text; the
// box may open at any time during the event loop that follows.
void answerMessageBoxWhenShown(QString* text, int ms = 5000) {
    // Both objects live on the heap because this function returns before any box appears. The
    // handler frees them after the first box or when the time is up; until then the caller's text
    // must stay alive.
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [poll, clock, text, ms] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            *text = box->text();
            // The text is copied before the click, since the click closes the box. Afterwards the
            // pointer is only compared with null.
            box->button(QMessageBox::Ok)->click();
        }
        if (box != nullptr || clock->elapsed() > ms) {
            poll->stop();
            // Deletion is deferred because this code runs inside the timer's own signal; the clock
            // has no such tie and is deleted directly.
            poll->deleteLater();
            delete clock;
        }
    });
    poll->start(10);
}

class NetworkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::application();
        window = std::make_unique<PlayerWindow>(PlayerWindow::Options{false, "/nonexistent"},
                                                createPlayerBridge);
    }
    PlayerBridge& bridge() { return static_cast<PlayerBridge&>(window->bridge()); }
    std::string urlOf(const test::LoopbackServer& server, const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    // Runs the event loop until the transfer ended (or five seconds passed).
    void waitForTransfer() {
        // Waiting has to run the event loop, as the transfer makes its progress there. The time
        // limit turns a stuck transfer into a failed check instead of a hang.
        QElapsedTimer clock;
        clock.start();
        while (bridge().isTransferring() && clock.elapsed() < 5000) QTest::qWait(10);
        EXPECT_FALSE(bridge().isTransferring());
    }

    std::unique_ptr<PlayerWindow> window;
};

TEST_F(NetworkWindowTest, MovieOfAUrlLoadsAsItArrives) {
    const std::vector<uint8_t> movie = servedMovie();
    test::LoopbackServer server(replyWith(httpReply("200 OK", std::string(movie.begin(), movie.end()))));
    const std::string url = urlOf(server, "/movies/served.vxm");
    // Success here means only that the transfer was started; whether a movie arrives is known
    // after the wait.
    ASSERT_TRUE(window->openMovie(QString::fromStdString(url)));
    waitForTransfer();
    ASSERT_TRUE(bridge().isFullyLoaded());
    EXPECT_EQ(window->view().size(), QSize(180, 90));
    std::vector<uint8_t> held;
    ASSERT_TRUE(bridge().movieData(held));
    // The bytes must match exactly: both parts in order, with no trace of the reply's headers.
    EXPECT_EQ(held, movie);
    EXPECT_STREQ(bridge().player().level0.url, url.c_str());
    ASSERT_EQ(server.received().size(), 1u);
    // Compares the start of the request line and leaves the minor HTTP version open.
    EXPECT_EQ(server.received()[0].rfind("GET /movies/served.vxm HTTP/1.", 0), 0u);
}

TEST_F(NetworkWindowTest, TypedUrlWithSpacesIsEncodedAndTitled) {
    const std::vector<uint8_t> movie = servedMovie();
    test::LoopbackServer server(replyWith(httpReply("200 OK", std::string(movie.begin(), movie.end()))));
    const std::string url = urlOf(server, "/my movies/a b.vxm");
    ASSERT_TRUE(window->openMovie(QString::fromStdString(url)));
    // Checked before the event loop runs again, while the title still carries a percentage in
    // brackets. The title keeps the address as typed, and only the request sent to the server has
    // its spaces written as %20.
    EXPECT_TRUE(window->windowTitle().startsWith(QString::fromStdString(url) + " (")) << window->windowTitle().toStdString();
    waitForTransfer();
    // Brings the title up to date before it is compared; the percentage must be gone now.
    window->refreshStatus();
    ASSERT_TRUE(bridge().isFullyLoaded());
    EXPECT_EQ(window->windowTitle(), QString::fromStdString(url) + " - Quorvadyne Vexel Player 7");
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].rfind("GET /my%20movies/a%20b.vxm HTTP/1.", 0), 0u) << server.received()[0];
}

TEST_F(NetworkWindowTest, FailedTransfersAreReportedInAMessageBox) {
    test::LoopbackServer missing(replyWith(httpReply("404 Not Found", "gone")));
    test::LoopbackServer text(replyWith(httpReply("200 OK", "this is not a movie at all")));
    // Three ways to fail: the server answers with an error status, the data is not a movie, and no
    // connection is made at all.
    const struct {
        std::string url;
        const char* reason;
    } cases[] = {
        {urlOf(missing, "/none.vxm"), "status 404"},
        {urlOf(text, "/text.vxm"), "not a movie"},
        {"http://127.0.0.1:1/refused.vxm", "transfer failed"},
    };
    for (const auto& c : cases) {
        QString shown;
        // Set up before opening, because the box appears later, from the event loop. Unlike a
        // missing local file, a bad address still lets openMovie return true.
        answerMessageBoxWhenShown(&shown);
        ASSERT_TRUE(window->openMovie(QString::fromStdString(c.url))) << c.url;
        waitForTransfer();
        QElapsedTimer clock;
        // The transfer can be over before the text of the box has been captured, so the text gets
        // a wait of its own.
        clock.start();
        while (shown.isEmpty() && clock.elapsed() < 5000) QTest::qWait(10);
        EXPECT_TRUE(shown.contains(QString::fromStdString(c.url))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
        EXPECT_FALSE(bridge().isLoaded());
    }
}

TEST_F(NetworkWindowTest, OpeningAnotherMovieDropsTheTransferInProgress) {
    const std::vector<uint8_t> movie = servedMovie();
    test::LoopbackServer slow([&movie](test::LoopbackServer& server, int fd) {
        server.readRequest(fd);
        const std::string reply = httpReply("200 OK", std::string(movie.begin(), movie.end()));
        // Thirty bytes end in the middle of the second header line, so the client never sees a
        // complete reply and the transfer stays in progress.
        test::LoopbackServer::sendAll(fd, reply.substr(0, 30));
        server.holdOpen();
    });
    ASSERT_TRUE(window->openMovie(QString::fromStdString(urlOf(slow, "/slow.vxm"))));
    QTest::qWait(100);
    EXPECT_TRUE(bridge().isTransferring());
    testing::TempDir dir;
    ASSERT_TRUE(writer::writeFile(dir.file("local.vxm"), movie));
    ASSERT_TRUE(window->openMovie(QString::fromStdString(dir.file("local.vxm"))));
    // No event loop runs between opening the local movie and this check, so the old transfer must
    // be dropped during openMovie.
    EXPECT_FALSE(bridge().isTransferring());
    // Gives late messages of the dropped transfer a chance to arrive; they must not disturb the
    // new movie.
    QTest::qWait(50);
    EXPECT_TRUE(bridge().isFullyLoaded());
    EXPECT_NE(std::string(bridge().player().level0.url).find("local.vxm"), std::string::npos);
}

// The shutdown page the script work names is what the test's seam answers.
std::string shutdownPage;

struct TestShutdownPage : ShutdownPage {
    bool shutdownUrl(char* out, int32_t capacity) override {
        // The copy includes the terminating zero, so the text must be shorter than the capacity:
        // 10 characters need room for 11. An empty page returns false, which means there is
        // nothing to request.
        if (shutdownPage.empty() || int32_t(shutdownPage.size()) >= capacity) return false;
        std::memcpy(out, shutdownPage.c_str(), shutdownPage.size() + 1);
        return true;
    }
} testShutdownPage;

TEST_F(NetworkWindowTest, ClosingRequestsTheShutdownPageOnceWithAPlainGet) {
    test::LoopbackServer server(replyWith(httpReply("200 OK", std::string(1000, 'x'))));
    Player& player = bridge().player();
    // The Player keeps a plain pointer. The object has static storage, so it is still valid when
    // the fixture destroys the window after the test.
    player.shutdownPage = &testShutdownPage;
    shutdownPage = urlOf(server, "/bye?user=1");
    window->show();
    window->close();
    // Cleared straight after closing, so the address must have been fetched from the seam within
    // close(). It also keeps the page from leaking into later tests.
    shutdownPage.clear();
    const std::vector<std::string> requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /bye?user=1 HTTP/1.", 0), 0u) << requests[0];
    // Neither a content type nor a content length may appear in the request.
    EXPECT_EQ(requests[0].find("Content-"), std::string::npos);  // no body
}

TEST_F(NetworkWindowTest, ClosingWithoutAShutdownPageRequestsNothing) {
    test::LoopbackServer server(replyWith(httpReply("200 OK", "")));
    bridge().player().shutdownPage = &testShutdownPage;
    shutdownPage.clear();
    window->show();
    window->close();
    // A request that should not exist cannot be waited for, so the test allows some time for one
    // to show up.
    QTest::qWait(50);
    EXPECT_EQ(server.connections(), 0);
}

TEST(ShellTraceTest, TracesPrintOneLineEachOnlyWhenEnabled) {
    testing::application();
    PlayerWindow window(PlayerWindow::Options{false, "/nonexistent"}, createPlayerBridge);
    ::testing::internal::CaptureStdout();
    window.host().trace("hidden");
    window.host().setTraceEnabled(true);
    window.host().trace("first");
    window.host().trace("second line");
    // A null text prints nothing, not even an empty line: the expected output holds just the two
    // lines above it.
    window.host().trace(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "first\nsecond line\n");
}

TEST(ShellServicesTest, TheWindowHandsOutThePlatformServices) {
    testing::application();
    PlayerWindow window(PlayerWindow::Options{false, "/nonexistent"}, createPlayerBridge);
    HostServices& host = window.host();
    // A dynamic_cast of null is null, so each check proves both that the service exists and that
    // it has the expected type.
    EXPECT_NE(dynamic_cast<SdlSoundDevice*>(host.soundDevice()), nullptr);
    EXPECT_NE(dynamic_cast<RoutedFetchService*>(host.fetchService()), nullptr);
    EXPECT_NE(dynamic_cast<LinuxSocketService*>(host.socketService()), nullptr);
    EXPECT_NE(dynamic_cast<FontconfigFontService*>(host.fontService()), nullptr);
    EXPECT_NE(dynamic_cast<ClipboardText*>(host.clipboard()), nullptr);
    EXPECT_NE(dynamic_cast<PosixFileService*>(host.fileService()), nullptr);
    EXPECT_NE(dynamic_cast<PosixSharedMemory*>(host.sharedMemory()), nullptr);
}

// A local file is read during the call and never waits in the routing table, so a
// receiver that goes away at once is safe.
TEST(ShellServicesTest, LocalFetchesAreReportedAtOnceAndNetworkOnesThroughTheQueue) {
    testing::application();
    PlayerWindow window(PlayerWindow::Options{false, "/nonexistent"}, createPlayerBridge);
    auto* fetch = dynamic_cast<RoutedFetchService*>(window.host().fetchService());
    ASSERT_NE(fetch, nullptr);
    // Gathers the body from the data messages, where value is the number of bytes. Finished and
    // failed both count as an end, so a fetch reported twice would show up as 2.
    struct Collector final : FetchReceiver {
        std::string body;
        int ends = 0;
        void fetchMessage(const FetchMessage& m) override {
            if (m.kind == HostMessageKind::fetchData && m.data != nullptr)
                body.append(reinterpret_cast<const char*>(m.data), size_t(m.value));
            if (m.kind == HostMessageKind::fetchFinished || m.kind == HostMessageKind::fetchFailed) ++ends;
        }
    };
    testing::TempDir dir;
    ASSERT_TRUE(writer::writeFile(dir.file("a.txt"), {'a', 'b', 'c'}));
    // The request holds only a pointer to the address, so the string needs a name and must outlive
    // the call.
    const std::string fileUrl = "file://" + dir.file("a.txt");
    FetchRequest local;
    local.requestId = 5;
    local.url = fileUrl.c_str();
    local.schemeKind = UrlSchemeKind::file;
    Collector atOnce;
    ASSERT_TRUE(fetch->startFetch(local, &atOnce));
    // Nothing runs the event loop after startFetch, so the data and the end message must both have
    // come during the call.
    EXPECT_EQ(atOnce.body, "abc");
    EXPECT_EQ(atOnce.ends, 1);
    EXPECT_FALSE(fetch->isRouting(5));

    test::LoopbackServer server(replyWith(httpReply("200 OK", "served")));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x";
    FetchRequest remote;
    std::string host, path;
    ASSERT_TRUE(fetchRequestFor(url, remote, host, path));
    remote.requestId = 6;
    Collector later;
    ASSERT_TRUE(fetch->startFetch(remote, &later));
    // The network request has only been started here, so its number must stay registered until the
    // end message has been delivered; after that the entry is gone.
    EXPECT_TRUE(fetch->isRouting(6));
    QElapsedTimer clock;
    clock.start();
    while (later.ends == 0 && clock.elapsed() < 5000) QTest::qWait(10);
    EXPECT_EQ(later.body, "served");
    EXPECT_EQ(later.ends, 1);
    EXPECT_FALSE(fetch->isRouting(6));
}

// Text fields reach the window system's clipboard: line ends as the clipboard rules make
// them, the code page for old movies and Unicode for new ones.
TEST(ShellClipboardTest, MovieTextGoesThroughTheSystemClipboard) {
    testing::application();
    PlayerWindow window(PlayerWindow::Options{false, "/nonexistent"}, createPlayerBridge);
    ClipboardService* clipboard = window.host().clipboard();
    ASSERT_NE(clipboard, nullptr);
    QClipboard* system = QGuiApplication::clipboard();
    // The system side holds CR LF line ends and the movie side expects a single LF.
    system->setText(QString::fromUtf8("one\r\ntwo \xC3\xA9"));
    char* text = clipboard->getClipboardText(7);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "one\ntwo \xC3\xA9");
    // The text is handed over to the caller, who releases it with std::free, so it must come from
    // the matching allocator.
    std::free(text);
    // The same clipboard content read for version 5: the accented letter is the single byte E9,
    // where version 7 got the two UTF-8 bytes C3 A9.
    text = clipboard->getClipboardText(5);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "one\ntwo \xE9");  // the code page's byte for the accented letter
    std::free(text);
    EXPECT_TRUE(clipboard->clipboardHasText());

    clipboard->setClipboardText("smile \xF0\x9F\x98\x80", 7);
    EXPECT_EQ(system->text(), QString::fromUtf8("smile \xF0\x9F\x98\x80"));
    // Cleared and then set to a different text, so a leftover from the first call cannot satisfy
    // the second check.
    system->clear();
    clipboard->setClipboardText("again \xF0\x9F\x98\x80", 7);
    EXPECT_EQ(system->text(), QString::fromUtf8("again \xF0\x9F\x98\x80"));
    system->clear();
    // An empty clipboard gives null and not an empty string, in both text forms, so callers have
    // to test the pointer before using it.
    EXPECT_EQ(clipboard->getClipboardText(7), nullptr);
    EXPECT_EQ(clipboard->getClipboardText(5), nullptr);
}

}  // namespace
}  // namespace vexel::shell
