/*
 * Runs IPv4 TCP connections, each with a watcher thread that looks up the host name and polls the
 * socket. The watcher does not call the client; it posts socketEvent messages, which deliver
 * routes by connection id to handleEvent on the receiving thread. That thread connects and reads,
 * then calls arm to ask for the next readiness. armMutex guards the armed events the two threads
 * share.
 */
#include "host/platform/socket_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexel {
namespace {

enum SocketEvent : int32_t { eventReadable = 1, eventWritable = 2, eventConnected = 3, eventResolved = 4 };
// Sits above the low byte that holds the event: a failed connect travels as 0x103.
constexpr int32_t errorBit = 0x100;
constexpr int32_t receivePiece = 1024;

}  // namespace

LinuxSocketTransport::LinuxSocketTransport(LinuxSocketService& service, SocketClient* client)
    : service(service), client(client) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

LinuxSocketTransport::~LinuxSocketTransport() {
    socketClose();
}

bool LinuxSocketTransport::socketConnect(const char* hostName, int32_t portNumber) {
    if (fd < 0 || !hostName || portNumber <= 0 || portNumber > 65535) return false;
    host = hostName;
    port = portNumber;
    // Comes before the watcher starts, because its events carry this id.
    connectionId = service.registerConnection(this);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, hostName, &address.sin_addr) == 1) {
        // startConnect ends with arm, which needs the wake pipe made here.
        startWatcher(false);
        return startConnect(address);
    }
    enterState(SocketState::resolving);
    startWatcher(true);
    return true;
}

bool LinuxSocketTransport::startConnect(const sockaddr_in& address) {
    enterState(SocketState::connecting);
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // The socket does not block, so EINPROGRESS is the usual answer; it turns writable once the
    // attempt has succeeded or failed.
    if (result != 0 && errno != EINPROGRESS) {
        fail();
        return false;
    }
    arm(POLLOUT);
    return true;
}

int32_t LinuxSocketTransport::socketSend(const uint8_t* bytes, int32_t length) {
    if (fd < 0 || currentState != SocketState::connected || !bytes || length <= 0) return 0;
    ssize_t sent = ::send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0) sent = 0;
    // With 5000 bytes given and 3000 sent, the caller gets 3000 and hears socketWritable when
    // there is room for the rest.
    if (sent < length) arm(POLLOUT);
    return static_cast<int32_t>(sent);
}

void LinuxSocketTransport::socketClose() {
    // The watcher is joined before fd closes, as it could otherwise poll a number already reused
    // for another file. Because of the join, this must not run on the watcher thread.
    stopWatcher();
    // Events still queued under this id are then ignored by deliver.
    if (connectionId) service.forgetConnection(connectionId);
    connectionId = 0;
    if (fd >= 0) ::close(fd);
    fd = -1;
    currentState = SocketState::closed;
}

void LinuxSocketTransport::enterState(SocketState state) {
    currentState = state;
    if (client) client->socketStatus(state);
}

// Ends the connection after a failure: the socket closes and the engine sees state 0.
void LinuxSocketTransport::fail() {
    socketClose();
    if (client) client->socketStatus(SocketState::closed);
}

void LinuxSocketTransport::handleEvent(int32_t event, bool error, const uint8_t* data) {
    switch (event) {
    case eventResolved:
        if (!data) fail();
        else startConnect(*reinterpret_cast<const sockaddr_in*>(data));
        break;
    case eventConnected:
        if (error) return fail();
        enterState(SocketState::connected);
        arm(POLLIN);
        // The client may have closed the socket inside enterState, so fd is tested again.
        if (client && fd >= 0) client->socketWritable();
        break;
    case eventReadable:
        readAll(error);
        break;
    case eventWritable:
        if (!error && client) client->socketWritable();
        break;
    default:
        break;
    }
}

// Reads pieces until none is left; a read of nothing at the end means the peer closed.
void LinuxSocketTransport::readAll(bool error) {
    uint8_t piece[receivePiece];
    while (fd >= 0) {
        ssize_t n = ::recv(fd, piece, sizeof piece, 0);
        if (n > 0) {
            if (client) client->socketReceive(error, piece, static_cast<int32_t>(n));
            continue;
        }
        // Only a drained socket is armed again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return arm(POLLIN);
        if (n < 0 && errno == EINTR) continue;
        return fail();
    }
}

