#include "sim/Scenario.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace ite::sim {

namespace {

// A line's words; everything from '#' on is a comment.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

template <typename T> bool number(const std::string& text, T low, T high, T& out)
{
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    out = static_cast<T>(value);
    return true;
}

class Parser {
public:
    explicit Parser(std::string baseDir)
        : baseDir_(std::move(baseDir))
    {
    }

    void line(const std::string& text)
    {
        ++number_;
        const auto w = words(text);
        if (w.empty())
            return;
        if (w[0] == "receiver")
            receiver(w);
        else if (w[0] == "hear")
            hear(w);
        else
            fail("unknown word '" + w[0] + "'");
    }

    Scenario take() { return std::move(scenario_); }

private:
    void fail(const std::string& what) { scenario_.errors.push_back("line " + std::to_string(number_) + ": " + what); }

    void receiver(const std::vector<std::string>& w)
    {
        uint16_t id = 0;
        if (w.size() != 2 || !number<uint16_t>(w[1], 0, 65535, id))
            return fail("expected 'receiver <id 0 to 65535>'");
        auto& receivers = scenario_.receivers;
        if (std::any_of(receivers.begin(), receivers.end(), [id](const auto& r) { return r.id == id; }))
            return fail("receiver " + w[1] + " given twice");
        receivers.push_back({ id, {} });
    }

    void hear(const std::vector<std::string>& w)
    {
        if (scenario_.receivers.empty())
            return fail("'hear' before any 'receiver'");
        Scenario::Broadcast broadcast;
        if (w.size() < 2 || !number<uint32_t>(w[1], 1, std::numeric_limits<uint32_t>::max(), broadcast.frequencyKHz))
            return fail("expected 'hear <frequency in kHz>'");
        for (std::size_t i = 2; i < w.size(); ++i) {
            const std::string& key = w[i];
            if (key == "loop") {
                broadcast.loop = true;
                continue;
            }
            if (i + 1 == w.size())
                return fail("'" + key + "' needs a value");
            const std::string& value = w[++i];
            bool ok = true;
            if (key == "strength")
                ok = number<uint8_t>(value, 0, 100, broadcast.signal.strength);
            else if (key == "quality")
                ok = number<uint8_t>(value, 0, 100, broadcast.signal.quality);
            else if (key == "bandwidth")
                ok = number<uint16_t>(value, 1, 65535, broadcast.bandwidthKHz);
            else if (key == "file")
                ok = file(value, broadcast.file);
            else
                return fail("unknown word '" + key + "'");
            if (!ok)
                return fail("bad value '" + value + "' for " + key);
        }
        scenario_.receivers.back().broadcasts.push_back(broadcast);
    }

    bool file(const std::string& name, std::string& out) const
    {
        const std::filesystem::path path(name);
        out = path.is_absolute() ? name : (std::filesystem::path(baseDir_) / path).string();
        return std::ifstream(out, std::ios::binary).is_open();
    }

    std::string baseDir_;
    int number_ = 0;
    Scenario scenario_;
};

} // namespace

Scenario Scenario::builtIn()
{
    Scenario scenario;
    scenario.receivers = { { 0, {} }, { 1, {} } };
    return scenario;
}

Scenario Scenario::parse(std::istream& in, const std::string& baseDir)
{
    Parser parser(baseDir);
    for (std::string line; std::getline(in, line);)
        parser.line(line);
    return parser.take();
}

Scenario Scenario::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in.is_open()) {
        Scenario scenario = builtIn();
        scenario.errors.push_back("cannot be read; using the built-in scenario");
        return scenario;
    }
    return parse(in, std::filesystem::path(path).parent_path().string());
}

} // namespace ite::sim
