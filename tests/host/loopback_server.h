// A TCP server on 127.0.0.1 with an ephemeral port, run on its own thread, whose
// behaviour each test scripts: it hands every connection to a handler and records what
// the client sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexel::test {

class LoopbackServer {
public:
    // The handler runs on the server thread for each accepted connection; it may call
    // readRequest and sendAll, and returns when the connection may close.
    using Handler = std::function<void(LoopbackServer& server, int fd)>;

    explicit LoopbackServer(Handler handler) : handler(std::move(handler)) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stopping = true;
        thread.join();
        ::close(listener);
    }

    int port() const { return boundPort; }
    bool stopRequested() const { return stopping.load(); }

    // Reads one HTTP request: the head up to the blank line and as many body bytes as
    // its Content-Length announces. Records and returns it.
    std::string readRequest(int fd) {
        std::string text;
        size_t headEnd = std::string::npos;
        while (headEnd == std::string::npos) {
            if (!readSome(fd, text)) return text;
            headEnd = text.find("\r\n\r\n");
        }
        size_t want = headEnd + 4 + announcedLength(text.substr(0, headEnd));
        while (text.size() < want && readSome(fd, text)) {}
        record(text);
        return text;
    }
    // Reads whatever arrives until the peer closes or `count` bytes came.
    std::string readBytes(int fd, size_t count) {
        std::string text;
        while (text.size() < count && readSome(fd, text)) {}
        record(text);
        return text;
    }
    static bool sendAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Keeps a connection open, sending nothing, until the server stops.
    void holdOpen() {
        while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> hold(mutex);
        return log;
    }
    int connections() const { return accepted.load(); }

private:
    void serve() {
        while (!stopping) {
            pollfd entry{listener, POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0) continue;
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++accepted;
            handler(*this, fd);
            ::close(fd);
        }
    }
    bool readSome(int fd, std::string& text) {
        while (!stopping) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            text.append(chunk, static_cast<size_t>(n));
            return true;
        }
        return false;
    }
    static size_t announcedLength(const std::string& head) {
        std::string lower;
        for (char c : head) lower.push_back(static_cast<char>(std::tolower(c)));
        size_t at = lower.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
    void record(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex);
        log.push_back(text);
    }

    Handler handler;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> log;
};

}  // namespace vexel::test
