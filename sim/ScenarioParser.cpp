#include "sim/ScenarioParser.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "sim/ScenarioWords.h"

namespace ite::sim {

namespace {

using words::number;
using words::rate;

// The errno names a scenario may use besides numbers.
const std::map<std::string, int> kErrnoNames = {
    { "EIO", EIO },
    { "ENODEV", ENODEV },
    { "ENXIO", ENXIO },
    { "EAGAIN", EAGAIN },
    { "EINTR", EINTR },
    { "EBUSY", EBUSY },
    { "ETIMEDOUT", ETIMEDOUT },
    { "EOVERFLOW", EOVERFLOW },
    { "EPIPE", EPIPE },
    { "EPROTO", EPROTO },
};

bool errnoValue(const std::string& text, int& out)
{
    const auto named = kErrnoNames.find(text);
    if (named != kErrnoNames.end()) {
        out = named->second;
        return true;
    }
    return number<int>(text, 0, 4095, out);
}

// Seconds with a fraction, up to a day, as milliseconds.
bool seconds(const std::string& text, std::chrono::milliseconds& out)
{
    double value = 0;
    if (!words::decimal(text, 0, 86400, value))
        return false;
    out = std::chrono::milliseconds(static_cast<int64_t>(value * 1000 + 0.5));
    return true;
}

} // namespace

std::string ScenarioParser::quote(const std::string& text)
{
    static constexpr std::size_t kLongest = 60;
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
            static constexpr char kHex[] = "0123456789abcdef";
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 15];
        } else {
            quoted += text[i];
        }
    }
    if (text.size() > kLongest)
        quoted += "...";
    return quoted + "'";
}

void ScenarioParser::fail(const std::string& what)
{
    scenario_.errors.push_back("line " + std::to_string(number_) + ": " + what);
}

void ScenarioParser::line(const std::string& text)
{
    ++number_;
    const auto w = words::split(text);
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
    else if (word == "at")
        at(w);
    else
        fail("unknown word " + quote(word));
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
            return fail(quote(key) + " needs a value");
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
            return fail("unknown word " + quote(key));
        if (!ok)
            return fail("bad value " + quote(value) + " for " + key);
    }
    scenario_.receivers.back().broadcasts.push_back(broadcast);
}

