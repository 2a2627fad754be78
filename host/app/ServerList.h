#pragma once
// The servers of a run in the order they start. Each has the same shape: it
// starts or says why not, and stops; the list stops those it started, the
// last started first, written once for all of them.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qvhost {

class ServerList {
public:
    struct Server {
        // False with the reason in error when the server cannot start.
        std::function<bool(std::string& error)> start;
        std::function<void()> stop;
    };

    void add(Server server);
    // Starts each in order up to the first that fails (false, with its
    // error); those started before stay started until stop().
    bool start(std::string& error);
    // Stops every server started, in reverse order; once.
    void stop();

private:
    std::vector<Server> servers_;
    std::size_t started_ = 0;
};

} // namespace qvhost
