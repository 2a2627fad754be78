#pragma once
// Many RTSP clients in one thread, as cheap as a client can be (ten a
// loopback address, 127.0.0.2 on): each sets up
// the stream interleaved on its TCP connection, plays it, and counts the
// bytes it is sent. Keeps the clients' own cost out of the server's figures
// (they run in another process, on another core).

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class RtspLoadClients {
public:
    RtspLoadClients() = default;
    ~RtspLoadClients();
    RtspLoadClients(const RtspLoadClients&) = delete;
    RtspLoadClients& operator=(const RtspLoadClients&) = delete;

    // Connects count clients to url (rtsp://127.0.0.1:PORT/PATH) one after
    // another and starts reading; how many play.
    int start(const std::string& url, int count);
    void stop();

    // Bytes each client has been sent since the last call, the smallest.
    uint64_t leastBytesSinceLast();

private:
    struct Client {
        int fd = -1;
        std::atomic<uint64_t> bytes { 0 };
        uint64_t seen = 0;
    };
    int play(const std::string& url, int port, int index);
    void read();

    std::vector<std::unique_ptr<Client>> clients_;
    std::atomic<bool> stop_ { false };
    std::thread reader_;
};

} // namespace bench
