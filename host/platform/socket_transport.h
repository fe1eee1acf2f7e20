// TCP connections for the XML socket: a non-blocking socket whose readiness a watcher
// thread reports through the host queue; every call into the engine is made on the
// window thread when the message is delivered.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/host/socket_service.h"

namespace vexel {

class LinuxSocketService;

class LinuxSocketTransport final : public SocketTransport {
public:
    LinuxSocketTransport(LinuxSocketService& service, SocketClient* client);
    ~LinuxSocketTransport() override;
    LinuxSocketTransport(const LinuxSocketTransport&) = delete;
    LinuxSocketTransport& operator=(const LinuxSocketTransport&) = delete;

    bool valid() const { return fd >= 0; }
    bool socketConnect(const char* host, int32_t port) override;
    int32_t socketSend(const uint8_t* bytes, int32_t length) override;
    void socketClose() override;
    SocketState state() const override { return currentState; }

    // Handles one watcher event on the window thread.
    void handleEvent(int32_t event, bool error, const uint8_t* data);

private:
    bool startConnect(const sockaddr_in& address);
    void enterState(SocketState state);
    void fail();
    void readAll(bool error);
    void arm(short events);
    void startWatcher(bool resolve);
    void stopWatcher();
    void watch(bool resolve);
    void resolveHost();
    void postEvent(int32_t event, bool error, uint8_t* data = nullptr);

    LinuxSocketService& service;
    SocketClient* client;
    int fd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    uint32_t connectionId = 0;
    SocketState currentState = SocketState::closed;
    std::string host;
    int32_t port = 0;
    std::thread watcher;
    std::atomic<bool> quit{false};
    std::mutex armMutex;
    short armed = 0;
};

class LinuxSocketService final : public SocketService {
public:
    explicit LinuxSocketService(HostQueue& queue) : queue(queue) {}
    SocketTransport* createTransport(SocketClient* client) override;
    void destroyTransport(SocketTransport* transport) override;
    void deliver(const HostMessage& message) override;

    HostQueue& hostQueue() { return queue; }
    uint32_t registerConnection(LinuxSocketTransport* transport);
    void forgetConnection(uint32_t id);

private:
    HostQueue& queue;
    std::map<uint32_t, LinuxSocketTransport*> connections;
    uint32_t nextId = 1;
};

}  // namespace vexel
