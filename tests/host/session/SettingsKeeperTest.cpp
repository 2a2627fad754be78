// The keeper gives a transmitter that comes back the kept settings once the
// plug-in has read its configuration, once per return, and says what the
// camera refused; on a camera object held in memory, at times it is given.

#include "host/session/SettingsKeeper.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/session/CameraSession.h"
#include "sdk/InterfaceIds.h"
#include "tests/host/console/SettingsCamera.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;

// One encoder: the geometry it reports and the answer to each change.
class KeeperEncoder : public qvcip::CameraMediaEncoder2 {
public:
    qvcip::ResolutionInfo geometry { 1920, 1080, 30 };
    int answer = qvcip::NoError;
    std::vector<std::string> changes;

    int getMediaUrl(char*) const override { return qvcip::NotImplemented; }
    int getResolutionList(qvcip::ResolutionInfo* list, int* count) const override
    {
        list[0] = geometry;
        *count = 1;
        return qvcip::NoError;
    }
    int getMaxBitrate(int*) const override { return qvcip::NotImplemented; }
    int setResolution(const qvcip::Resolution& r) override
    {
        changes.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
        return answer;
    }
    int setFps(const float& fps, float*) override
    {
        changes.push_back(std::to_string(static_cast<int>(fps)) + " fps");
        return answer;
    }
    int setBitrate(int kbps, int*) override
    {
        changes.push_back(std::to_string(kbps) + " kbit/s");
        return answer;
    }
    qvcip::StreamReader* getLiveStreamReader() override { return nullptr; }
    int getAudioFormat(qvcip::AudioFormat*) const override { return qvcip::NotImplemented; }
    void* queryInterface(const qvpl::QV_GUID&) override { return this; }
    int addRef() override { return 1; }
    int releaseRef() override { return 1; }
};

// The console's camera held in memory, whose writes now stay, with
// encoders; its transmitter can go away (txID then answers -100).
class KeeperCamera : public test::SettingsCamera {
public:
    KeeperEncoder encoders[2];

    KeeperCamera()
    {
        values = { { "txID", "466" }, { "osdText", "Camera 466" }, { "osdTextPos", "3 Left-Down" } };
        encoders[1].geometry = { 640, 360, 30 };
    }

    void away(bool gone)
    {
        if (gone)
            readFails["txID"] = qvcip::OtherError;
        else
            readFails.erase("txID");
    }
    // The plug-in has read the transmitter's configuration: its encoders
    // report the transmitter's own picture.
    void configured() { encoders[0].geometry = { 1280, 720, 30 }; }
    void restartedWithDefaults()
    {
        encoders[0].geometry = { 1920, 1080, 30 };
        values["osdText"] = "Camera 466";
        values["osdTextPos"] = "3 Left-Down";
    }

    int setParamValue(const char* id, const char* value) override
    {
        const int code = SettingsCamera::setParamValue(id, value);
        if (code == qvcip::NoError && *id)
            values[id] = value;
        return code;
    }
    int getEncoder(int n, qvcip::CameraMediaEncoder** encoder) override
    {
        *encoder = &encoders[n];
        return qvcip::NoError;
    }
    void* queryInterface(const qvpl::QV_GUID& id) override
    {
        return id == qvcip::IID_BaseCameraManager3 ? this : nullptr;
    }
};

class SettingsKeeperTest : public ::testing::Test {
protected:
    SettingsKeeperTest()
        : keeper_(
            desired_, [this](const nlohmann::json& event) { events_.push_back(event); },
            [this](const std::string& line) { lines_.push_back(line); })
    {
        std::strcpy(record_.uid, "466");
        session_ = std::make_unique<CameraSession>(&camera_, record_, "/nonexistent", SettingsKeeper::Clock::now());
    }

    void at(std::chrono::milliseconds since) { keeper_.check(*session_, start_ + since); }
    std::vector<std::pair<std::string, std::string>> takeWrites() { return std::exchange(camera_.writes, {}); }

    const SettingsKeeper::Clock::time_point start_ {};
    KeeperCamera camera_;
    qvcip::CameraInfo record_ {};
    DesiredSettings desired_;
    std::vector<nlohmann::json> events_;
    std::vector<std::string> lines_;
    SettingsKeeper keeper_;
    std::unique_ptr<CameraSession> session_;
};

using Writes = std::vector<std::pair<std::string, std::string>>;

