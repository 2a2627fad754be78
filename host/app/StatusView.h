#pragma once
// The live status of a run: a table redrawn every second on a terminal, or
// one plain line per camera every 5 s when standard output is a pipe or a
// log. Rates are taken over the time since the previous drawing.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/session/CameraSession.h"

namespace qvhost {

class StatusView {
public:
    StatusView(std::FILE* out, bool terminal);

    // Called about once a second; draws when its period has passed.
    void tick(const std::vector<const CameraSession*>& cameras, std::chrono::steady_clock::duration elapsed);

    static constexpr auto kPlainPeriod = std::chrono::seconds(5);

private:
    struct Rate {
        double framesPerSecond = 0.0;
        double kbitPerSecond = 0.0;
    };
    struct Seen {
        uint64_t frames = 0;
        uint64_t bytes = 0;
        std::chrono::steady_clock::duration at {};
    };

    Rate rateOf(const std::string& key, const StreamFigures::Snapshot& now, std::chrono::steady_clock::duration at);
    void drawTable(const std::vector<const CameraSession*>& cameras, std::chrono::steady_clock::duration elapsed);
    void drawLines(const std::vector<const CameraSession*>& cameras, std::chrono::steady_clock::duration elapsed);

    std::FILE* out_;
    const bool terminal_;
    std::chrono::steady_clock::duration lastDrawn_ {};
    bool drawn_ = false;
    std::map<std::string, Seen> seen_;
};

} // namespace qvhost
