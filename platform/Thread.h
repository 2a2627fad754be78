#pragma once
// Stand-in for the host utility library's thread class: a thread that starts
// from a callable, can be joined once and moved.

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

namespace qv::utils {

class thread {
public:
    thread() noexcept = default;

    // Throws std::system_error when the system cannot start a thread.
    template <typename F, typename... Args> explicit thread(F&& f, Args&&... args)
    {
        refuseIfAsked();
        impl_ = std::thread(std::forward<F>(f), std::forward<Args>(args)...);
    }

    thread(thread&&) noexcept = default;
    thread& operator=(thread&& other) noexcept
    {
        // Assigning over a running thread would terminate the process; the
        // owners always join first.
        impl_ = std::move(other.impl_);
        return *this;
    }
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Joins rather than terminating the process; a thread that drops its own
    // handle is detached instead, since it cannot join itself.
    ~thread()
    {
        if (!impl_.joinable())
            return;
        if (impl_.get_id() == std::this_thread::get_id())
            impl_.detach();
        else
            impl_.join();
    }

    bool joinable() const noexcept { return impl_.joinable(); }
    void join() { impl_.join(); }
    std::thread::id get_id() const noexcept { return impl_.get_id(); }

    // For tests: the next count starts fail as they do when the system has
    // no thread left to give.
    static void failNextStarts(unsigned count) noexcept { failingStarts().store(count); }

private:
    static std::atomic<unsigned>& failingStarts() noexcept
    {
        static std::atomic<unsigned> count { 0 };
        return count;
    }
    static void refuseIfAsked()
    {
        unsigned left = failingStarts().load();
        while (left > 0 && !failingStarts().compare_exchange_weak(left, left - 1)) { }
        if (left > 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }

    std::thread impl_;
};

} // namespace qv::utils
