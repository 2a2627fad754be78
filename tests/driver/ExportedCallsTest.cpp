// The library makes its device requests through its exported functions, so a
// host (or a stand-in driver) that defines one sees every call, and the chip
// wrapper hands back the errno that function left. This executable defines
// DTV_GetStatistic and exports it; the plug-in's call lands here.

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "driver/It930x.h"
#include "platform/MutexLocker.h"
#include "tests/support/EmulatorFixture.h"

namespace {

std::atomic<int> statisticCalls { 0 };
// When set, the stand-in fails with this errno instead of asking the driver.
std::atomic<int> failWith { 0 };

} // namespace

extern "C" unsigned long DTV_GetStatistic(int handle, DtvStatistic* statistic)
{
    ++statisticCalls;
    if (const int error = failWith.load()) {
        errno = error;
        return ite::kDtvIoctlFailed;
    }
    using Call = unsigned long (*)(int, DtvStatistic*);
    static const auto library = reinterpret_cast<Call>(dlsym(RTLD_NEXT, "DTV_GetStatistic"));
    return library(handle, statistic);
}

namespace {

class ExportedCalls : public ite::test::EmulatorFixture { };

TEST_F(ExportedCalls, TheChipWrapperCallsTheExportedFunctionAndKeepsItsErrno)
{
    ::testing::internal::CaptureStderr();
    ite::It930x chip(0);
    ::testing::internal::GetCapturedStderr();
    ite::MutexLocker lock(chip.mutex());

    DtvStatistic statistic {};
    statisticCalls = 0;
    const ite::DtvResult passed = chip.statistic(statistic);
    EXPECT_EQ(statisticCalls.load(), 1);
    EXPECT_TRUE(passed.ok()) << "forwarded to the library's own function";
    EXPECT_EQ(passed.error, 0);

    failWith = ENODEV;
    const ite::DtvResult failed = chip.statistic(statistic);
    failWith = 0;
    EXPECT_EQ(statisticCalls.load(), 2);
    EXPECT_EQ(failed.code, ite::kDtvIoctlFailed);
    EXPECT_EQ(failed.error, ENODEV);
}

} // namespace
