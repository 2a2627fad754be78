#pragma once
// One accepted connection as the HTTP library reads and writes it: plain,
// or over a TLS session, with the server's read and write timeouts on every
// wait.

#include <atomic>
#include <chrono>
#include <string>

#include <httplib.h>
#include <openssl/ssl.h>

namespace qvhost {

class ConnectionStream : public httplib::Stream {
public:
    // ssl null: plain. The stream owns neither.
    ConnectionStream(int fd, SSL* ssl, std::chrono::microseconds readTimeout, std::chrono::microseconds writeTimeout);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

    // Waits up to timeout for the next request's first byte, in short
    // steps so that a stopping server (listening no longer valid) ends it.
    bool awaitRequest(std::chrono::seconds timeout, const std::atomic<socket_t>& listening) const;

private:
    bool ready(short events, std::chrono::microseconds timeout) const;

    const int fd_;
    SSL* const ssl_;
    const std::chrono::microseconds readTimeout_;
    const std::chrono::microseconds writeTimeout_;
};

} // namespace qvhost
