// How long a well-behaved client waits for the console while others hold
// connections open: slow ones (a request's first line, then a header line
// every few seconds) or idle ones (connected, silent); each opens its
// connection again at its next line once it was cut. Then the same over
// HTTPS: none held (the client's own figure), and slow ones that complete
// their handshake, trickle their header lines and open again at once when
// cut. The console runs in-process on loopback without cameras; the client
// asks for /api/cameras every 200 ms. Given a PORT, the plain-HTTP rows go
// to the server already listening on 127.0.0.1:PORT instead (qvhost's ONVIF
// port, say), and any answer counts.
//
//   console_slow_clients_bench [CONNECTIONS=200] [SECONDS=30] [LINE_INTERVAL_S=4] [PORT]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <fcntl.h>
#include <filesystem>
#include <httplib.h>
#include <openssl/ssl.h>

#include "bench/Percentiles.h"
#include "host/console/ConsoleServer.h"
#include "tests/host/FreePort.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Holder {
    int fd = -1;
    SSL* ssl = nullptr;
    Clock::time_point nextLine;
};

// A held connection over plain TCP, or over TLS once its handshake is done.
class Transport {
public:
    explicit Transport(bool tls)
        : context_(tls ? SSL_CTX_new(TLS_client_method()) : nullptr)
    {
    }
    ~Transport()
    {
        if (context_)
            SSL_CTX_free(context_);
    }
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // From one of 64 loopback addresses, so that the bound in all is
    // reached as well as the one per address.
    bool open(Holder& h, int port, std::size_t index) const
    {
        h.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from {};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(index % 64));
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(h.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
            || ::connect(h.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(h.fd);
            h.fd = -1;
        }
        if (h.fd < 0 || !context_)
            return h.fd >= 0;
        h.ssl = SSL_new(context_);
        SSL_set_fd(h.ssl, h.fd);
        if (SSL_connect(h.ssl) != 1) {
            close(h);
            return false;
        }
        // From here on only looked at: a session ticket is no end.
        ::fcntl(h.fd, F_SETFL, ::fcntl(h.fd, F_GETFL) | O_NONBLOCK);
        return true;
    }
    void send(const Holder& h, const std::string& text) const
    {
        if (h.ssl)
            SSL_write(h.ssl, text.data(), static_cast<int>(text.size()));
        else
            ::send(h.fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // True when the server closed the connection (or answered it).
    bool cut(const Holder& h) const
    {
        pollfd entry { h.fd, POLLIN, 0 };
        if (::poll(&entry, 1, 0) != 1)
            return false;
        char byte;
        if (!h.ssl)
            return ::recv(h.fd, &byte, 1, MSG_DONTWAIT) <= 0;
        const int n = SSL_read(h.ssl, &byte, 1);
        return n > 0 || SSL_get_error(h.ssl, n) != SSL_ERROR_WANT_READ;
    }
    void close(Holder& h) const
    {
        if (h.ssl)
            SSL_free(h.ssl);
        h.ssl = nullptr;
        if (h.fd >= 0)
            ::close(h.fd);
        h.fd = -1;
    }

private:
    SSL_CTX* const context_;
};

// Opens and keeps the connections until the end; a cut one is opened again.
void hold(
    int port, std::size_t count, bool slow, bool tls, std::chrono::seconds interval, Clock::time_point end, long& cuts)
{
    const Transport transport(tls);
    std::vector<Holder> holders(count);
    const std::string first = "GET /api/cameras HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    while (Clock::now() < end) {
        const auto now = Clock::now();
        for (std::size_t i = 0; i < holders.size(); ++i) {
            Holder& h = holders[i];
            if (h.fd >= 0 && transport.cut(h)) {
                transport.close(h);
                ++cuts;
                // Over TLS the attacker is back at once.
                h.nextLine = tls ? now : now + interval;
            }
            if (h.fd < 0 && now >= h.nextLine) {
                if (transport.open(h, port, i) && slow)
                    transport.send(h, first);
                h.nextLine = now + interval;
            } else if (slow && now >= h.nextLine) {
                transport.send(h, "X-Slow: 1\r\n");
                h.nextLine = now + interval;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (Holder& h : holders)
        transport.close(h);
}

// A certificate for 127.0.0.1 made by openssl in a folder of its own.
struct Certificate {
    std::string folder;
    std::string certificate;
    std::string key;
};

Certificate makeCertificate()
{
    char folder[] = "/tmp/console-slow-clients-XXXXXX";
    if (!::mkdtemp(folder))
        return {};
    Certificate c { folder, std::string(folder) + "/cert.pem", std::string(folder) + "/key.pem" };
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout "
        + c.key + " -out " + c.certificate + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return c;
}

void run(const char* name, std::size_t connections, bool slow, const Certificate* tls, int seconds,
    std::chrono::seconds interval, int target = 0)
{
    const int port = target ? target : qvhost::test::freeLoopbackPort();
    qvhost::ConsoleServer::Security security;
    if (tls) {
        security.tlsCertificate = tls->certificate;
        security.tlsKey = tls->key;
    }
    qvhost::ConsoleServer console("127.0.0.1", port, std::nullopt, security);
    std::string error;
    if (!target && !console.start(&error)) {
        std::fprintf(stderr, "console_slow_clients_bench: %s\n", error.c_str());
        std::exit(1);
    }
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long cuts = 0;
    std::thread holders(hold, port, connections, slow, tls != nullptr, interval, end, std::ref(cuts));
    // Let the burst arrive first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    bench::Percentiles waits;
    long failed = 0;
    while (Clock::now() < end) {
        httplib::Client client(std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port));
        client.enable_server_certificate_verification(false);
        client.set_connection_timeout(10);
        client.set_read_timeout(60);
        const auto start = Clock::now();
        const auto result = client.Get("/api/cameras");
        if (result && (target || result->status == 200))
            waits.add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        else
            ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    holders.join();
    console.stop();
    std::printf(
        "%-9s %5zu connections: %4zu requests answered, %ld failed; wait median %.1f ms, p99 %.1f ms, max %.1f ms; "
        "%ld held connections cut\n",
        name, connections, waits.count(), failed, waits.at(0.5), waits.at(0.99), waits.max(), cuts);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t connections = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::chrono::seconds interval(argc > 3 ? std::atoi(argv[3]) : 4);
    if (argc > 4) {
        const int target = std::atoi(argv[4]);
        run("none", 0, false, nullptr, seconds, interval, target);
        run("slow", connections, true, nullptr, seconds, interval, target);
        run("idle", connections, false, nullptr, seconds, interval, target);
        return 0;
    }
    run("none", 0, false, nullptr, seconds, interval);
    run("slow", connections, true, nullptr, seconds, interval);
    run("idle", connections, false, nullptr, seconds, interval);
    const Certificate certificate = makeCertificate();
    if (certificate.key.empty()) {
        std::fprintf(stderr, "console_slow_clients_bench: openssl cannot make a certificate: no HTTPS rows\n");
        return 0;
    }
    run("tls none", 0, false, &certificate, seconds, interval);
    run("tls slow", connections, true, &certificate, seconds, interval);
    std::filesystem::remove_all(certificate.folder);
    return 0;
}
