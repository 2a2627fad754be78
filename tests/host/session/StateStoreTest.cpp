#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/base/Uuid.h"
#include "host/session/StateStore.h"
#include "tests/host/TempFolder.h"

namespace {

using qvhost::StateStore;
using qvhost::test::TempFolder;

qvcip::CameraInfo record(const char* id, const char* location)
{
    qvcip::CameraInfo r;
    std::strcpy(r.modelName, id);
    std::strcpy(r.uid, id);
    std::snprintf(r.url, sizeof r.url, "localhost:%s", id);
    std::strcpy(r.auxiliaryData, location);
    return r;
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StateStore, RecordsSurviveARestartByteForByte)
{
    TempFolder dir;
    {
        StateStore state(dir / "cameras.json");
        ASSERT_EQ(state.load(), StateStore::LoadResult::Missing);
        EXPECT_TRUE(state.put(record("466", "0,466,177000")));
        EXPECT_TRUE(state.put(record("467", "1,467,189000")));
        ASSERT_TRUE(state.save()) << state.error();
    }
    StateStore again(dir / "cameras.json");
    ASSERT_EQ(again.load(), StateStore::LoadResult::Loaded);
    ASSERT_EQ(again.records().size(), 2u);
    const qvcip::CameraInfo expected = record("467", "1,467,189000");
    EXPECT_STREQ(again.records()[1].uid, expected.uid);
    EXPECT_STREQ(again.records()[1].url, expected.url);
    EXPECT_STREQ(again.records()[1].auxiliaryData, expected.auxiliaryData);
    // Only the file itself is left: the temporary one was renamed onto it.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string> { "cameras.json" });
    EXPECT_EQ(std::filesystem::status(dir / "cameras.json").permissions() & std::filesystem::perms::others_read,
        std::filesystem::perms::none);
}

TEST(StateStore, ACameraThatMovedReplacesItsRecord)
{
    TempFolder dir;
    StateStore state(dir / "cameras.json");
    ASSERT_TRUE(state.put(record("466", "0,466,177000")));
    EXPECT_FALSE(state.put(record("466", "0,466,177000")));
    EXPECT_TRUE(state.put(record("466", "1,466,213000")));
    ASSERT_EQ(state.records().size(), 1u);
    EXPECT_STREQ(state.records()[0].auxiliaryData, "1,466,213000");
}

TEST(StateStore, AMalformedFileIsKeptAsideUntouched)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        { "not json", "{ \"version\": 1, \"cameras\": [" },
        { "no cameras", "{ \"version\": 1 }" },
        { "camera without id", "{ \"version\": 1, \"cameras\": [ { \"url\": \"x\" } ] }" },
        { "unknown version", "{ \"version\": 9, \"cameras\": [] }" },
        { "wrong type", "{ \"version\": 1, \"cameras\": [ { \"uid\": 466 } ] }" },
        { "desired not an object", "{ \"version\": 1, \"cameras\": [ { \"uid\": \"466\", \"desired\": [] } ] }" },
        { "desired text of a wrong type",
            "{ \"version\": 1, \"cameras\": [ { \"uid\": \"466\", \"desired\": { \"params\": { \"osdText\": 3 } } } ] "
            "}" },
        { "three desired encoders",
            "{ \"version\": 1, \"cameras\": [ { \"uid\": \"466\", \"desired\": { \"encoders\": [ {}, {}, {} ] } } ] "
            "}" },
        { "a desired width of a wrong type",
            "{ \"version\": 1, \"cameras\": [ { \"uid\": \"466\", \"desired\": { \"encoders\": [ { \"width\": \"wide\" "
            "} ] } } "
            "] }" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        std::ofstream(dir / "cameras.json") << c.text;
        StateStore state(dir / "cameras.json");
        EXPECT_EQ(state.load(), StateStore::LoadResult::Malformed);
        EXPECT_FALSE(state.error().empty());
        EXPECT_TRUE(state.records().empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "cameras.json"));
        ASSERT_EQ(state.keptAs().rfind(dir / "cameras.json.malformed-", 0), 0u) << state.keptAs();
        EXPECT_EQ(contentOf(state.keptAs()), c.text);
    }
}

