#pragma once
// A camera object with a few advanced parameters held in memory, which
// records every write and can be told to refuse one, for the console's
// settings without a plug-in behind them.

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/CameraStub.h"

namespace qvhost::test {

class SettingsCamera : public CameraStub {
public:
    std::map<std::string, std::string> values { { "channel", "1 (189/6 MHz)" }, { "present", "true" },
        { "osdTextPos", "0 None" }, { "osdText", "Camera 466" } };
    // Ids whose read or write answers this code instead.
    std::map<std::string, int> readFails;
    std::map<std::string, int> writeFails;
    // Every write in order, the commit ("", "}") included.
    std::vector<std::pair<std::string, std::string>> writes;

    const char* getParametersDescriptionXML() const override
    {
        return R"x(<?xml version="1.0"?><plugin><parameters>)x"
               R"x(<group name="Signal"><param id="channel" name="Channel" dataType="Enumeration" range="0 (177/6 MHz),1 (189/6 MHz),2 (201/6 MHz)" />)x"
               R"x(<param id="present" name="Signal Presence" dataType="Bool" readOnly="true" /></group>)x"
               R"x(<group name="OSD"><param id="osdTextPos" name="Text Position" dataType="Enumeration" range="0 None,1 Left-Top" />)x"
               R"x(<param id="osdText" name="Text" dataType="String" readOnly="false" /></group>)x"
               R"x(</parameters></plugin>)x";
    }
    int getParamValue(const char* id, char* value, int* size) const override
    {
        if (const auto fail = readFails.find(id); fail != readFails.end())
            return fail->second;
        const auto found = values.find(id);
        if (found == values.end())
            return qvcip::UnknownParam;
        const int room = *size;
        *size = static_cast<int>(found->second.size());
        if (room < *size + 1)
            return qvcip::BufferTooSmall;
        std::memcpy(value, found->second.c_str(), found->second.size() + 1);
        return qvcip::NoError;
    }
    int setParamValue(const char* id, const char* value) override
    {
        writes.emplace_back(id, value);
        if (const auto fail = writeFails.find(id); fail != writeFails.end())
            return fail->second;
        return qvcip::NoError;
    }

    void* queryInterface(const qvpl::QV_GUID&) override { return nullptr; }
    int addRef() override { return 1; }
    int releaseRef() override { return 1; }
};

} // namespace qvhost::test