bool ScenarioParser::linkWords(const Words& w, std::size_t first, Link& link)
{
    for (std::size_t i = first; i < w.size(); i += 2) {
        const std::string& key = w[i];
        if (key != "strength" && key != "quality" && key != "loss" && key != "errors") {
            fail("unknown word " + quote(key));
            return false;
        }
        if (i + 1 == w.size()) {
            fail(quote(key) + " needs a value");
            return false;
        }
        const std::string& value = w[i + 1];
        const bool ok = key == "strength" ? number<uint8_t>(value, 0, 100, link.strength)
            : key == "quality"            ? number<uint8_t>(value, 0, 100, link.quality)
            : key == "loss"               ? rate(value, link.packetLoss)
                                          : rate(value, link.bitErrors);
        if (!ok) {
            fail("bad value " + quote(value) + " for " + key);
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
        fail(quote(word) + " before any 'transmitter'");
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
        return fail("bad value " + quote(w[2]) + " for video");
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
        return fail("bad value " + quote(w[1]) + " for replay");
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
    const auto setting = FaultSetting::parse(w, 1);
    if (!setting)
        return fail("expected " + FaultSetting::syntax("fault"));
    setting->apply(entry->faults, true);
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

Scenario ScenarioParser::take()
{
    std::stable_sort(scenario_.events.begin(), scenario_.events.end(),
        [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.at < b.at; });
    return std::move(scenario_);
}

void ScenarioParser::at(const Words& w)
{
    ScenarioEvent event;
    if (w.size() < 4 || !seconds(w[1], event.at))
        return fail("expected 'at <seconds> <action>'");
    const std::string& action = w[2];
    // A trailing "for <seconds>": the change is undone that much later.
    std::optional<std::chrono::milliseconds> lasting;
    auto lastingWords = [&](std::size_t plain) {
        std::chrono::milliseconds duration {};
        if (w.size() == plain + 2 && w[plain] == "for" && seconds(w[plain + 1], duration)) {
            lasting = duration;
            return true;
        }
        return w.size() == plain;
    };
    bool ok = false;
    if (action == "unplug" || action == "plug" || action == "reboot") {
        event.action = action == "unplug" ? ScenarioEvent::Action::Unplug
            : action == "plug"            ? ScenarioEvent::Action::Plug
                                          : ScenarioEvent::Action::Reboot;
        ok = number<uint16_t>(w[3], 0, 65535, event.target) && (action == "unplug" ? lastingWords(4) : w.size() == 4);
        // A reboot that also forgets every setting, as after a factory reset.
        if (!ok && action == "reboot" && w.size() == 5 && w[4] == "defaults") {
            ok = number<uint16_t>(w[3], 0, 65535, event.target);
            event.value = 1;
        }
    } else if (action == "read-error") {
        event.action = ScenarioEvent::Action::ReadError;
        ok = w.size() >= 5 && number<uint16_t>(w[3], 0, 65535, event.target) && errnoValue(w[4], event.value)
            && lastingWords(5);
    } else if (action == "move") {
        event.action = ScenarioEvent::Action::Move;
        ok = w.size() == 6 && number<uint16_t>(w[3], 0, 65535, event.target) && w[4] == "channel"
            && number<int>(w[5], 0, 15, event.value);
    } else if (action == "fade") {
        event.action = ScenarioEvent::Action::Fade;
        std::size_t i = 4;
        ok = number<uint16_t>(w[3], 0, 65535, event.target);
        if (ok && w.size() > i + 1 && w[i] == "receiver") {
            uint16_t rxId = 0;
            ok = number<uint16_t>(w[i + 1], 0, 65535, rxId);
            event.receiver = rxId;
            i += 2;
        }
        ok = ok && w.size() > i + 1 && w[i] == "to" && number<int>(w[i + 1], 0, 100, event.value);
        i += 2;
        if (ok && w.size() > i)
            ok = w.size() == i + 2 && w[i] == "over" && seconds(w[i + 1], event.over);
    } else if (action == "fault" || action == "clear") {
        event.action = ScenarioEvent::Action::Fault;
        event.on = action == "fault";
        ok = number<uint16_t>(w[3], 0, 65535, event.target);
        // The whole rest is the fault when it reads as one ("return-code 4
        // for 0x0484"); otherwise a trailing duration is split off.
        auto setting = FaultSetting::parse(w, 4);
        if (ok && !setting && event.on && w.size() > 6 && w[w.size() - 2] == "for") {
            setting = FaultSetting::parse(Words(w.begin(), w.end() - 2), 4);
            ok = setting && lastingWords(w.size() - 2);
        }
        ok = ok && setting;
        if (ok)
            event.fault = *setting;
    } else {
        return fail("unknown action " + quote(action));
    }
    if (!ok)
        return fail("expected 'at <seconds> " + std::string(usage(action)) + "'");
    scenario_.events.push_back(event);
    if (!lasting)
        return;
    // The undoing event.
    event.at += *lasting;
    if (event.action == ScenarioEvent::Action::Unplug)
        event.action = ScenarioEvent::Action::Plug;
    else if (event.action == ScenarioEvent::Action::ReadError)
        event.value = 0;
    else
        event.on = false;
    scenario_.events.push_back(event);
}

const char* ScenarioParser::usage(const std::string& action)
{
    if (action == "unplug")
        return "unplug <receiver> [for <seconds>]";
    if (action == "plug")
        return "plug <receiver>";
    if (action == "reboot")
        return "reboot <transmitter> [defaults]";
    if (action == "read-error")
        return "read-error <receiver> <errno> [for <seconds>]";
    if (action == "move")
        return "move <transmitter> channel <0 to 15>";
    if (action == "fade")
        return "fade <transmitter> [receiver <id>] to <0 to 100> [over <seconds>]";
    if (action == "fault")
        return "fault <transmitter> <fault> [for <seconds>]";
    return "clear <transmitter> <fault>";
}

bool ScenarioParser::file(const std::string& name, std::string& out) const
{
    const std::filesystem::path path(name);
    out = path.is_absolute() ? name : (std::filesystem::path(baseDir_) / path).string();
    return std::ifstream(out, std::ios::binary).is_open();
}

} // namespace ite::sim
