// `list`: the receiver nodes with their driver texts, as a table or JSON,
// a busy receiver among them, and no receiver at all.

#include <nlohmann/json.hpp>

#include "tests/tools/it930x-tool/ToolFixture.h"

namespace {

using namespace ite;
using tool::ExitCode;

class ListCommand : public test::ToolFixture { };

TEST_F(ListCommand, ShowsEveryReceiverWithItsDriverTexts)
{
    plug(3);
    plug(0);
    const Run run = tool({ "list" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    // Ascending ids under an aligned header, the texts the emulated driver
    // reports (firmware as its two parts joined).
    EXPECT_EQ(run.out.find("RX  NODE"), 0u) << run.out;
    const std::size_t first = run.out.find("/dev/usb-it930x0  ok");
    const std::size_t second = run.out.find("/dev/usb-it930x3  ok");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(second, std::string::npos) << run.out;
    EXPECT_LT(first, second);
    EXPECT_NE(run.out.find("8.12.1.0-6.3.0.0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("IT930x emulated receiver"), std::string::npos) << run.out;
}

TEST_F(ListCommand, JsonNamesEachFieldAndABusyReceiversStatus)
{
    plug(0);
    busy(1);
    const Run run = tool({ "list", "--json" });
    ASSERT_TRUE(run.is(ExitCode::Ok)) << run.err;
    const nlohmann::json list = nlohmann::json::parse(run.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["receiver"], 0);
    EXPECT_EQ(list[0]["status"], "ok");
    EXPECT_EQ(list[0]["company"], "ITE");
    EXPECT_EQ(list[0]["firmwareVersion"], "8.12.1.0-6.3.0.0");
    EXPECT_EQ(list[1]["receiver"], 1);
    EXPECT_EQ(list[1]["status"], "busy");
    EXPECT_FALSE(list[1].contains("model"));
}

TEST_F(ListCommand, NoReceiverIsAnErrorOfItsOwn)
{
    const Run run = tool({ "list" });
    EXPECT_TRUE(run.is(ExitCode::NoReceiver));
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no receiver"), std::string::npos) << run.err;
}

} // namespace
