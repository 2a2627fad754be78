// The receiver a command-line argument names, and the nodes present.

#include <gtest/gtest.h>

#include "tests/support/EmulatorFixture.h"
#include "tools/it930x-tool/ReceiverNodes.h"
#include "tools/it930x-tool/ToolError.h"

namespace {

using namespace ite;
using tool::ReceiverNodes;

TEST(ReceiverNodes, ArgumentNamesAReceiver)
{
    struct Case {
        const char* argument;
        std::optional<uint16_t> id;
    };
    const Case cases[] = {
        { "3", 3 },
        { "usb-it930x3", 3 },
        { "/dev/usb-it930x12", 12 },
        { "00007", 7 },
        { "65535", 65535 },
        { "65536", std::nullopt },
        { "123456", std::nullopt },
        { "", std::nullopt },
        { "-1", std::nullopt },
        { "usb-it930x", std::nullopt },
        { "/dev/usb-it913x3", std::nullopt },
        { "/tmp/usb-it930x3", std::nullopt },
        { "3a", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(ReceiverNodes::parse(c.argument), c.id);
    }
}

class ReceiverNodesPresent : public test::EmulatorFixture { };

TEST_F(ReceiverNodesPresent, ListsTheNodesInAscendingOrder)
{
    emulator().addReceiver(12, air);
    emulator().addReceiver(2, air);
    EXPECT_EQ(ReceiverNodes::present(), (std::vector<uint16_t> { 0, 2, 12 }));
    EXPECT_EQ(ReceiverNodes::require("/dev/usb-it930x12"), 12);
    try {
        ReceiverNodes::require("5");
        FAIL() << "receiver 5 is not plugged in";
    } catch (const tool::ToolError& error) {
        EXPECT_EQ(error.code(), tool::ExitCode::NoReceiver);
        EXPECT_STREQ(error.what(), "receiver 5: no such receiver (/dev/usb-it930x5 is missing)");
    }
}

} // namespace
