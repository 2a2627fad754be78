// The latest keyframe of every encoder, as the console keeps it from the
// encoder threads, and the picture made of it.

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/console/KeyframePicture.h"
#include "host/console/KeyframeStore.h"
#include "host/console/SnapshotCache.h"
#include "tests/host/HostPaths.h"

namespace qvhost {
namespace {

using Bytes = std::vector<uint8_t>;

// Access units of NAL units of the given types, each with a few bytes of
// payload; the first byte of the payload tells units apart.
Bytes accessUnit(std::initializer_list<int> types, uint8_t mark = 0)
{
    Bytes unit;
    for (const int type : types)
        unit.insert(unit.end(), { 0, 0, 0, 1, static_cast<uint8_t>(0x60 | type), mark, 0x11, 0x22 });
    return unit;
}

void deliver(KeyframeStore& store, const std::string& camera, int encoder, const Bytes& unit)
{
    store.frame({ camera, encoder, unit.data(), unit.size(), 0, false, std::chrono::steady_clock::now() });
}

// The frames of one encoder of the committed fixture, in order.
std::vector<Bytes> fixtureFrames(const char* pid)
{
    const std::string base = test::kTsFixtures + "/two-streams." + pid;
    const std::string es = test::contentOf(base + ".es");
    std::ifstream sizes(base + ".frames");
    std::vector<Bytes> frames;
    long long pts = 0;
    std::size_t size = 0;
    std::size_t at = 0;
    while (sizes >> pts >> size && at + size <= es.size()) {
        frames.emplace_back(es.begin() + static_cast<long>(at), es.begin() + static_cast<long>(at + size));
        at += size;
    }
    return frames;
}

TEST(ConsoleKeyframes, KeepsTheLatestKeyframeWithParameterSetsPerEncoder)
{
    KeyframeStore store;
    EXPECT_FALSE(store.latest("466", 0));
    deliver(store, "466", 0, accessUnit({ 1 })); // a P slice
    deliver(store, "466", 0, accessUnit({ 5 })); // an IDR without parameter sets
    EXPECT_FALSE(store.latest("466", 0));

    const Bytes first = accessUnit({ 9, 7, 8, 5 }, 1);
    deliver(store, "466", 0, first);
    deliver(store, "466", 0, accessUnit({ 1 }));
    auto kept = store.latest("466", 0);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept->data, first);
    EXPECT_EQ(kept->sequence, 1U);

    const Bytes second = accessUnit({ 7, 8, 5 }, 2);
    deliver(store, "466", 0, second);
    kept = store.latest("466", 0);
    EXPECT_EQ(*kept->data, second);
    EXPECT_EQ(kept->sequence, 2U);
    // Encoders and cameras are kept apart.
    EXPECT_FALSE(store.latest("466", 1));
    EXPECT_FALSE(store.latest("467", 0));
}

TEST(ConsoleKeyframes, EncoderThreadsAndReadersShareTheStore)
{
    KeyframeStore store;
    const Bytes keyframe = accessUnit({ 7, 8, 5 });
    const Bytes other = accessUnit({ 1 });
    std::atomic<bool> done { false };
    std::vector<std::thread> encoders;
    for (int n = 0; n < 2; ++n)
        encoders.emplace_back([&, n] {
            for (int i = 0; i < 2000; ++i)
                deliver(store, "466", n, i % 5 == 0 ? keyframe : other);
        });
    std::thread reader([&] {
        while (!done.load()) {
            if (const auto kept = store.latest("466", 1)) {
                ASSERT_EQ(*kept->data, keyframe);
            }
        }
    });
    for (std::thread& t : encoders)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(store.latest("466", 0)->sequence, 400U);
    EXPECT_EQ(store.latest("466", 1)->sequence, 400U);
}

TEST(ConsoleKeyframes, TheFixturesFirstKeyframeBecomesAJpegPicture)
{
    for (const char* pid : { "0x111", "0x131" }) {
        const std::vector<Bytes> frames = fixtureFrames(pid);
        ASSERT_FALSE(frames.empty()) << pid;
        KeyframeStore store;
        for (const Bytes& frame : frames)
            deliver(store, "466", 0, frame);
        const auto kept = store.latest("466", 0);
        ASSERT_TRUE(kept) << pid;
        std::string error;
        const auto jpeg = KeyframePicture::jpeg(kept->data->data(), kept->data->size(), &error);
        ASSERT_TRUE(jpeg) << pid << ": " << error;
        ASSERT_GT(jpeg->size(), 1000U);
        EXPECT_EQ((*jpeg)[0], 0xFF); // start of image
        EXPECT_EQ((*jpeg)[1], 0xD8);
        EXPECT_EQ((*jpeg)[jpeg->size() - 2], 0xFF); // end of image
        EXPECT_EQ((*jpeg)[jpeg->size() - 1], 0xD9);
    }
}

TEST(ConsoleKeyframes, AKeyframeThatDoesNotDecodeGivesNoPictureAndKeepsThePreviousOne)
{
    std::string error;
    const Bytes broken = accessUnit({ 7, 8, 5 });
    EXPECT_FALSE(KeyframePicture::jpeg(broken.data(), broken.size(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(KeyframePicture::jpeg(nullptr, 0, &error));

    KeyframeStore store;
    SnapshotCache snapshots(store);
    deliver(store, "466", 0, broken);
    EXPECT_FALSE(snapshots.picture("466", 0));
    for (const Bytes& frame : fixtureFrames("0x131"))
        deliver(store, "466", 0, frame);
    const auto good = snapshots.picture("466", 0);
    ASSERT_TRUE(good);
    EXPECT_EQ(snapshots.picture("466", 0), good); // the same keyframe is not decoded again
    deliver(store, "466", 0, broken);
    EXPECT_EQ(snapshots.picture("466", 0), good);
    EXPECT_FALSE(snapshots.picture("466", 1));
}

} // namespace
} // namespace qvhost
