#include "host/http/ServerThread.h"

#include <chrono>

#include <httplib.h>

namespace qvhost {

void ServerThread::start(httplib::Server& server)
{
    server_ = &server;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the server runs would not reach it: wait for it to
    // accept (a few milliseconds; the socket is bound already).
    for (int i = 0; i < 2000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ServerThread::stop()
{
    if (!server_)
        return;
    server_->stop();
    if (thread_.joinable())
        thread_.join();
    server_ = nullptr;
}

} // namespace qvhost
