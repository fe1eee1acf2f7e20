/*
 * Runs the curl-backed fetch service against loopback HTTP and FTP servers and checks the messages
 * it reports, then tests the helpers that build headers, transfer URLs and local paths. Network
 * fetches pass no receiver and post to a MessageQueue from another thread, where the tests collect
 * them until a finished or failed message arrives. Local files take another path: their messages
 * go straight to a FetchReceiver before startFetch returns, and the queue stays empty. Message
 * order matters throughout, and a fetch that is not cancelled must end in exactly one terminal
 * message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/platform/fetch.h"
#include "host/platform/fetch_request.h"
#include "host/platform/message_queue.h"
#include "tests/host/loopback_server.h"
#include "tests/host/process_helpers.h"

namespace vexel {
namespace {

using test::LoopbackServer;

// A copy of a message that outlives its release. The meaning of `value` depends on the kind: the
// HTTP status, the announced length or the number of data bytes.
struct Event {
    HostMessageKind kind;
    int32_t value;
    std::string bytes;
};

bool isTerminal(HostMessageKind kind) {
    return kind == HostMessageKind::fetchFinished || kind == HostMessageKind::fetchFailed;
}

// Takes the messages of one request until it ends, then waits a little longer so that a
// second terminal message would be seen.
std::vector<Event> collect(MessageQueue& queue, uint32_t id, int timeoutMs = 5000) {
    std::vector<Event> events;
    // The deadline covers the whole request. When it passes, the events so far are returned
    // without an error, so callers have to check the last one themselves.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    while (std::chrono::steady_clock::now() < until) {
        HostMessage message;
        // Before the end, short waits keep the deadline checked. After a terminal message, one
        // quiet spell of 100 ms finishes the loop.
        if (!queue.take(message, ended ? 100 : 50)) {
            if (ended) break;
            continue;
        }
        EXPECT_EQ(message.id, id);
        Event event{message.kind, message.value, {}};
        // Data pieces may contain zero bytes, so their length comes from `value`; text in other
        // kinds is zero-terminated. The copy has to be made before the message is released below.
        if (message.data)
            event.bytes.assign(reinterpret_cast<char*>(message.data),
                               message.kind == HostMessageKind::fetchData ? message.value
                                                                          : std::strlen((char*)message.data));
        releaseHostMessage(message);
        ended = ended || isTerminal(event.kind);
        events.push_back(event);
    }
    return events;
}

int countKind(const std::vector<Event>& events, HostMessageKind kind) {
    int n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
}

// Joins the pieces in arrival order, so a lost, repeated or swapped piece shows up as different
// content.
std::string dataOf(const std::vector<Event>& events) {
    std::string all;
    for (const Event& e : events)
        if (e.kind == HostMessageKind::fetchData) all += e.bytes;
    return all;
}

// Each line in `extra` must bring its own \r\n, because the blank line that ends the headers
// follows it directly.
std::string reply(const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// Serves every request with the same bytes.
LoopbackServer::Handler answer(std::string bytes) {
    // The bytes are captured by value because the handler runs after this function has returned.
    // The request is read before replying, since closing a socket with unread input can reset the
    // connection and lose the reply.
    return [bytes](LoopbackServer& server, int fd) {
        server.readRequest(fd);
        LoopbackServer::sendAll(fd, bytes);
    };
}

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // libcurl takes proxies from these variables, and a proxy set on the machine would divert
        // the loopback requests. They are removed for the whole process and not put back.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "ftp_proxy", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }
    std::vector<Event> fetch(const std::string& url, FetchRequest request = {},
                             int timeoutMs = 5000) {
        std::string host = "127.0.0.1";
        size_t at = url.find("://");
        // Searching from at + 3 steps over the two slashes of "://".
        size_t pathAt = url.find('/', at + 3);
        std::string authority = url.substr(at + 3, pathAt - at - 3);
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        int port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
        // The request is given c_str() pointers, so the strings behind them are members that live
        // on after startFetch returns.
        path = url.substr(pathAt);
        hostText = host;
        request.requestId = 7;
        request.url = url.c_str();
        request.host = hostText.c_str();
        request.port = port;
        request.path = path.c_str();
        EXPECT_TRUE(service.startFetch(request, nullptr));
        return collect(queue, 7, timeoutMs);
    }
    // Starts a GET of `pathText` on the loopback server at `port`, reported to no receiver.
    bool startLocal(CurlFetchService& fetcher, uint32_t id, int port, const std::string& pathText) {
        // Unlike `fetch`, this returns as soon as the transfer has started, so a test can watch
        // the queue or shut the service down while it runs. The service is a parameter because one
        // test uses its own.
        url = "http://127.0.0.1:" + std::to_string(port) + pathText;
        path = pathText;
        FetchRequest request;
        request.requestId = id;
        request.url = url.c_str();
        request.host = "127.0.0.1";
        request.port = port;
        request.path = path.c_str();
        return fetcher.startFetch(request, nullptr);
    }
    void expectNoThreadLeft() {
        // The terminal message can be seen before the transfer is counted as gone, so this polls
        // for up to 200 * 10 ms = 2 seconds.
        for (int i = 0; i < 200 && service.activeTransfers() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(service.activeTransfers(), 0);
    }

    MessageQueue queue;
    // Declared after `queue`, which it posts to, so that it is destroyed first.
    CurlFetchService service{queue, FetchLimits{2, 1, 5}};
    std::string path;
    std::string hostText;
    std::string url;
};

TEST_F(FetchTest, GetSendsTheFixedRequestAndReportsInOrder) {
    LoopbackServer server(answer(reply("hello")));
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/dir/a.txt?x=1";
    std::vector<Event> events = fetch(url);

    ASSERT_EQ(server.received().size(), 1u);
    std::string request = server.received()[0];
    // rfind with position 0 looks only at the start of the string, so this is a prefix test.
    EXPECT_EQ(request.rfind("GET /dir/a.txt?x=1 HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: Starvolta Vexel\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nReferer: " + url + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nx-vexel-version: 7,0,63,0\r\n"), std::string::npos);
    // A plain GET carries none of these. libcurl adds an Accept line by default, so its absence
    // shows that the default was suppressed.
    EXPECT_EQ(request.find("Cache-Control"), std::string::npos);
    EXPECT_EQ(request.find("Content-"), std::string::npos);
    EXPECT_EQ(request.find("Accept:"), std::string::npos);

    // Exactly six messages also means that the five body bytes came as a single data piece.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, HostMessageKind::fetchStatus);
    EXPECT_EQ(events[0].value, 200);
    EXPECT_EQ(events[1].kind, HostMessageKind::fetchStarted);
    EXPECT_EQ(events[2].kind, HostMessageKind::fetchFinalUrl);
    EXPECT_EQ(events[2].bytes, url);
    EXPECT_EQ(events[3].kind, HostMessageKind::fetchLength);
    EXPECT_EQ(events[3].value, 5);
    EXPECT_EQ(events[4].kind, HostMessageKind::fetchData);
    EXPECT_EQ(events[4].bytes, "hello");
    EXPECT_EQ(events[5].kind, HostMessageKind::fetchFinished);
    expectNoThreadLeft();
}

TEST_F(FetchTest, PostWithContentTypeSendsTypeCustomLinesLengthAndBody) {
    LoopbackServer server(answer(reply("ok")));
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/post";
    std::string body = "a=1&b=2";
    FetchRequest request;
    request.body = reinterpret_cast<const uint8_t*>(body.data());
    request.bodyLength = static_cast<int32_t>(body.size());
    // The text after the \r\n is a further header line: the first part becomes the type and the
    // rest is sent as it stands.
    request.contentType = "text/xml\r\nX-Extra: yes";
    std::vector<Event> events = fetch(url, request);

    ASSERT_EQ(server.received().size(), 1u);
    std::string sent = server.received()[0];
    EXPECT_EQ(sent.rfind("POST /post HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\r\nContent-type: text/xml\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\nX-Extra: yes\r\n"), std::string::npos);
    EXPECT_NE(sent.find("\r\nContent-length: 7\r\n"), std::string::npos);
    // libcurl gives a POST this type by default; it must not appear beside the caller's own.
    EXPECT_EQ(sent.find("application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - body.size()), body);
    EXPECT_EQ(countKind(events, HostMessageKind::fetchFinished), 1);
}

TEST_F(FetchTest, PostWithoutContentTypeIsFormEncoded) {
    LoopbackServer server(answer(reply("ok")));
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/form";
    std::string body = "name=x+y";
    FetchRequest request;
    request.body = reinterpret_cast<const uint8_t*>(body.data());
    request.bodyLength = static_cast<int32_t>(body.size());
    fetch(url, request);

    std::string sent = server.received().at(0);
    EXPECT_EQ(sent.rfind("POST /form HTTP/1.1\r\n", 0), 0u);
    // The comparison is case-sensitive: the default is spelled "Content-Type", whereas a type
    // given by the caller goes out as "Content-type".
    EXPECT_NE(sent.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_NE(sent.find("\r\nContent-length: 8\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - body.size()), body);
}

TEST_F(FetchTest, JpegUrlCarriesTheNoTransformHeader) {
    LoopbackServer server(answer(reply("jpg")));
    // The upper-case extension shows that the JPEG test ignores case.
    fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/pics/A.JPG");
    EXPECT_NE(server.received().at(0).find("\r\nCache-Control: no-transform\r\n"), std::string::npos);
}

TEST_F(FetchTest, NotFoundGivesStatusThenOneFailureAndNoData) {
    LoopbackServer server(answer("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"));
    std::vector<Event> events = fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/x");
    // Two messages in all: the nine bytes of the error page are not passed on, and no start, final
    // URL or length is reported.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, HostMessageKind::fetchStatus);
    EXPECT_EQ(events[0].value, 404);
    EXPECT_EQ(events[1].kind, HostMessageKind::fetchFailed);
    expectNoThreadLeft();
}

TEST_F(FetchTest, RedirectReportsTheFinalUrl) {
    int port = 0;
    LoopbackServer server([&port](LoopbackServer& s, int fd) {
        std::string request = s.readRequest(fd);
        // One server plays both hops. The Location is relative, so the expected final URL keeps
        // this host and port.
        if (request.rfind("GET /old", 0) == 0)
            LoopbackServer::sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /new/place.txt\r\n"
                                        "Content-Length: 0\r\n\r\n");
        else
            LoopbackServer::sendAll(fd, reply("moved"));
    });
    port = server.port();
    std::vector<Event> events = fetch("http://127.0.0.1:" + std::to_string(port) + "/old");
    std::string expected = "http://127.0.0.1:" + std::to_string(port) + "/new/place.txt";
    // The redirect itself must not report a URL; only the last hop does.
    ASSERT_EQ(countKind(events, HostMessageKind::fetchFinalUrl), 1);
    for (const Event& e : events)
        if (e.kind == HostMessageKind::fetchFinalUrl) EXPECT_EQ(e.bytes, expected);
    EXPECT_EQ(dataOf(events), "moved");
    EXPECT_EQ(countKind(events, HostMessageKind::fetchFinished), 1);
}

TEST_F(FetchTest, CancelStopsBeforeTheNextChunkWithoutAMessage) {
    LoopbackServer server([](LoopbackServer& s, int fd) {
        s.readRequest(fd);
        // Announces 100000 bytes but sends five, then pauses for 300 ms so that the test can
        // cancel before the next chunk is there.
        LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        LoopbackServer::sendAll(fd, std::string(1000, 'x'));
        s.holdOpen();
    });
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/big";
    std::string host = "127.0.0.1";
    std::string pathText = "/big";
    FetchRequest request;
    request.requestId = 9;
    request.url = url.c_str();
    request.host = host.c_str();
    request.port = server.port();
    request.path = pathText.c_str();
    ASSERT_TRUE(service.startFetch(request, nullptr));
    std::vector<Event> events;
    HostMessage message;
    // Stops at the first data message, so the cancel falls between two chunks.
    while (queue.take(message, 3000)) {
        events.push_back({message.kind, message.value, {}});
        releaseHostMessage(message);
        if (message.kind == HostMessageKind::fetchData) break;
    }
    service.cancelFetch(9);
    // Waiting for the transfer to be gone comes before the last drain; otherwise a late message
    // could arrive after the checks.
    expectNoThreadLeft();
    while (queue.take(message, 100)) {
        events.push_back({message.kind, message.value, {}});
        releaseHostMessage(message);
    }
    // Only "first" was delivered, and neither terminal kind follows, so code that cancels a fetch
    // must not wait for an ending.
    EXPECT_EQ(countKind(events, HostMessageKind::fetchData), 1);
    EXPECT_EQ(events.back().kind, HostMessageKind::fetchData);
    EXPECT_EQ(countKind(events, HostMessageKind::fetchFailed), 0);
    EXPECT_EQ(countKind(events, HostMessageKind::fetchFinished), 0);
}

// One misbehaving server and the outcome expected of it. `hold` keeps the connection open after
// the response, which turns an early close into a stall. `reason` is searched for in the last
// message's text; an empty one matches anything.
struct BadServerCase {
    const char* name;
    std::string response;
    bool hold;
    HostMessageKind ending;
    std::string data;
    const char* reason;  // in the failure's text
};

TEST_F(FetchTest, BadServersEndInOneTerminalMessage) {
    // Bytes beyond the announced length are dropped, so "abcdef" with length 3 gives "abc" and
    // still succeeds. A close after 3 of 50 bytes fails with 50 - 3 = 47 remaining, but the bytes
    // already received are still reported.
    const BadServerCase cases[] = {
        {"more than announced", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false,
         HostMessageKind::fetchFinished, "abc", ""},
        {"closes early", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nabc", false,
         HostMessageKind::fetchFailed, "abc", "47 bytes remaining"},
        {"never ends", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nabc", true,
         HostMessageKind::fetchFailed, "abc", "too slow"},
        {"no reply at all", "", true, HostMessageKind::fetchFailed, "", "too slow"},
        {"garbage reply", "NONSENSE\r\n\r\n", false, HostMessageKind::fetchFailed, "", "HTTP"},
    };
    for (const BadServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&c](LoopbackServer& s, int fd) {
            s.readRequest(fd);
            LoopbackServer::sendAll(fd, c.response);
            if (c.hold) s.holdOpen();
        });
        std::vector<Event> events =
            fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/bad", {}, 8000);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, c.ending);
        // The sum catches both a missing ending and a finished message paired with a failed one.
        EXPECT_EQ(countKind(events, HostMessageKind::fetchFailed) +
                      countKind(events, HostMessageKind::fetchFinished), 1);
        EXPECT_EQ(dataOf(events), c.data);
        EXPECT_NE(events.back().bytes.find(c.reason), std::string::npos) << events.back().bytes;
        expectNoThreadLeft();
    }
}

TEST_F(FetchTest, ADrippingServerFailsAsStalledWithTheReason) {
    LoopbackServer server([](LoopbackServer& s, int fd) {
        s.readRequest(fd);
        LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        // One byte every 100 ms is about 10 bytes a second, under the limit of 64 named in the
        // failure. The loop also ends when the client hangs up or the server is told to stop, so
        // the handler does not outstay the test.
        for (int i = 0; i < 100 && !s.stopRequested() && LoopbackServer::sendAll(fd, "x"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    std::vector<Event> events = fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/drip", {}, 8000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, HostMessageKind::fetchFailed);
    EXPECT_NE(events.back().bytes.find("Less than 64 bytes/sec"), std::string::npos) << events.back().bytes;
    // The full drip would be 100 bytes over ten seconds; fewer shows that the fetch gave up while
    // bytes were still coming.
    EXPECT_LT(dataOf(events).size(), 100u);
    expectNoThreadLeft();
}

// A fast server fills the queue only to its bound while the window thread takes nothing;
// everything arrives, in order, once it does.
TEST_F(FetchTest, AFullQueueHoldsTheFetchThreadBack) {
    const std::string body(size_t(24) << 20, 'b');
    std::string expected = body;
    // Marks the start of each 4096-byte block with a letter cycling from a to z, so that lost or
    // swapped blocks change the content. The marks repeat after 26 blocks.
    for (size_t i = 0; i < expected.size(); i += 4096) expected[i] = char('a' + (i / 4096) % 26);
    LoopbackServer server(answer(reply(expected)));
    ASSERT_TRUE(startLocal(service, 7, server.port(), "/big"));
    // Nothing is taken from the queue during this half second, which gives the transfer time to
    // run into the bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(queue.waitForRoom(0));
    // The last piece queued may go past the bound, hence the allowance of one 65536-byte piece.
    EXPECT_LE(queue.queuedByteCount(), MessageQueue::kMaxQueuedBytes + 65536);
    std::vector<Event> events = collect(queue, 7, 20000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, HostMessageKind::fetchFinished);
    // EXPECT_TRUE rather than EXPECT_EQ, so that a failure does not print two 24 MiB strings.
    EXPECT_TRUE(dataOf(events) == expected);
    EXPECT_TRUE(queue.waitForRoom(0));
    expectNoThreadLeft();
}

TEST_F(FetchTest, RedirectLoopUnresolvableHostAndRefusedConnectionFail) {
    LoopbackServer loop([](LoopbackServer& s, int fd) {
        // Every reply points back to the same path, so only a limit on redirects can end this
        // fetch.
        s.readRequest(fd);
        LoopbackServer::sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    });
    int closedPort = 0;
    {
        // Opened just to obtain a port number; once this block closes the server, connecting to
        // that port is refused.
        LoopbackServer gone(answer(""));
        closedPort = gone.port();
    }
    // The .invalid domain is reserved and never resolves, which makes the second case independent
    // of the network.
    const std::string urls[] = {
        "http://127.0.0.1:" + std::to_string(loop.port()) + "/again",
        "http://no-such-host.invalid:80/x",
        "http://127.0.0.1:" + std::to_string(closedPort) + "/x",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        std::vector<Event> events = fetch(url, {}, 8000);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, HostMessageKind::fetchFailed);
        EXPECT_EQ(countKind(events, HostMessageKind::fetchFailed), 1);
        EXPECT_EQ(countKind(events, HostMessageKind::fetchData), 0);
        // The network's own reason comes with the failure.
        EXPECT_FALSE(events.back().bytes.empty());
    }
    expectNoThreadLeft();
}

TEST_F(FetchTest, ShutdownEndsARunningTransferAsFailed) {
    LoopbackServer server([](LoopbackServer& s, int fd) {
        s.readRequest(fd);
        s.holdOpen();
    });
    // Lives outside the block below so that the service posting to it is destroyed first.
    MessageQueue ownQueue;
    std::vector<Event> events;
    {
        // Has 60 where the fixture's limits have 1, so that the silent server does not fail the
        // transfer before the shutdown does.
        CurlFetchService longWait(ownQueue, FetchLimits{2, 60, 5});
        ASSERT_TRUE(startLocal(longWait, 3, server.port(), "/wait"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        longWait.networkShutdown();
        // Collected while the service still exists, so the failure comes from networkShutdown and
        // not from the destructor.
        events = collect(ownQueue, 3, 5000);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, HostMessageKind::fetchFailed);
}

TEST_F(FetchTest, RequestWithoutUrlDoesNothing) {
    FetchRequest request;
    // Without a URL the call is refused outright: it returns false and does not even post a
    // failure.
    EXPECT_FALSE(service.startFetch(request, nullptr));
    HostMessage message;
    EXPECT_FALSE(queue.take(message, 50));
}

TEST_F(FetchTest, FtpFetchReadsTheFile) {
    test::TempDir dir;
    // More than 65536 bytes, so the content cannot fit in one data piece and must arrive in at
    // least two.
    std::string content(70000, 'f');
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(dir.path + "/file.bin", std::ios::binary) << content;
    test::FtpServer ftp(dir.path);
    ASSERT_GT(ftp.port, 0) << "pyftpdlib did not start";
    FetchRequest request;
    request.schemeKind = UrlSchemeKind::ftp;
    std::vector<Event> events =
        fetch("ftp://127.0.0.1:" + std::to_string(ftp.port) + "/file.bin", request, 8000);
    // FTP has no HTTP status to report, so the sequence begins without one.
    EXPECT_EQ(countKind(events, HostMessageKind::fetchStatus), 0);
    EXPECT_EQ(countKind(events, HostMessageKind::fetchStarted), 1);
    EXPECT_EQ(dataOf(events), content);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, HostMessageKind::fetchFinished);
    for (const Event& e : events)
        if (e.kind == HostMessageKind::fetchData) EXPECT_LE(e.value, 65536);
}

TEST(FetchHeadersTest, ExtraHeaderTextFollowsTheFixedOrder) {
    struct Case {
        const char* url;
        const char* body;
        const char* contentType;
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {"http://h/a", nullptr, nullptr, 0,
         "Referer: http://h/a\r\nx-vexel-version: 7,0,63,0\r\n\r\n"},
        {"ftp://h/a.jpeg", nullptr, nullptr, 0,
         "x-vexel-version: 7,0,63,0\r\nCache-Control: no-transform\r\n\r\n"},
        {"https://h/p", "ab", "text/plain", 0,
         "Referer: https://h/p\r\nx-vexel-version: 7,0,63,0\r\nContent-type: text/plain\r\n"
         "Content-length: 2\r\n"},
        {"http://h/p", "abc", nullptr, fetchRemoting,
         "Referer: http://h/p\r\nx-vexel-version: 7,0,63,0\r\nContent-type: application/x-amf"},
        {"http://h/p", "abcd", nullptr, 0,
         "Referer: http://h/p\r\nx-vexel-version: 7,0,63,0\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-length: 4"},
        {"HTTP://h/.jpg", nullptr, nullptr, 0,
         "x-vexel-version: 7,0,63,0\r\nCache-Control: no-transform\r\n\r\n"},
        {".jpg", nullptr, nullptr, 0, "x-vexel-version: 7,0,63,0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        FetchRequest request;
        request.url = c.url;
        request.body = reinterpret_cast<const uint8_t*>(c.body);
        request.bodyLength = c.body ? static_cast<int32_t>(std::strlen(c.body)) : 0;
        request.contentType = c.contentType;
        request.flags = c.flags;
        EXPECT_EQ(buildExtraHeaders(copyFetchRequest(request)), c.expected);
    }
}

TEST(FetchHeadersTest, VerbIsPostOnlyForABodyOrARemotingMessage) {
    FetchRequest request;
    request.url = "http://h/";
    EXPECT_FALSE(isPostRequest(copyFetchRequest(request)));
    // A body pointer with length 0 is still a GET; it is the length that counts. The remoting flag
    // then makes it a POST with no bytes at all.
    const uint8_t none[1] = {0};
    request.body = none;
    EXPECT_FALSE(isPostRequest(copyFetchRequest(request)));
    request.flags = fetchRemoting;
    EXPECT_TRUE(isPostRequest(copyFetchRequest(request)));
}

TEST(FetchHeadersTest, HeaderLinesCannotBeSmuggledByBareLineEnds) {
    // \r\n, a lone \n and a lone \r each end a line, and blank lines are dropped, so no returned
    // line contains a line end.
    std::vector<std::string> lines = splitHeaderLines("A: 1\r\nB: 2\nEvil: 3\rC: 4\r\n\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"A: 1", "B: 2", "Evil: 3", "C: 4"}));
}

TEST(FetchHeadersTest, TransferUrlUsesTheSecurePortAndEscapesTheRequestLine) {
    // An https URL gets port 443 even though the request says 8080. The path comes from the
    // request's own field rather than the URL, and its space and non-ASCII bytes are
    // percent-encoded: the two bytes C3 A9 become %C3%A9.
    struct Case {
        const char* url;
        UrlSchemeKind kind;
        const char* host;
        int32_t port;
        const char* path;
        const char* expected;
    } cases[] = {
        {"https://a.b/x", UrlSchemeKind::http, "a.b", 8080, "/x", "https://a.b:443/x"},
        {"http://a.b:81/x y", UrlSchemeKind::http, "a.b", 81, "/x y?q=\xC3\xA9", "http://a.b:81/x%20y?q=%C3%A9"},
        {"ftp://a.b/f", UrlSchemeKind::ftp, "a.b", 21, "/f", "ftp://a.b:21/f"},
    };
    for (const Case& c : cases) {
        FetchRequest request;
        request.url = c.url;
        request.schemeKind = c.kind;
        request.host = c.host;
        request.port = c.port;
        request.path = c.path;
        std::string out;
        ASSERT_TRUE(buildTransferUrl(copyFetchRequest(request), out));
        EXPECT_EQ(out, c.expected);
    }
    FetchRequest noHost;
    noHost.url = "http:///x";
    std::string out;
    EXPECT_FALSE(buildTransferUrl(copyFetchRequest(noHost), out));
    // A "/" or "@" would move the place where the host ends in the built URL, so such a host is
    // refused.
    noHost.host = "evil.com/x@";
    EXPECT_FALSE(buildTransferUrl(copyFetchRequest(noHost), out));
}

}  // namespace
}  // namespace vexel

namespace vexel {
namespace {

// Keeps the direct calls of a local-file fetch, copying the bytes they carry.
class RecordingReceiver : public FetchReceiver {
public:
    void fetchMessage(const FetchMessage& message) override {
        EXPECT_EQ(message.id, 11u);
        Event event{message.kind, message.value, {}};
        // An empty data piece is still recorded, with value 0 and no bytes.
        if (message.kind == HostMessageKind::fetchData && message.value > 0)
            event.bytes.assign(reinterpret_cast<const char*>(message.data), message.value);
        // In these direct calls the URL's length is in `value`, whereas `collect` reads queued
        // text up to its terminating zero.
        if (message.kind == HostMessageKind::fetchFinalUrl)
            event.bytes.assign(reinterpret_cast<const char*>(message.data), message.value);
        events.push_back(event);
    }
    std::vector<Event> events;
};

class LocalFetchTest : public ::testing::Test {
protected:
    bool fetchLocal(const std::string& url, UrlSchemeKind kind) {
        FetchRequest request;
        request.requestId = 11;
        request.url = url.c_str();
        request.schemeKind = kind;
        // A local fetch has made all its calls to `receiver` by the time this returns, so the
        // tests can read the events at once.
        return service.startFetch(request, &receiver);
    }
    MessageQueue queue;
    CurlFetchService service{queue};
    RecordingReceiver receiver;
    test::TempDir dir;
};

TEST_F(LocalFetchTest, AFileOfExactly65536BytesArrivesAsOnePieceAndAnEmptyOne) {
    std::string path = dir.path + "/exact.bin";
    std::string content(65536, '\0');
    // The pattern runs through every byte value, zero included, so content cut at a zero byte
    // would be noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13);
    std::ofstream(path, std::ios::binary) << content;
    std::string url = "file://" + path;
    ASSERT_TRUE(fetchLocal(url, UrlSchemeKind::file));
    const std::vector<Event>& e = receiver.events;
    // The file fills one 65536-byte piece exactly, so its end is found only by another read, which
    // gives the empty piece. There is no status message for a local file.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].kind, HostMessageKind::fetchStarted);
    EXPECT_EQ(e[1].kind, HostMessageKind::fetchFinalUrl);
    EXPECT_EQ(e[1].bytes, url);
    EXPECT_EQ(e[2].kind, HostMessageKind::fetchLength);
    EXPECT_EQ(e[2].value, 65536);
    EXPECT_EQ(e[3].kind, HostMessageKind::fetchData);
    EXPECT_EQ(e[3].value, 65536);
    EXPECT_EQ(e[3].bytes, content);
    EXPECT_EQ(e[4].kind, HostMessageKind::fetchData);
    EXPECT_EQ(e[4].value, 0);
    EXPECT_EQ(e[5].kind, HostMessageKind::fetchFinished);
    HostMessage message;
    EXPECT_FALSE(queue.take(message, 10)) << "local files are not queued";
}

TEST_F(LocalFetchTest, PathsAndEscapedFileUrlsAreRead) {
    std::string path = dir.path + "/with space.txt";
    std::ofstream(path) << "abc";
    ASSERT_TRUE(fetchLocal(path, UrlSchemeKind::localPath));
    // The host "localhost" is accepted, %20 is decoded and the query is cut off. The plain path
    // above is used as it stands. Events of both fetches add up in the receiver, hence "abcabc".
    ASSERT_TRUE(fetchLocal("file://localhost" + dir.path + "/with%20space.txt?x", UrlSchemeKind::file));
    EXPECT_EQ(dataOf(receiver.events), "abcabc");
    EXPECT_EQ(countKind(receiver.events, HostMessageKind::fetchFinished), 2);
}

TEST_F(LocalFetchTest, MissingFilesFoldersAndOddUrlsFail) {
    // In order: no such file, a folder, a foreign host, an escaped zero byte, an incomplete escape
    // and a URL with no path.
    const std::string urls[] = {
        "file://" + dir.path + "/missing",
        "file://" + dir.path,
        "file://otherhost/etc/hostname",
        "file://" + dir.path + "/a%00b",
        "file://" + dir.path + "/bad%2",
        "file:",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        receiver.events.clear();
        // The call returns false and also reports one failure, so a caller that reacts to both
        // would handle the same error twice.
        EXPECT_FALSE(fetchLocal(url, UrlSchemeKind::file));
        ASSERT_EQ(receiver.events.size(), 1u);
        EXPECT_EQ(receiver.events[0].kind, HostMessageKind::fetchFailed);
    }
}

TEST(LocalPathTest, FileUrlsMapToPaths) {
    // The scheme is matched without regard to case, one slash after it is enough, %41 decodes to
    // "A" and the fragment is dropped. Any host but localhost is refused, and so is an http URL
    // passed as a file.
    struct Case {
        const char* url;
        bool ok;
        const char* path;
    } cases[] = {
        {"file:///tmp/a.vxm", true, "/tmp/a.vxm"},
        {"FILE://localhost/tmp/b%41.vxm", true, "/tmp/bA.vxm"},
        {"file:/tmp/c.vxm#frag", true, "/tmp/c.vxm"},
        {"file://host/tmp/x", false, ""},
        {"http://host/x", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string path;
        EXPECT_EQ(localFilePath(c.url, UrlSchemeKind::file, path), c.ok);
        // The path is compared only on success; its content after a failure is not specified here.
        if (c.ok) EXPECT_EQ(path, c.path);
    }
}

}  // namespace
}  // namespace vexel
