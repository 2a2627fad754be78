#include <gtest/gtest.h>

#include "host/base/FileNames.h"

namespace {

TEST(FileNames, ACameraIdNeverLeavesTheOutputFolder)
{
    const struct {
        const char* id;
        const char* name;
    } cases[] = {
        { "466", "466" },
        { "cam-1.b_2", "cam-1.b_2" },
        { "../../etc/x", ".._.._etc_x" },
        { "..", "_.." },
        { ".", "_." },
        { "", "_" },
        { "a b/c\\d", "a_b_c_d" },
        { "\xc3\xa9", "__" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(qvhost::safeFileID(c.id), c.name);
    }
    EXPECT_EQ(qvhost::streamFile("out", "466", 1, ".h264"), "out/466-1.h264");
}

} // namespace
