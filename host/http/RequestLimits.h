#pragma once
// What every HTTP server of ours checks of a request's framing once its
// headers are read and before its body is: one Host header, and a body only
// on the routes that take one and no larger than they take, whatever its
// transfer encoding. The stream's budget then stops the library from
// reading more than that, so that a chunked body cannot grow memory past
// the route's bound either.

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
} // namespace httplib

namespace qvhost {

class RequestLimits {
public:
    struct Route {
        std::string method;
        std::string path; // a regular expression over the whole path
        std::size_t maxBody = 0;
    };

    struct Verdict {
        int status = 0; // 0: the request goes on
        std::string message;
        bool passed() const { return status == 0; }
    };

    // Requests that match none of the routes take no body.
    explicit RequestLimits(const std::vector<Route>& routes);

    // A request that names more than one Host is refused (400): servers
    // and proxies could each take another.
    static Verdict hosts(const httplib::Request& request);
    // The verdict on the request's body as its headers announce it. A
    // request that goes on may read its route's bytes of body; one refused
    // is the connection's last, so that its body is never read.
    Verdict check(const httplib::Request& request) const;
    // The most body bytes the request's route takes.
    std::size_t maxBody(const httplib::Request& request) const;
    // True when a body read in chunks came out larger than its route takes.
    bool oversized(const httplib::Request& request) const;
    // The request is answered before its body is read: the connection ends
    // after the answer, so that the body is never taken for a request.
    static void leaveUnread(const httplib::Request& request);
    // The status of an answer the library made itself: 413 when the body
    // ran past its budget (the library says 400).
    static int libraryStatus(int status);

private:
    struct Compiled {
        std::string method;
        std::regex path;
        std::size_t maxBody;
    };
    std::vector<Compiled> routes_;
};

} // namespace qvhost