TEST(StateStore, AFileThatCannotBeReadIsLeftAlone)
{
    TempFolder dir;
    std::filesystem::create_directory(dir / "cameras.json");
    StateStore state(dir / "cameras.json");
    EXPECT_EQ(state.load(), StateStore::LoadResult::Unreadable);
    EXPECT_TRUE(state.keptAs().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cameras.json"));
}

TEST(StateStore, ASaveIntoAMissingFolderSaysWhy)
{
    TempFolder dir;
    StateStore state(dir / "missing-folder/cameras.json");
    state.put(record("466", "0,466,177000"));
    EXPECT_FALSE(state.save());
    EXPECT_FALSE(state.error().empty());
}

TEST(StateStore, EndpointReferencesStayWithTheirCamerasAcrossRestartsAndNewRecords)
{
    TempFolder dir;
    std::string first;
    {
        // A file of before endpoint references: its cameras get theirs once.
        std::ofstream(dir / "cameras.json")
            << R"({"version":1,"cameras":[{"uid":"466","auxiliaryData":"0,466,177000"},{"uid":"467"}]})";
        StateStore state(dir / "cameras.json");
        ASSERT_EQ(state.load(), StateStore::LoadResult::Loaded);
        EXPECT_EQ(state.endpoint("466"), "");
        EXPECT_TRUE(state.assignEndpoints());
        EXPECT_FALSE(state.assignEndpoints());
        first = state.endpoint("466");
        EXPECT_TRUE(qvhost::Uuid::valid(first)) << first;
        EXPECT_NE(state.endpoint("467"), first);
        ASSERT_TRUE(state.save()) << state.error();
    }
    StateStore again(dir / "cameras.json");
    ASSERT_EQ(again.load(), StateStore::LoadResult::Loaded);
    EXPECT_FALSE(again.assignEndpoints());
    EXPECT_EQ(again.endpoint("466"), first);
    // The camera heard elsewhere: a new record, the same reference.
    EXPECT_TRUE(again.put(record("466", "1,466,189000")));
    EXPECT_FALSE(again.assignEndpoints());
    EXPECT_EQ(again.endpoint("466"), first);
    EXPECT_EQ(again.endpoint("468"), "");
}

TEST(StateStore, AMalformedEndpointReferenceIsReplaced)
{
    TempFolder dir;
    std::ofstream(dir / "cameras.json") << R"({"version":1,"cameras":[{"uid":"466","endpoint":"x\"/><evil"}]})";
    StateStore state(dir / "cameras.json");
    ASSERT_EQ(state.load(), StateStore::LoadResult::Loaded);
    EXPECT_TRUE(state.assignEndpoints());
    EXPECT_TRUE(qvhost::Uuid::valid(state.endpoint("466")));
}

TEST(StateStore, DesiredSettingsStayWithTheirCameraAcrossRestarts)
{
    TempFolder dir;
    {
        StateStore state(dir / "cameras.json");
        ASSERT_EQ(state.load(), StateStore::LoadResult::Missing);
        state.put(record("466", "0,466,177000"));
        state.put(record("467", "1,467,189000"));
        EXPECT_FALSE(state.unsaved());
        state.desired().recordParams("466", { { "osdText", "Gate 3" }, { "channel", "2" } });
        state.desired().recordEncoder("466", 1, { 640, 360, 15.0, 300 });
        EXPECT_TRUE(state.unsaved());
        ASSERT_TRUE(state.save()) << state.error();
        EXPECT_FALSE(state.unsaved());
    }
    const std::string text = contentOf(dir / "cameras.json");
    StateStore again(dir / "cameras.json");
    ASSERT_EQ(again.load(), StateStore::LoadResult::Loaded);
    EXPECT_FALSE(again.unsaved());
    const auto desired = again.desired().find("466");
    ASSERT_TRUE(desired);
    EXPECT_EQ(desired->params, (std::map<std::string, std::string> { { "osdText", "Gate 3" } }));
    EXPECT_TRUE(desired->encoders[0].empty());
    EXPECT_EQ(desired->encoders[1], (qvhost::DesiredSettings::Encoder { 640, 360, 15.0, 300 }));
    EXPECT_FALSE(again.desired().find("467"));
    // Read and written again, nothing changes.
    ASSERT_TRUE(again.save());
    EXPECT_EQ(contentOf(dir / "cameras.json"), text);
    // Forgotten, the camera's entry has none; its record stays.
    EXPECT_TRUE(again.desired().forget("466"));
    EXPECT_FALSE(again.desired().forget("466"));
    ASSERT_TRUE(again.save());
    EXPECT_EQ(contentOf(dir / "cameras.json").find("desired"), std::string::npos);
    EXPECT_NE(contentOf(dir / "cameras.json").find("\"466\""), std::string::npos);
}

TEST(StateStore, AFileOfAnEarlierRunLoadsWithoutDesiredSettings)
{
    TempFolder dir;
    std::ofstream(dir / "cameras.json")
        << R"({"version":1,"cameras":[{"uid":"466","auxiliaryData":"0,466,177000","modelName":"466"}]})";
    StateStore state(dir / "cameras.json");
    ASSERT_EQ(state.load(), StateStore::LoadResult::Loaded);
    ASSERT_EQ(state.records().size(), 1u);
    EXPECT_FALSE(state.desired().find("466"));
    EXPECT_FALSE(state.unsaved());
}

} // namespace
