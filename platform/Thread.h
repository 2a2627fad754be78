#pragma once
// Stand-in for the host utility library's thread class: a thread that starts
// from a callable, can be joined once and moved.

#include <thread>
#include <utility>

namespace qv::utils {

class thread {
public:
    thread() noexcept = default;

    template <typename F, typename... Args>
    explicit thread(F&& f, Args&&... args)
        : impl_(std::forward<F>(f), std::forward<Args>(args)...)
    {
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

private:
    std::thread impl_;
};

} // namespace qv::utils
