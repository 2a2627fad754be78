#include <fstream>

#include <gtest/gtest.h>

#include "host/onvif/MediaProfiles.h"
#include "host/session/StateStore.h"
#include "tests/host/TempFolder.h"

namespace {

using qvhost::MediaProfiles;
using qvhost::StateStore;

qvcip::CameraInfo record(const char* uid)
{
    qvcip::CameraInfo r {};
    std::snprintf(r.uid, sizeof r.uid, "%s", uid);
    return r;
}

// What the services keep reaches the state file on the main thread, and a
// new run finds it there.
TEST(MediaProfiles, MadeProfilesSurviveARestartThroughTheStateFile)
{
    qvhost::test::TempFolder folder;
    const std::string path = folder.path() + "/cameras.json";
    {
        StateStore state(path);
        state.put(record("466"));
        state.put(record("467"));
        MediaProfiles profiles;
        profiles.adopt("466", state.mediaProfiles("466"));
        MediaProfiles::Profile made { "", "VMS", true, 1 };
        ASSERT_EQ(profiles.create("466", made, { "profile_0", "profile_1" }), MediaProfiles::Outcome::Done);
        EXPECT_EQ(made.token, "profile_made_1");
        MediaProfiles::Profile named { "mine", "second", false, -1 };
        ASSERT_EQ(profiles.create("466", named, {}), MediaProfiles::Outcome::Done);
        EXPECT_EQ(profiles.create("466", named, {}), MediaProfiles::Outcome::Exists);
        for (const auto& [camera, list] : profiles.takeChanges())
            EXPECT_TRUE(state.setMediaProfiles(camera, list));
        EXPECT_TRUE(profiles.takeChanges().empty());
        ASSERT_TRUE(state.save()) << state.error();
    }
    StateStore again(path);
    ASSERT_EQ(again.load(), StateStore::LoadResult::Loaded);
    MediaProfiles profiles;
    profiles.adopt("466", again.mediaProfiles("466"));
    profiles.adopt("467", again.mediaProfiles("467"));
    const auto list = profiles.list("466");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (MediaProfiles::Profile { "profile_made_1", "VMS", true, 1 }));
    EXPECT_EQ(list[1], (MediaProfiles::Profile { "mine", "second", false, -1 }));
    EXPECT_TRUE(profiles.list("467").empty());

    // Deleting the last drops the key.
    EXPECT_EQ(profiles.remove("466", "mine"), MediaProfiles::Outcome::Done);
    EXPECT_EQ(profiles.remove("466", "profile_made_1"), MediaProfiles::Outcome::Done);
    for (const auto& [camera, stored] : profiles.takeChanges())
        EXPECT_TRUE(again.setMediaProfiles(camera, stored));
    ASSERT_TRUE(again.save());
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("mediaProfiles"), std::string::npos) << text;
}

TEST(MediaProfiles, AnOlderStateFileAndWrongEntriesLoad)
{
    qvhost::test::TempFolder folder;
    const std::string path = folder.path() + "/cameras.json";
    std::ofstream(path) << R"({"version":1,"cameras":[{"uid":"466"},{"uid":"467","mediaProfiles":[)"
                           R"({"token":"ok","name":"n","encoder":0},{"name":"no token"},{"token":7},"text",)"
                           R"({"token":"also","videoSource":"yes"}]}]})";
    StateStore state(path);
    ASSERT_EQ(state.load(), StateStore::LoadResult::Loaded) << state.error();
    EXPECT_TRUE(state.mediaProfiles("466").is_null());
    const auto list = MediaProfiles::fromJson(state.mediaProfiles("467"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (MediaProfiles::Profile { "ok", "n", false, 0 }));
    EXPECT_EQ(list[1], (MediaProfiles::Profile { "also", "", false, -1 }));
}

} // namespace
