#pragma once
// Runs a bound cpp-httplib server on a thread of its own, and ends it.

#include <thread>

namespace httplib {
class Server;
} // namespace httplib

namespace qvhost {

class ServerThread {
public:
    ServerThread() = default;
    ~ServerThread() { stop(); }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // Serves on the bound server; returns once it accepts. The server must
    // outlive stop().
    void start(httplib::Server& server);
    // Stops the server and joins its thread.
    void stop();

private:
    httplib::Server* server_ = nullptr;
    std::thread thread_;
};

} // namespace qvhost
