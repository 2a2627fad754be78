// What a new client is first given: the cached group of pictures.

#include <sstream>

#include <gtest/gtest.h>

#include "host/stream/GopCache.h"

namespace qvhost {
namespace {

// One frame per word: K keyframe with parameter sets, k keyframe without,
// P other frame, g prefix: frames were dropped just before. The frame's
// only byte is its position.
std::vector<int> cachedAfter(const std::string& words)
{
    GopCache cache;
    std::istringstream in(words);
    std::string word;
    for (int i = 0; in >> word; ++i) {
        SharedFrame frame;
        frame.bytes = std::make_shared<const std::vector<uint8_t>>(1, static_cast<uint8_t>(i));
        frame.afterGap = word[0] == 'g';
        const char kind = word.back();
        frame.keyframe = kind == 'K' || kind == 'k';
        frame.parameterSets = kind == 'K';
        cache.add(frame);
    }
    std::vector<int> kept;
    for (const SharedFrame& frame : cache.frames())
        kept.push_back(frame.bytes->front());
    return kept;
}

TEST(GopCache, KeepsADecodableRunFromTheLastKeyframe)
{
    struct Case {
        const char* frames;
        std::vector<int> kept;
    };
    const Case cases[] = {
        { "P P", {} },
        { "K P P", { 0, 1, 2 } },
        { "K P K P", { 2, 3 } },
        // The parameter sets come from the group's first frame.
        { "K P P k P", { 0, 3, 4 } },
        { "k P", {} },
        // A hole: nothing until the next keyframe.
        { "K P gP P", {} },
        { "K P gP P K P", { 4, 5 } },
        { "K P gK P", { 2, 3 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cachedAfter(c.frames), c.kept) << c.frames;
}

TEST(GopCache, DropsAGroupTooLongToReplay)
{
    std::string frames = "K";
    for (std::size_t i = 0; i < GopCache::kMaxFrames; ++i)
        frames += " P";
    EXPECT_TRUE(cachedAfter(frames).empty());
    EXPECT_EQ(cachedAfter(frames + " K P").size(), 2u);
}

} // namespace
} // namespace qvhost
