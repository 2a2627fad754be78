// A camera's settings as the console shows and changes them: values and the
// plug-in's errors per parameter, only changed values written, one commit,
// and a bad field stopping everything before the first write.

#include <gtest/gtest.h>

#include "host/console/CameraSettings.h"
#include "host/session/DesiredSettings.h"
#include "tests/host/console/SettingsCamera.h"

namespace qvhost {
namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;

TEST(ConsoleCameraSettings, DescribesEveryParameterWithItsValueOrTheCamerasError)
{
    test::SettingsCamera camera;
    camera.readFails["present"] = qvcip::NoData;
    const CameraSettings::Answer answer = CameraSettings("466", camera).describe();
    ASSERT_EQ(answer.status, 200);
    const nlohmann::json& groups = answer.body["groups"];
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0]["name"], "Signal");
    EXPECT_EQ(groups[1]["name"], "OSD");
    const nlohmann::json& channel = groups[0]["params"][0];
    EXPECT_EQ(channel["value"], "1 (189/6 MHz)");
    EXPECT_EQ(channel["choices"].size(), 3U);
    EXPECT_TRUE(channel["error"].is_null());
    const nlohmann::json& present = groups[0]["params"][1];
    EXPECT_TRUE(present["value"].is_null());
    EXPECT_EQ(present["error"], "no value (-24)");
    EXPECT_EQ(present["readOnly"], true);
    EXPECT_EQ(groups[1]["params"][1]["maxLength"], 255);
    EXPECT_TRUE(camera.writes.empty());
}

TEST(ConsoleCameraSettings, WritesTheChangedValuesAsLabelsThenCommitsOnce)
{
    test::SettingsCamera camera;
    const CameraSettings::Answer answer
        = CameraSettings("466", camera)
              .apply({ { "osdText", "Gate 3" }, { "channel", "2" }, { "osdTextPos", "0 None" } });
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(camera.writes, (Writes { { "osdText", "Gate 3" }, { "channel", "2 (201/6 MHz)" }, { "", "}" } }));
    EXPECT_EQ(answer.body["results"]["osdTextPos"]["message"], "unchanged");
    EXPECT_EQ(answer.body["results"]["channel"]["message"], "ok (0)");
    EXPECT_EQ(answer.body["committed"], true);

    // Nothing that differs: nothing written, nothing committed.
    camera.writes.clear();
    const CameraSettings::Answer same = CameraSettings("466", camera).apply({ { "channel", "1" } });
    EXPECT_EQ(same.status, 200);
    EXPECT_TRUE(camera.writes.empty());
    EXPECT_EQ(same.body["committed"], false);
}

TEST(ConsoleCameraSettings, ARefusalIsShownBesideItsFieldAndTheOthersAreStillCommitted)
{
    test::SettingsCamera camera;
    camera.writeFails["channel"] = qvcip::OtherError;
    const CameraSettings::Answer answer
        = CameraSettings("466", camera).apply({ { "channel", "2" }, { "osdText", "Gate 3" } });
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.body["results"]["channel"]["ok"], false);
    EXPECT_EQ(answer.body["results"]["channel"]["message"], "failure (-100)");
    EXPECT_EQ(answer.body["results"]["osdText"]["ok"], true);
    EXPECT_EQ(answer.body["committed"], true);
    EXPECT_EQ(camera.writes.back(), (std::pair<std::string, std::string>("", "}")));

    camera.writes.clear();
    camera.writeFails = { { "", qvcip::OtherError } };
    const CameraSettings::Answer commit = CameraSettings("466", camera).apply({ { "osdText", "Gate 4" } });
    EXPECT_EQ(commit.status, 409);
    EXPECT_EQ(commit.body["committed"], false);
    EXPECT_EQ(commit.body["error"], "commit: failure (-100)");
}

TEST(ConsoleCameraSettings, TheOnScreenSettingsTheCameraTookAreKeptAsDesired)
{
    test::SettingsCamera camera;
    DesiredSettings desired;
    // Taken, the unchanged one too; the channel is not kept.
    EXPECT_EQ(CameraSettings("466", camera, &desired)
                  .apply({ { "osdText", "Gate 3" }, { "osdTextPos", "0" }, { "channel", "2" } })
                  .status,
        200);
    const std::map<std::string, std::string> kept { { "osdText", "Gate 3" }, { "osdTextPos", "0 None" } };
    ASSERT_TRUE(desired.find("466"));
    EXPECT_EQ(desired.find("466")->params, kept);

    // A refused write is not kept, nor is anything of a refused commit.
    camera.writeFails["osdText"] = qvcip::OtherError;
    EXPECT_EQ(CameraSettings("466", camera, &desired).apply({ { "osdText", "Gate 4" } }).status, 409);
    camera.writeFails = { { "", qvcip::OtherError } };
    EXPECT_EQ(CameraSettings("466", camera, &desired).apply({ { "osdText", "Gate 5" } }).status, 409);
    EXPECT_EQ(desired.find("466")->params, kept);
    EXPECT_FALSE(desired.find("467"));
}

TEST(ConsoleCameraSettings, ABadFieldAnywhereWritesNothing)
{
    struct Case {
        const char* what;
        CameraSettings::Fields fields;
        int status;
    };
    const Case cases[] = {
        { "an unknown parameter", { { "osdText", "x" }, { "gain", "3" } }, 404 },
        { "the commit's empty id", { { "osdText", "x" }, { "", "}" } }, 404 },
        { "a read-only parameter", { { "osdText", "x" }, { "present", "false" } }, 400 },
        { "a value out of the choices", { { "osdText", "x" }, { "channel", "3" } }, 400 },
        { "a control character", { { "channel", "2" }, { "osdText", "a\tb" } }, 400 },
        { "a parameter twice", { { "osdText", "x" }, { "osdText", "y" } }, 400 },
    };
    for (const Case& c : cases) {
        test::SettingsCamera camera;
        const CameraSettings::Answer answer = CameraSettings("466", camera).apply(c.fields);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        EXPECT_TRUE(answer.body.contains("param")) << c.what;
        EXPECT_TRUE(camera.writes.empty()) << c.what;
    }
}

} // namespace
} // namespace qvhost
