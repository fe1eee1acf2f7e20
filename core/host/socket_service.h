// The platform's TCP transport for the XML socket: a non-blocking connection whose
// events reach the engine on the window thread through the host queue.
#pragma once

#include <cstdint>

#include "core/base/host_queue.h"

namespace vexel {

// Connection states reported through socketStatus.
enum class SocketState : int32_t { closed = 0, resolving = 1, connecting = 2, connected = 3 };

// The engine's side of one connection; called only on the window thread.
class SocketClient {
public:
    virtual ~SocketClient() = default;
    virtual void socketStatus(SocketState state) = 0;
    virtual void socketReceive(bool error, const uint8_t* bytes, int32_t length) = 0;
    virtual void socketWritable() = 0;
};

class SocketTransport {
public:
    virtual ~SocketTransport() = default;
    // False when the socket does not exist or the connection fails at once.
    virtual bool socketConnect(const char* host, int32_t port) = 0;
    // Returns how many bytes were accepted; the rest is offered again on socketWritable.
    virtual int32_t socketSend(const uint8_t* bytes, int32_t length) = 0;
    virtual void socketClose() = 0;
    virtual SocketState state() const = 0;
};

class SocketService {
public:
    virtual ~SocketService() = default;
    // Null when no socket can be made.
    virtual SocketTransport* createTransport(SocketClient* client) = 0;
    virtual void destroyTransport(SocketTransport* transport) = 0;
    // Handles a socketEvent message taken from the host queue on the window thread.
    virtual void deliver(const HostMessage& message) = 0;
};

class NullSocketService final : public SocketService {
public:
    SocketTransport* createTransport(SocketClient*) override { return nullptr; }
    void destroyTransport(SocketTransport*) override {}
    void deliver(const HostMessage&) override {}
};

}  // namespace vexel
