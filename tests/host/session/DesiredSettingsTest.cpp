#include "host/session/DesiredSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvhost {
namespace {

using Encoder = DesiredSettings::Encoder;

TEST(DesiredSettings, KeepsTheOnScreenParametersOnly)
{
    const struct {
        const char* id;
        bool kept;
    } cases[] = { { "osdText", true }, { "osdDatePos", true }, { "osdInfoFmt", true }, { "channel", false },
        { "txID", false }, { "", false } };
    for (const auto& c : cases)
        EXPECT_EQ(DesiredSettings::kept(c.id), c.kept) << c.id;
}

TEST(DesiredSettings, LaterChangesReplaceEarlierOnesFieldByField)
{
    DesiredSettings desired;
    const uint64_t start = desired.version();
    desired.recordParams("466", { { "osdText", "one" }, { "osdTextPos", "1 Left-Top" } });
    desired.recordParams("466", { { "osdText", "two" } });
    desired.recordEncoder("466", 0, { 1280, 720, std::nullopt, std::nullopt });
    desired.recordEncoder("466", 0, { std::nullopt, std::nullopt, 25.0, 2000 });
    desired.recordEncoder("466", 0, { 640, 360, std::nullopt, std::nullopt });
    desired.recordEncoder("466", 2, { 1, 1, 1.0, 1 }); // no such encoder
    const auto camera = desired.find("466");
    ASSERT_TRUE(camera);
    EXPECT_EQ(
        camera->params, (std::map<std::string, std::string> { { "osdText", "two" }, { "osdTextPos", "1 Left-Top" } }));
    EXPECT_EQ(camera->encoders[0], (Encoder { 640, 360, 25.0, 2000 }));
    EXPECT_TRUE(camera->encoders[1].empty());
    EXPECT_GT(desired.version(), start);

    // The same values again change nothing.
    const uint64_t before = desired.version();
    desired.recordParams("466", { { "osdText", "two" }, { "channel", "3" } });
    desired.recordEncoder("466", 0, { 640, 360, 25.0, 2000 });
    EXPECT_EQ(desired.version(), before);
}

TEST(DesiredSettings, TheStateFileEntryReadsBackAsItWasWritten)
{
    DesiredSettings desired;
    desired.recordParams("466", { { "osdText", "Gate \"3\"" } });
    desired.recordEncoder("466", 1, { 640, 360, 12.5, 256 });
    const nlohmann::json entry = desired.toJson("466");
    EXPECT_EQ(entry, nlohmann::json::parse(R"({"params":{"osdText":"Gate \"3\""},"encoders":[{},
            {"width":640,"height":360,"framesPerSecond":12.5,"bitrateKbps":256}]})"));
    DesiredSettings loaded;
    loaded.load("466", entry);
    EXPECT_EQ(loaded.find("466"), desired.find("466"));
    EXPECT_TRUE(desired.toJson("467").is_null());
    // A parameter that is not kept does not come in from a file either.
    loaded.load("467", nlohmann::json::parse(R"({"params":{"channel":"3","osdText":"x"}})"));
    EXPECT_EQ(loaded.find("467")->params, (std::map<std::string, std::string> { { "osdText", "x" } }));
}

} // namespace
} // namespace qvhost
