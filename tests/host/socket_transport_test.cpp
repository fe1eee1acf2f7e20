/*
 * Drives LinuxSocketService and its transports against a LoopbackServer: connecting, sending, name
 * lookup, refusal, closing and bad arguments. Queued socket events reach the client when pumpUntil
 * takes them from the queue and passes them to deliver, so a test starts an action, pumps until a
 * condition holds, and then compares what RecordingSocketClient saw. States are compared as
 * numbers: 0 is the closed end state, and 1 appears only where a host name has to be looked up
 * first.
 */
#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/message_queue.h"
#include "host/platform/socket_transport.h"
#include "tests/host/loopback_server.h"

namespace vexel {
namespace {

using test::LoopbackServer;

// Keeps everything the callbacks bring, in order. It has no lock, so the callbacks must come on
// the thread that pumps.
class RecordingSocketClient : public SocketClient {
public:
    void socketStatus(SocketState state) override { states.push_back(static_cast<int>(state)); }
    void socketReceive(bool error, const uint8_t* bytes, int32_t length) override {
        EXPECT_FALSE(error);
        EXPECT_LE(length, 1024);
        // Appending by length keeps zero bytes in the data.
        received.append(reinterpret_cast<const char*>(bytes), length);
        ++pieces;
    }
    void socketWritable() override { ++writable; }

    std::vector<int> states;
    std::string received;
    int pieces = 0;
    int writable = 0;
};

class SocketTest : public ::testing::Test {
protected:
    // Delivers queued events on this thread, as the window thread does, until `done`.
    void pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Running out of time is not a failure here; the loop just ends, and the expectations
        // after the call must catch it.
        while (!done() && std::chrono::steady_clock::now() < until) {
            HostMessage message;
            if (!queue.take(message, 20)) continue;
            service.deliver(message);
            releaseHostMessage(message);
        }
    }
    // Declared before the service that is built on it, so it is also destroyed after it.
    MessageQueue queue;
    LinuxSocketService service{queue};
    RecordingSocketClient client;
};

TEST_F(SocketTest, ConnectSendReceiveInPiecesAndRemoteClose) {
    std::string payload(3000, 'p');
    // The running alphabet exposes lost or swapped pieces, which equal letters would hide: 1024 is
    // 39 * 26 + 10, so a second piece of full size starts with 'k', not 'a'.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    LoopbackServer server([&payload](LoopbackServer& s, int fd) {
        std::string got = s.readBytes(fd, 6);
        // The explicit length 6 keeps the trailing zero in the comparison; the literal alone would
        // make a string of five. When the handler returns, the server closes the connection, which
        // brings the client's final state 0.
        LoopbackServer::sendAll(fd, got == std::string("hello\0", 6) ? payload : "wrong");
    });
    SocketTransport* transport = service.createTransport(&client);
    ASSERT_NE(transport, nullptr);
    ASSERT_TRUE(transport->socketConnect("127.0.0.1", server.port()));
    pumpUntil([&] { return transport->state() == SocketState::connected; });
    ASSERT_EQ(transport->state(), SocketState::connected);
    EXPECT_GE(client.writable, 1);
    EXPECT_EQ(transport->socketSend(reinterpret_cast<const uint8_t*>("hello\0"), 6), 6);

    pumpUntil([&] { return !client.states.empty() && client.states.back() == 0; });
    EXPECT_EQ(client.received, payload);
    // With at most 1024 bytes a piece, 3000 bytes need two full pieces and one of 952.
    EXPECT_GE(client.pieces, 3);
    EXPECT_EQ(client.states, (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(transport->state(), SocketState::closed);
    service.destroyTransport(transport);
}

TEST_F(SocketTest, NamesAreResolvedFirst) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        GTEST_SKIP() << "this machine cannot resolve localhost (no hosts file)";
    freeaddrinfo(found);
    // Waiting for a byte that never comes keeps the server's side open, so no remote close adds a
    // state.
    LoopbackServer server([](LoopbackServer& s, int fd) { s.readBytes(fd, 1); });
    SocketTransport* transport = service.createTransport(&client);
    ASSERT_TRUE(transport->socketConnect("localhost", server.port()));
    // Checked before any pumping: socketConnect returns while the lookup is still pending.
    EXPECT_EQ(transport->state(), SocketState::resolving);
    pumpUntil([&] { return transport->state() == SocketState::connected; });
    EXPECT_EQ(client.states, (std::vector<int>{1, 2, 3}));
    transport->socketClose();
    service.destroyTransport(transport);
}

TEST_F(SocketTest, RefusedConnectionAndUnknownHostEndInStateZero) {
    int closedPort = 0;
    {
        // The server is gone at the end of this block, leaving a port number that nothing is
        // expected to listen on.
        LoopbackServer gone([](LoopbackServer&, int) {});
        closedPort = gone.port();
    }
    const char* hosts[] = {"127.0.0.1", "no-such-host.invalid"};
    for (const char* host : hosts) {
        SCOPED_TRACE(host);
        RecordingSocketClient own;
        SocketTransport* transport = service.createTransport(&own);
        bool started = transport->socketConnect(host, closedPort);
        // Failure may show at once or only through a later event; both are accepted as long as
        // state 0 is recorded.
        if (started) pumpUntil([&] { return !own.states.empty() && own.states.back() == 0; });
        ASSERT_FALSE(own.states.empty());
        EXPECT_EQ(own.states.back(), 0);
        EXPECT_EQ(transport->state(), SocketState::closed);
        EXPECT_EQ(own.received, "");
        EXPECT_EQ(transport->socketSend(reinterpret_cast<const uint8_t*>("x"), 1), 0);
        service.destroyTransport(transport);
    }
}

TEST_F(SocketTest, EventsOfAClosedConnectionAreDropped) {
    LoopbackServer server([](LoopbackServer& s, int fd) {
        LoopbackServer::sendAll(fd, "late data");
        s.readBytes(fd, 1);
    });
    SocketTransport* transport = service.createTransport(&client);
    ASSERT_TRUE(transport->socketConnect("127.0.0.1", server.port()));
    pumpUntil([&] { return transport->state() == SocketState::connected; });
    // Leaves time for the data to arrive and its event to be queued, unpumped, before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    transport->socketClose();
    service.destroyTransport(transport);
    // The condition never holds, so this pumps for the full 200 ms with the transport already
    // destroyed.
    pumpUntil([] { return false; }, 200);
    // No 0 follows the 3: closing from this side is not reported to the client.
    EXPECT_EQ(client.states, (std::vector<int>{2, 3}));
}

TEST_F(SocketTest, BadArgumentsAreRefusedAtOnce) {
    SocketTransport* transport = service.createTransport(&client);
    EXPECT_FALSE(transport->socketConnect(nullptr, 80));
    // 70000 is above 65535, the highest port.
    EXPECT_FALSE(transport->socketConnect("127.0.0.1", 70000));
    EXPECT_FALSE(transport->socketConnect("127.0.0.1", 0));
    // The refusal shows only in the return value, with no status callback.
    EXPECT_TRUE(client.states.empty());
    service.destroyTransport(transport);
}

}  // namespace
}  // namespace vexel
