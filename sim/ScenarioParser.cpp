#include "sim/ScenarioParser.h"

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

// Decimal, or hexadecimal after "0x"; low is never negative.
template <typename T> bool number(const std::string& text, T low, T high, T& out)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    unsigned long long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (error != std::errc() || stop != end || value < static_cast<unsigned long long>(low)
        || value > static_cast<unsigned long long>(high))
        return false;
    out = static_cast<T>(value);
    return true;
}

// A share from 0 to 1.
bool rate(const std::string& text, double& out)
{
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop != text.data() + text.size() || !(value >= 0 && value <= 1))
        return false;
    out = value;
    return true;
}

} // namespace

void ScenarioParser::fail(const std::string& what)
{
    scenario_.errors.push_back("line " + std::to_string(number_) + ": " + what);
}

void ScenarioParser::line(const std::string& text)
{
    ++number_;
    const auto w = words(text);
    if (w.empty())
        return;
    const std::string& word = w[0];
    if (word == "pacing" || word == "overlap")
        mode(w);
    else if (word == "receiver")
        receiver(w);
    else if (word == "hear")
        hear(w);
    else if (word == "transmitter")
        transmitter(w);
    else if (word == "heard-by")
        heardBy(w);
    else if (word == "video")
        video(w);
    else if (word == "replay")
        replay(w);
    else if (word == "rc-period")
        rcPeriod(w);
    else if (word == "fault")
        fault(w);
    else if (word == "credentials")
        credentials(w);
    else
        fail("unknown word '" + word + "'");
}

void ScenarioParser::mode(const Words& w)
{
    const std::string value = w.size() == 2 ? w[1] : "";
    if (w[0] == "pacing" && (value == "realtime" || value == "fast"))
        scenario_.pacing = value == "fast" ? Pacing::Fast : Pacing::RealTime;
    else if (w[0] == "overlap" && (value == "mixed" || value == "strongest"))
        scenario_.overlap = value == "strongest" ? Overlap::Strongest : Overlap::Mixed;
    else if (w[0] == "pacing")
        fail("expected 'pacing realtime' or 'pacing fast'");
    else
        fail("expected 'overlap mixed' or 'overlap strongest'");
}

void ScenarioParser::receiver(const Words& w)
{
    uint16_t id = 0;
    if (w.size() != 2 || !number<uint16_t>(w[1], 0, 65535, id))
        return fail("expected 'receiver <id 0 to 65535>'");
    auto& receivers = scenario_.receivers;
    if (std::any_of(receivers.begin(), receivers.end(), [id](const auto& r) { return r.id == id; }))
        return fail("receiver " + w[1] + " given twice");
    receivers.push_back({ id, {} });
}

void ScenarioParser::hear(const Words& w)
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

bool ScenarioParser::linkWords(const Words& w, std::size_t first, Link& link)
{
    for (std::size_t i = first; i < w.size(); i += 2) {
        const std::string& key = w[i];
        if (key != "strength" && key != "quality" && key != "loss" && key != "errors") {
            fail("unknown word '" + key + "'");
            return false;
        }
        if (i + 1 == w.size()) {
            fail("'" + key + "' needs a value");
            return false;
        }
        const std::string& value = w[i + 1];
        const bool ok = key == "strength" ? number<uint8_t>(value, 0, 100, link.strength)
            : key == "quality"            ? number<uint8_t>(value, 0, 100, link.quality)
            : key == "loss"               ? rate(value, link.packetLoss)
                                          : rate(value, link.bitErrors);
        if (!ok) {
            fail("bad value '" + value + "' for " + key);
            return false;
        }
    }
    return true;
}

void ScenarioParser::transmitter(const Words& w)
{
    Scenario::TransmitterSpec entry;
    if (w.size() < 4 || !number<uint16_t>(w[1], 0, 65535, entry.id) || w[2] != "channel"
        || !number<int>(w[3], 0, 15, entry.channel))
        return fail("expected 'transmitter <id 0 to 65535> channel <0 to 15>'");
    auto& transmitters = scenario_.transmitters;
    if (std::any_of(transmitters.begin(), transmitters.end(), [&](const auto& t) { return t.id == entry.id; }))
        return fail("transmitter " + w[1] + " given twice");
    Link link;
    if (!linkWords(w, 4, link))
        return;
    entry.others = link;
    entry.video = Scenario::defaultVideo();
    othersGiven_ = w.size() > 4;
    videoGiven_ = false;
    transmitters.push_back(std::move(entry));
}

