#include "host/onvif/OsdSettings.h"

#include <utility>

#include "host/base/DisplayText.h"
#include "host/session/ParamValue.h"
#include "host/session/ResultText.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

namespace {

struct Ids {
    const char* position;
    const char* format; // null for the free text
};

Ids ids(OsdSettings::Kind kind)
{
    switch (kind) {
    case OsdSettings::Kind::Date:
        return { "osdDatePos", "osdDateFmt" };
    case OsdSettings::Kind::Time:
        return { "osdTimePos", "osdTimeFmt" };
    case OsdSettings::Kind::Text:
        break;
    }
    return { "osdTextPos", nullptr };
}

// The leading decimal number of a label ("2" of "2 Left-Center"), or -1.
int leadingNumber(const std::string& label)
{
    int n = -1;
    for (char c : label) {
        if (c < '0' || c > '9' || n > 1000)
            break;
        n = (n < 0 ? 0 : n * 10) + (c - '0');
    }
    return n;
}

std::string refusal(const char* id, int code)
{
    return std::string("the camera refused ") + id + ": " + resultText(code) + " (" + std::to_string(code) + ")";
}

} // namespace

const char* OsdSettings::token(Kind kind)
{
    switch (kind) {
    case Kind::Date:
        return "osd_date";
    case Kind::Time:
        return "osd_time";
    case Kind::Text:
        break;
    }
    return "osd_text";
}

std::optional<OsdSettings::Kind> OsdSettings::kind(const std::string& token)
{
    for (Kind k : kKinds)
        if (token == OsdSettings::token(k))
            return k;
    return std::nullopt;
}

const std::vector<std::string>& OsdSettings::dateFormats()
{
    // "0 D/M/Y", "1 M/D/Y", "2 Y/M/D".
    static const std::vector<std::string> formats { "dd/MM/yyyy", "MM/dd/yyyy", "yyyy/MM/dd" };
    return formats;
}

const std::vector<std::string>& OsdSettings::timeFormats()
{
    // "0 AM/PM", "1 24H".
    static const std::vector<std::string> formats { "hh:mm:ss tt", "HH:mm:ss" };
    return formats;
}

std::optional<std::vector<OsdSettings::Item>> OsdSettings::read(const qvcip::BaseCameraManager3& camera)
{
    std::vector<Item> items;
    for (Kind k : kKinds) {
        Item item;
        item.kind = k;
        const Ids id = ids(k);
        const auto position = readParam(camera, id.position);
        if (!position)
            return std::nullopt;
        item.position = leadingNumber(*position);
        if (id.format) {
            const auto format = readParam(camera, id.format);
            if (!format)
                return std::nullopt;
            item.format = leadingNumber(*format);
        } else {
            const auto text = readParam(camera, "osdText");
            if (!text)
                return std::nullopt;
            item.text = *text;
        }
        items.push_back(item);
    }
    return items;
}

std::string OsdSettings::problem(const Item& item)
{
    if (item.position < 0 || item.position >= kPositions)
        return "no such position";
    const std::size_t formats = item.kind == Kind::Date ? dateFormats().size()
        : item.kind == Kind::Time                       ? timeFormats().size()
                                                        : 1;
    if (item.format < 0 || static_cast<std::size_t>(item.format) >= formats)
        return "no such format";
    return item.kind == Kind::Text ? DisplayText::problem(item.text) : std::string();
}

std::string OsdSettings::write(qvcip::BaseCameraManager3& camera, const Item& now, const Item& wanted,
    std::vector<std::pair<std::string, std::string>>* took)
{
    const Ids id = ids(wanted.kind);
    std::vector<std::pair<const char*, std::string>> writes;
    if (wanted.position != now.position)
        writes.emplace_back(id.position, std::to_string(wanted.position));
    if (id.format && wanted.format != now.format)
        writes.emplace_back(id.format, std::to_string(wanted.format));
    if (!id.format && wanted.text != now.text)
        writes.emplace_back("osdText", wanted.text);
    for (const auto& [param, value] : writes)
        if (const int code = camera.setParamValue(param, value.c_str()); code != qvcip::NoError)
            return refusal(param, code);
    // The host's commit request: an empty id with the value "}".
    if (!writes.empty())
        if (const int code = camera.setParamValue("", "}"); code != qvcip::NoError)
            return refusal("the commit", code);
    if (took)
        for (const auto& [param, value] : writes)
            took->emplace_back(param, value);
    return {};
}

} // namespace qvhost
