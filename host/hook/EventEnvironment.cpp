#include "host/hook/EventEnvironment.h"

#include <set>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace qvhost {

namespace {

std::string dumped(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string text(const nlohmann::json& value)
{
    if (value.is_string()) {
        const std::string& raw = value.get_ref<const std::string&>();
        // An environment entry ends at its first zero byte.
        return raw.substr(0, raw.find('\0'));
    }
    if (value.is_null())
        return {};
    return dumped(value);
}

} // namespace

std::string EventEnvironment::name(const std::string& key)
{
    if (key.empty())
        return {};
    std::string result = kPrefix;
    for (const char c : key) {
        if (c >= 'a' && c <= 'z')
            result += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            result += c;
        else
            result += '_';
    }
    return result;
}

std::vector<std::string> EventEnvironment::variables(
    const nlohmann::json& event, const std::vector<std::string>& inherited)
{
    std::vector<std::string> result;
    const std::string prefix = kPrefix;
    for (const std::string& entry : inherited)
        if (entry.compare(0, prefix.size(), prefix) != 0)
            result.push_back(entry);
    if (!event.is_object())
        return result;
    std::set<std::string> named;
    for (const auto& [key, value] : event.items()) {
        const std::string variable = name(key);
        if (variable.empty() || !named.insert(variable).second)
            continue;
        result.push_back(variable + "=" + text(value));
    }
    return result;
}

std::string EventEnvironment::line(const nlohmann::json& event)
{
    return dumped(event) + "\n";
}

std::vector<std::string> EventEnvironment::current()
{
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry)
        result.emplace_back(*entry);
    return result;
}

} // namespace qvhost