void LinuxSocketTransport::arm(short events) {
    if (wakeWrite < 0) return;
    {
        std::lock_guard<std::mutex> hold(armMutex);
        armed |= events;
    }
    // poll works on a copy of the events, so it must be woken to see the change. If the pipe is
    // full the write fails, but the unread bytes in it already wake poll.
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite, &wake, 1);
}

void LinuxSocketTransport::startWatcher(bool resolve) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    wakeRead = fds[0];
    wakeWrite = fds[1];
    quit = false;
    armed = 0;
    watcher = std::thread([this, resolve] { watch(resolve); });
}

void LinuxSocketTransport::stopWatcher() {
    if (watcher.joinable()) {
        quit = true;
        // Adds no event and only wakes poll. A name lookup in progress is finished first, so the
        // join can take that long.
        arm(0);
        watcher.join();
    }
    if (wakeRead >= 0) ::close(wakeRead);
    if (wakeWrite >= 0) ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
}

void LinuxSocketTransport::postEvent(int32_t event, bool error, uint8_t* data) {
    HostMessage message{HostMessageKind::socketEvent, connectionId, data,
                        event | (error ? errorBit : 0)};
    // A successful post passes data to the queue; a refused one leaves it here to free.
    if (!service.hostQueue().post(message)) std::free(data);
}

void LinuxSocketTransport::resolveHost() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    uint8_t* address = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
        sockaddr_in resolved = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
        resolved.sin_port = htons(static_cast<uint16_t>(port));
        address = static_cast<uint8_t*>(std::malloc(sizeof resolved));
        if (address) std::memcpy(address, &resolved, sizeof resolved);
    }
    if (found) freeaddrinfo(found);
    // A null address tells handleEvent that the lookup failed.
    if (!quit) postEvent(eventResolved, false, address);
    else std::free(address);
}

// Each readiness is reported once and then disarmed until the window thread has acted
// on it, so an unread socket does not flood the queue.
void LinuxSocketTransport::watch(bool resolve) {
    if (resolve) resolveHost();
    bool connecting = true;
    while (!quit) {
        short want;
        {
            std::lock_guard<std::mutex> hold(armMutex);
            want = armed;
        }
        pollfd entries[2] = {{wakeRead, POLLIN, 0}, {fd, want, 0}};
        // poll reports POLLERR and POLLHUP even when not asked, so a disarmed socket is left out;
        // a hung-up one would make this loop spin.
        if (::poll(entries, want ? 2 : 1, -1) < 0 && errno != EINTR) break;
        char drain[64];
        while (::read(wakeRead, drain, sizeof drain) > 0) {}
        short got = want ? entries[1].revents : 0;
        if (!got || quit) continue;
        bool error = (got & POLLERR) != 0;
        std::lock_guard<std::mutex> hold(armMutex);
        // One event per pass, writing first: if both are armed, reading stays armed for the next
        // pass.
        if ((got & (POLLOUT | POLLERR | POLLHUP)) && (armed & POLLOUT)) {
            armed &= ~POLLOUT;
            int soError = 0;
            socklen_t size = sizeof soError;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size);
            // The first writable report is the outcome of connect, read from SO_ERROR; later ones
            // mean room to send.
            postEvent(connecting ? eventConnected : eventWritable, error || soError != 0);
            connecting = false;
        } else if ((got & (POLLIN | POLLERR | POLLHUP)) && (armed & POLLIN)) {
            armed &= ~POLLIN;
            postEvent(eventReadable, false);
        }
    }
}

SocketTransport* LinuxSocketService::createTransport(SocketClient* client) {
    auto* transport = new LinuxSocketTransport(*this, client);
    if (transport->valid()) return transport;
    delete transport;
    return nullptr;
}

void LinuxSocketService::destroyTransport(SocketTransport* transport) { delete transport; }

uint32_t LinuxSocketService::registerConnection(LinuxSocketTransport* transport) {
    uint32_t id = nextId++;
    // 0 means not registered, so after 4294967295 comes 1.
    if (nextId == 0) nextId = 1;
    connections[id] = transport;
    return id;
}

void LinuxSocketService::forgetConnection(uint32_t id) { connections.erase(id); }

void LinuxSocketService::deliver(const HostMessage& message) {
    auto found = connections.find(message.id);
    if (message.kind != HostMessageKind::socketEvent || found == connections.end()) return;
    found->second->handleEvent(message.value & 0xFF, (message.value & errorBit) != 0, message.data);
}

}  // namespace vexel
