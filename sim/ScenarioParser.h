#pragma once
// Reads a scenario file line by line: receivers with what they hear of their
// own, transmitters with their links, video, faults, and the air's modes.

#include <string>
#include <vector>

#include "sim/Scenario.h"

namespace ite::sim {

class ScenarioParser {
public:
    explicit ScenarioParser(std::string baseDir)
        : baseDir_(std::move(baseDir))
    {
    }

    void line(const std::string& text);
    // The scenario read, its events in the order of their times.
    Scenario take();

private:
    using Words = std::vector<std::string>;

    void fail(const std::string& what);
    // A word of the file in an error: quoted, cut to a sane length, its
    // control and non-ASCII bytes escaped (\xNN), so that the line cannot
    // flood or drive the terminal it is shown on.
    static std::string quote(const std::string& text);
    void mode(const Words& w);
    void receiver(const Words& w);
    void hear(const Words& w);
    void transmitter(const Words& w);
    void heardBy(const Words& w);
    void video(const Words& w);
    void replay(const Words& w);
    void rcPeriod(const Words& w);
    void fault(const Words& w);
    void credentials(const Words& w);
    void at(const Words& w);
    static const char* usage(const std::string& action);

    // The transmitter the line belongs to, or null after reporting.
    Scenario::TransmitterSpec* current(const std::string& word);
    // Reads "key value" pairs of a link from w[first] on; false after
    // reporting a bad one.
    bool linkWords(const Words& w, std::size_t first, Link& link);
    bool file(const std::string& name, std::string& out) const;

    std::string baseDir_;
    int number_ = 0;
    // For the current transmitter: whether its line named the others' link
    // and whether a video line replaced the default video.
    bool othersGiven_ = false;
    bool videoGiven_ = false;
    Scenario scenario_;
};

} // namespace ite::sim
