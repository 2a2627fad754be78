#pragma once
// The advanced parameters the host is shown, one row per parameter in the
// order of the description: group, id, name, data type, read-only flag and
// range. An empty read-only flag or range leaves that attribute out; a range
// in braces stands for a label list filled in later.

#include <array>
#include <string_view>

namespace ite {

struct ParameterRow {
    std::string_view group;
    std::string_view id;
    std::string_view name;
    std::string_view type;
    std::string_view readOnly;
    std::string_view range;
};

// clang-format off
inline constexpr std::array<ParameterRow, 26> kParameterTable{{
    {"Signal",   "channel",     "Channel",          "Enumeration", "",      "{chEnum}"},
    {"Signal",   "present",     "Signal Presence",  "Bool",        "true",  ""},
    {"Signal",   "strength",    "Signal Strength",  "Number",      "true",  "0,100"},
    {"Signal",   "quality",     "Signal Quality",   "Number",      "true",  "0,100"},
    {"Receiver", "rxID",        "Receiver ID",      "Number",      "true",  "0,255"},
    {"Receiver", "rxCompany",   "Company",          "String",      "true",  ""},
    {"Receiver", "rxModel",     "Model",            "String",      "true",  ""},
    {"Receiver", "rxDriverVer", "Driver Version",   "String",      "true",  ""},
    {"Receiver", "rxAPIVer",    "API Version",      "String",      "true",  ""},
    {"Receiver", "rxFWVer",     "Firmware Version", "String",      "true",  ""},
    {"Camera",   "txID",        "Camera ID",        "Number",      "true",  "0,65535"},
    {"Camera",   "txHwID",      "Camera HWID",      "String",      "true",  ""},
    {"Camera",   "txCompany",   "Company",          "String",      "true",  ""},
    {"Camera",   "txModel",     "Model",            "String",      "true",  ""},
    {"Camera",   "txSerial",    "Serial Number",    "String",      "true",  ""},
    {"Camera",   "txFWVer",     "Firmware Version", "String",      "true",  ""},
    {"OSD",      "osdDatePos",  "Date Position",    "Enumeration", "",      "{positionEnum}"},
    {"OSD",      "osdDateFmt",  "Date Format",      "Enumeration", "",      "{dateFmtEnum}"},
    {"OSD",      "osdTimePos",  "Time Position",    "Enumeration", "",      "{positionEnum}"},
    {"OSD",      "osdTimeFmt",  "Time Format",      "Enumeration", "",      "{timeFmtEnum}"},
    {"OSD",      "osdLogoPos",  "Logo Position",    "Enumeration", "",      "{positionEnum}"},
    {"OSD",      "osdLogoFmt",  "Logo Format",      "Enumeration", "",      "0,1"},
    {"OSD",      "osdInfoPos",  "Info Position",    "Enumeration", "",      "{positionEnum}"},
    {"OSD",      "osdInfoFmt",  "Info Format",      "Enumeration", "",      "0,1"},
    {"OSD",      "osdTextPos",  "Text Position",    "Enumeration", "",      "{positionEnum}"},
    {"OSD",      "osdText",     "Text",             "String",      "false", ""},
}};
// clang-format on

} // namespace ite