TEST_F(SettingsKeeperTest, WaitsForTheConfigurationThenAppliesOnceAndAgainAfterEachReturn)
{
    desired_.recordParams("466", { { "osdText", "Site North" }, { "osdTextPos", "5" } });
    // Not read yet: the parameters show the plug-in's defaults.
    at(0s);
    at(3s);
    EXPECT_TRUE(takeWrites().empty());
    camera_.configured();
    at(4s);
    EXPECT_EQ(takeWrites(), (Writes { { "osdText", "Site North" }, { "osdTextPos", "5" }, { "", "}" } }));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0],
        "camera 466: the transmitter came back with other settings; the desired ones again: osdText \"Site North\" "
        "(was \"Camera 466\"), osdTextPos \"5\" (was \"3 Left-Down\")");
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0]["kind"], "settings_changed");
    EXPECT_EQ(events_[0]["phase"], "begin");
    EXPECT_EQ(events_[1]["phase"], "end");
    EXPECT_EQ(events_[0]["settings"], "osdText, osdTextPos");

    // Once: a later difference is someone else's change.
    camera_.values["osdText"] = "Changed";
    at(5s);
    at(60s);
    EXPECT_TRUE(takeWrites().empty());

    // Gone and back with the defaults: once more, after its configuration.
    camera_.away(true);
    at(61s);
    camera_.away(false);
    camera_.restartedWithDefaults();
    at(62s);
    EXPECT_TRUE(takeWrites().empty());
    camera_.configured();
    at(63s);
    EXPECT_EQ(takeWrites().size(), 3u);

    // A new transmitter object between two looks: the encoders report the
    // built-in picture again.
    camera_.restartedWithDefaults();
    at(64s);
    camera_.configured();
    at(65s);
    EXPECT_EQ(takeWrites().size(), 3u);
    EXPECT_EQ(lines_.size(), 3u);
}

TEST_F(SettingsKeeperTest, WithoutASignOfTheConfigurationItWaitsItsSettleTime)
{
    desired_.recordParams("466", { { "osdText", "Site North" } });
    camera_.encoders[0].geometry = { 1920, 1080, 30 }; // a transmitter that has the built-in picture
    at(0s);
    at(SettingsKeeper::kSettle - 1ms);
    EXPECT_TRUE(takeWrites().empty());
    at(SettingsKeeper::kSettle);
    EXPECT_EQ(takeWrites(), (Writes { { "osdText", "Site North" }, { "", "}" } }));
}

TEST_F(SettingsKeeperTest, ATransmitterThatKeptTheSettingsIsLeftAlone)
{
    camera_.configured();
    desired_.recordParams("466", { { "osdText", "Camera 466" }, { "osdTextPos", "3" } });
    at(0s);
    camera_.away(true);
    at(1s);
    camera_.away(false);
    at(2s);
    EXPECT_TRUE(takeWrites().empty());
    EXPECT_TRUE(lines_.empty());
    EXPECT_TRUE(events_.empty());
}

TEST_F(SettingsKeeperTest, WhatTheCameraRefusesIsSaidOnceAndNotTriedAgain)
{
    camera_.configured();
    desired_.recordParams("466", { { "osdText", "Site North" } });
    desired_.recordEncoder("466", 0, { 640, 360, 15.0, 500 });
    camera_.writeFails["osdText"] = qvcip::OtherError;
    camera_.encoders[0].answer = qvcip::NotImplemented;
    at(0s);
    at(1s);
    // Nothing taken, nothing committed.
    EXPECT_EQ(takeWrites(), (Writes { { "osdText", "Site North" } }));
    EXPECT_EQ(camera_.encoders[0].changes, (std::vector<std::string> { "640x360", "15 fps", "500 kbit/s" }));
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0],
        "camera 466: the desired settings were refused, not tried again until the transmitter comes back: osdText "
        "\"Site North\": failure (-100), encoder 0 640x360: not supported (-21), encoder 0 15 fps: not supported "
        "(-21), encoder 0 500 kbit/s: not supported (-21)");
    EXPECT_EQ(
        events_.front()["cause"], "the transmitter came back with other settings: the camera refused the desired ones");
    EXPECT_EQ(events_.front()["settings"], "osdText, encoder 0");
}

TEST_F(SettingsKeeperTest, NothingKeptNothingDone)
{
    camera_.configured();
    at(0s);
    at(20s);
    EXPECT_TRUE(takeWrites().empty());
    EXPECT_TRUE(camera_.encoders[0].changes.empty());
    EXPECT_TRUE(lines_.empty());
}

} // namespace
} // namespace qvhost
