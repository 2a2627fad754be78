#pragma once
// One accepted connection as the HTTP library reads and writes it: plain,
// or over a TLS session, with the server's read and write timeouts on every
// wait, and a budget of bytes per request: the request line and headers get
// a few KiB, the body what its route allows, so that no request, whatever
// its framing, is read into memory beyond it.

#include <atomic>
#include <chrono>
#include <cstddef>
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

    // The request line and headers together, at most.
    static constexpr std::size_t kHeaderBytes = 16 * 1024;

    // A new request: its headers' budget, and nothing refused yet.
    void beginRequest();
    // The headers are read: this many bytes more may be read for the body.
    void allowBody(std::size_t bytes);
    // True once a read was refused for want of budget.
    bool overran() const { return overran_; }
    // The answer is the connection's last: a body it refused stays unread.
    void closeAfterAnswer() { closing_ = true; }
    bool closing() const { return closing_ || overran_; }

    // The stream served on the calling thread (null elsewhere), for the
    // checks that run before a request's body is read.
    static ConnectionStream* current();
    static void setCurrent(ConnectionStream* stream);

private:
    ssize_t receive(char* ptr, size_t size);
    bool ready(short events, std::chrono::microseconds timeout) const;

    const int fd_;
    SSL* const ssl_;
    const std::chrono::microseconds readTimeout_;
    const std::chrono::microseconds writeTimeout_;
    std::size_t budget_ = kHeaderBytes;
    bool overran_ = false;
    bool closing_ = false;
};

} // namespace qvhost
