#pragma once
// Which WS-Discovery probes get their answers: never one whose source is a
// multicast or broadcast address (a forged source would turn
// our answers, many times the probe's size, on a whole network), and a few
// a second from one source and some more in all, so that a flood of probes
// with forged sources cannot turn us into an amplifier either. The
// discovery thread's own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <unordered_map>
#include <vector>

namespace qvhost {

class ProbeReplyLimit {
public:
    using Clock = std::chrono::steady_clock;

    struct Rate {
        double burst;
        double perSecond;
    };
    // A client probes a few times in a row (UDP's repeats), then waits.
    static constexpr Rate kPerSource { 4, 1 };
    static constexpr Rate kInAll { 32, 16 };
    // Sources remembered at most; past it, those whose allowance is whole
    // again are forgotten.
    static constexpr std::size_t kMaxSources = 1024;

    // broadcasts: the broadcast addresses of the machine's interfaces, in
    // network order.
    explicit ProbeReplyLimit(std::vector<uint32_t> broadcasts);

    // Whether a probe from source is answered at now; an answered probe
    // uses its source's allowance and the allowance in all.
    bool admit(const sockaddr_in& source, Clock::time_point now);
    // Whether source is one host's address that an answer may go to.
    bool answerable(const sockaddr_in& source) const;

private:
    struct Allowance {
        double left;
        Clock::time_point at;
    };
    static void refill(Allowance& allowance, Rate rate, Clock::time_point now);
    void forgetWhole(Clock::time_point now);

    const std::vector<uint32_t> broadcasts_;
    std::unordered_map<uint32_t, Allowance> sources_;
    Allowance all_;
    bool started_ = false;
};

} // namespace qvhost