Scenario::TransmitterSpec* ScenarioParser::current(const std::string& word)
{
    if (scenario_.transmitters.empty()) {
        fail("'" + word + "' before any 'transmitter'");
        return nullptr;
    }
    return &scenario_.transmitters.back();
}

void ScenarioParser::heardBy(const Words& w)
{
    auto* entry = current(w[0]);
    if (!entry)
        return;
    uint16_t rxId = 0;
    if (w.size() < 2 || !number<uint16_t>(w[1], 0, 65535, rxId))
        return fail("expected 'heard-by <receiver id>'");
    Link link;
    if (!linkWords(w, 2, link))
        return;
    // Naming receivers leaves the others out, unless the transmitter's line
    // gave them a link.
    if (!othersGiven_)
        entry->others.reset();
    entry->links[rxId] = link;
}

void ScenarioParser::video(const Words& w)
{
    auto* entry = current(w[0]);
    if (!entry)
        return;
    if (!videoGiven_)
        entry->video.clear();
    videoGiven_ = true;
    if (w.size() == 2 && w[1] == "none")
        return;
    Scenario::Video video;
    if (w.size() != 3 || !number<uint16_t>(w[1], 0x10, 0x1FFE, video.pid))
        return fail("expected 'video <pid> <file>' or 'video none'");
    if (!file(w[2], video.file))
        return fail("bad value '" + w[2] + "' for video");
    entry->video.push_back(std::move(video));
}

void ScenarioParser::replay(const Words& w)
{
    auto* entry = current(w[0]);
    if (!entry)
        return;
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "loop"))
        return fail("expected 'replay <file> [loop]'");
    if (!file(w[1], entry->replay))
        return fail("bad value '" + w[1] + "' for replay");
    entry->replayLoop = w.size() == 3;
}

void ScenarioParser::rcPeriod(const Words& w)
{
    auto* entry = current(w[0]);
    if (!entry)
        return;
    uint32_t ms = 0;
    if (w.size() != 2 || !number<uint32_t>(w[1], 0, 86400000, ms))
        return fail("expected 'rc-period <milliseconds>'");
    entry->rcPeriod = std::chrono::milliseconds(ms);
}

void ScenarioParser::fault(const Words& w)
{
    auto* entry = current(w[0]);
    if (!entry)
        return;
    TransmitterFaults& faults = entry->faults;
    const std::string kind = w.size() > 1 ? w[1] : "";
    bool ok = false;
    if (w.size() == 2 && (kind == "gone" || kind == "silent")) {
        (kind == "gone" ? faults.gone : faults.silent) = true;
        ok = true;
    } else if (w.size() == 3) {
        const std::string& value = w[2];
        uint16_t code = 0;
        uint8_t returnCode = 0;
        if (kind == "rc-loss")
            ok = rate(value, faults.rcLoss);
        else if (kind == "rc-damage")
            ok = rate(value, faults.rcDamage);
        else if (kind == "request-loss")
            ok = rate(value, faults.requestLoss);
        else if (kind == "unanswered" && value == "all")
            ok = faults.answersNothing = true;
        else if (kind == "unanswered" && (ok = number<uint16_t>(value, 0, 65535, code)))
            faults.unanswered.insert(code);
        else if (kind == "return-code" && (ok = number<uint8_t>(value, 0, 255, returnCode)))
            faults.returnCode = returnCode;
    } else if (w.size() == 5 && kind == "return-code" && w[3] == "for") {
        uint8_t returnCode = 0;
        uint16_t code = 0;
        ok = number<uint8_t>(w[2], 0, 255, returnCode) && number<uint16_t>(w[4], 0, 65535, code);
        if (ok)
            faults.returnCodes[code] = returnCode;
    }
    if (!ok)
        fail("expected 'fault gone|silent', 'fault rc-loss|rc-damage|request-loss <0 to 1>', "
             "'fault unanswered <code>|all' or 'fault return-code <0 to 255> [for <code>]'");
}

void ScenarioParser::credentials(const Words& w)
{
    auto* entry = current(w[0]);
    if (!entry)
        return;
    if (w.size() != 3 || w[1].size() > RcAccount::kWireLength || w[2].size() > RcAccount::kWireLength)
        return fail("expected 'credentials <user name> <password>', each of 20 bytes at most");
    entry->account.userName = w[1];
    entry->account.password = w[2];
}

bool ScenarioParser::file(const std::string& name, std::string& out) const
{
    const std::filesystem::path path(name);
    out = path.is_absolute() ? name : (std::filesystem::path(baseDir_) / path).string();
    return std::ifstream(out, std::ios::binary).is_open();
}

} // namespace ite::sim
