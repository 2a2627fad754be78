#include "host/app/ConfigFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <CLI/CLI.hpp>
#include <toml++/toml.h>

namespace qvhost {

namespace {

// What a TOML value must be to feed an option, from the type CLI11 shows.
enum class Wanted { Boolean, Integer, Number, Text };

const char* wantedName(Wanted wanted)
{
    switch (wanted) {
    case Wanted::Boolean:
        return "a boolean";
    case Wanted::Integer:
        return "an integer";
    case Wanted::Number:
        return "a number";
    case Wanted::Text:
        return "a string";
    }
    return "";
}

Wanted wantedBy(const CLI::Option& option)
{
    if (option.get_expected_min() == 0)
        return Wanted::Boolean; // a flag
    // The type name is followed by the validators' descriptions: "INT:INT in [1 - 65535]".
    const std::string type = option.get_type_name();
    const std::string base = type.substr(0, type.find(':'));
    if (base == "INT" || base == "UINT")
        return Wanted::Integer;
    if (base == "FLOAT")
        return Wanted::Number;
    if (base == "BOOLEAN")
        return Wanted::Boolean;
    return Wanted::Text;
}

// The value as the command line would spell it, or false when it is not of
// the wanted type.
bool spell(const toml::node& node, Wanted wanted, std::string& text)
{
    switch (wanted) {
    case Wanted::Boolean:
        if (const auto* value = node.as_boolean()) {
            text = value->get() ? "true" : "false";
            return true;
        }
        return false;
    case Wanted::Number:
        if (const auto* value = node.as_floating_point()) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", value->get());
            text = buffer;
            return true;
        }
        [[fallthrough]];
    case Wanted::Integer:
        if (const auto* value = node.as_integer()) {
            text = std::to_string(value->get());
            return true;
        }
        return false;
    case Wanted::Text:
        if (const auto* value = node.as_string()) {
            text = value->get();
            return true;
        }
        return false;
    }
    return false;
}

std::string where(const std::string& path, const toml::node& node)
{
    return path + ":" + std::to_string(node.source().begin.line) + ": ";
}

CLI::Option* optionNamed(CLI::App& command, const std::string& key)
{
    for (CLI::Option* option : command.get_options()) {
        if (option == command.get_help_ptr() || option == command.get_help_all_ptr() || !option->get_configurable())
            continue;
        for (const std::string& name : option->get_lnames())
            if (name == key)
                return option;
    }
    return nullptr;
}

} // namespace

ConfigFile::Outcome ConfigFile::read(CLI::App& command, const std::string& path)
{
    Outcome outcome;
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        const toml::source_position at = e.source().begin;
        if (at.line == 0) // the file itself: missing or unreadable
            outcome.errors.push_back(path + ": " + std::string(e.description()));
        else
            outcome.errors.push_back(path + ":" + std::to_string(at.line) + ": " + std::string(e.description()));
        return outcome;
    }

    // Every key is checked, so that one pass shows every mistake.
    for (const auto& [name, node] : table) {
        const std::string key(name.str());
        const auto refuse
            = [&](const toml::node& at, const std::string& what) { outcome.errors.push_back(where(path, at) + what); };
        CLI::Option* option = optionNamed(command, key);
        if (!option) {
            refuse(node, "unknown key \"" + key + "\"");
            continue;
        }
        const Wanted wanted = wantedBy(*option);
        const bool list = option->get_items_expected_max() > 1;
        const char* typeName = wantedName(wanted);

        std::vector<std::string> inputs;
        std::string text;
        bool typed = true;
        if (const toml::array* items = node.as_array(); items && list) {
            for (const toml::node& item : *items) {
                if (!spell(item, wanted, text)) {
                    refuse(item, "key \"" + key + "\": each item must be " + typeName);
                    typed = false;
                    break;
                }
                inputs.push_back(text);
            }
        } else if (spell(node, wanted, text)) {
            inputs.push_back(text);
        } else {
            refuse(node, "key \"" + key + "\" must be " + typeName + (list ? " or a list of them" : ""));
            typed = false;
        }
        if (!typed)
            continue;

        // Given on the command line, or an empty list: nothing to add.
        if (option->count() > 0 || inputs.empty())
            continue;
        try {
            if (wanted == Wanted::Boolean && option->get_expected_min() == 0)
                option->add_result(option->get_flag_value(key, inputs.front()));
            else
                option->add_result(inputs);
            option->run_callback();
            outcome.places[key] = path + ":" + std::to_string(node.source().begin.line);
        } catch (const CLI::Error& e) {
            refuse(node, "key \"" + key + "\": " + e.what());
        }
    }
    // The table is held by key: the file's order is its lines'.
    std::stable_sort(outcome.errors.begin(), outcome.errors.end(), [&](const std::string& a, const std::string& b) {
        return std::atoi(a.c_str() + path.size() + 1) < std::atoi(b.c_str() + path.size() + 1);
    });
    return outcome;
}

bool ConfigFile::apply(CLI::App& command, const std::string& path, std::string& error)
{
    const Outcome outcome = read(command, path);
    if (outcome.errors.empty())
        return true;
    error = outcome.errors.front();
    return false;
}

} // namespace qvhost
