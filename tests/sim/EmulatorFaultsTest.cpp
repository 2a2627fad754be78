// The emulator's OS port with injected faults, and the errors a kernel would
// give: bad descriptors, unknown requests, a stick pulled out while open.

#include <cerrno>
#include <fcntl.h>
#include <thread>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "sim/DriverRequests.h"
#include "tests/support/EmulatorFixture.h"
#include "tests/support/FastClock.h"

namespace {

namespace request = ite::sim::request;
using ite::sim::Faults;

// Each test starts with receiver 0 open as fd, tuned to 177000 and capturing, so that faults
// strike a receiver in full use. The tests then inject them through rx and watch what the port's
// calls return.
class EmulatorFaults : public ite::test::EmulatorFixture {
protected:
    void SetUp() override
    {
        EmulatorFixture::SetUp();
        fd = emulator().open("/dev/usb-it930x0", O_RDWR);
        ASSERT_GT(fd, 0);
        // 1880 bytes, more than the largest single read in these tests, which asks for 1024.
        broadcast(177000, std::vector<uint8_t>(188 * 10, 0x47));
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(DTV_AcquireChannel(fd, 177000, 6000), ite::kDtvSuccess);
        ASSERT_EQ(DTV_StartCapture(fd), ite::kDtvSuccess);
        ::testing::internal::GetCapturedStderr();
    }

    // The result and errno of a call.
    template <typename F> static std::pair<long, int> attempt(F call)
    {
        // A successful call need not reset errno, so without this an earlier failure would show up
        // beside a good result.
        errno = 0;
        const long result = call();
        return { result, errno };
    }

    int fd = -1;
};

TEST_F(EmulatorFaults, OpenFailsWithTheInjectedErrno)
{
    Faults faults;
    faults.openError = EBUSY;
    rx->setFaults(faults);
    EXPECT_EQ(attempt([&] { return emulator().open("/dev/usb-it930x0", O_RDWR); }), std::make_pair(-1L, EBUSY));
    // ENOENT and not EBUSY: the fault is set on receiver 0 alone, and no receiver 1 is plugged in.
    // The null entry that the directory shows cannot be opened either.
    EXPECT_EQ(attempt([&] { return emulator().open("/dev/usb-it930x1", O_RDWR); }), std::make_pair(-1L, ENOENT));
    EXPECT_EQ(attempt([&] { return emulator().open("/dev/null", O_RDWR); }), std::make_pair(-1L, ENOENT));
}

TEST_F(EmulatorFaults, IoctlFailsForOneRequestOrAll)
{
    uint8_t record[28] = {};
    Faults faults;
    faults.ioctlErrors[request::kIsLocked] = EIO;
    rx->setFaults(faults);
    EXPECT_EQ(attempt([&] { return emulator().ioctl(fd, request::kIsLocked, record); }), std::make_pair(-1L, EIO));
    // Has no error of its own, so it is served. The record is all zero, which retunes the receiver
    // from 177000 to 0; the last check of this test reads that back.
    EXPECT_EQ(emulator().ioctl(fd, request::kAcquireChannel, record), 0);

    // The entry for kIsLocked stays in place; this one reaches the request that has none.
    faults.ioctlErrors[ite::sim::kEveryRequest] = ETIMEDOUT;
    rx->setFaults(faults);
    EXPECT_EQ(attempt([&] { return emulator().ioctl(fd, request::kAcquireChannel, record); }),
        std::make_pair(-1L, ETIMEDOUT));
    EXPECT_EQ(rx->state().tuning.frequencyKHz, 0u) << "the first call was served, the failed one not";
}

TEST_F(EmulatorFaults, UnknownRequestsAndDescriptors)
{
    uint8_t record[64] = {};
    // The request number carries the record's size: 0x1D is 29, where the real record has 28
    // bytes. A number that differs only in its size is thus an unknown request.
    EXPECT_EQ(attempt([&] { return emulator().ioctl(fd, 0x801D6B14, record); }), std::make_pair(-1L, ENOTTY))
        << "AcquireChannel with a record one byte too large";
    EXPECT_EQ(attempt([&] { return emulator().ioctl(fd, request::kIsLocked, nullptr); }), std::make_pair(-1L, EFAULT));
    EXPECT_EQ(
        attempt([&] { return emulator().ioctl(fd + 100, request::kIsLocked, record); }), std::make_pair(-1L, EBADF));
    EXPECT_EQ(emulator().close(fd), 0);
    EXPECT_EQ(attempt([&] { return emulator().close(fd); }), std::make_pair(-1L, EBADF));
    EXPECT_EQ(attempt([&] { return emulator().read(fd, record, 1); }), std::make_pair(-1L, EBADF));
    // A fresh number means that a caller still holding the closed descriptor gets EBADF and cannot
    // reach the new opening by mistake.
    const int again = emulator().open("/dev/usb-it930x0", O_RDWR);
    EXPECT_NE(again, fd) << "descriptors are not reused";
}

TEST_F(EmulatorFaults, ReadFailsOrComesShortOrEmpty)
{
    uint8_t buffer[1024];
    Faults fails, shortRead, zero;
    fails.readError = EIO;
    shortRead.readLimit = 100;
    // Zero is a real limit and differs from having none: the read succeeds with no bytes, while
    // the healthy row gets all 1024.
    zero.readLimit = 0;
    const struct {
        const char* name;
        Faults faults;
        long result;
        int error;
    } cases[] = {
        { "fails", fails, -1, EIO },
        { "short", shortRead, 100, 0 },
        { "zero", zero, 0, 0 },
        { "healthy", {}, 1024, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the faults of the row before, so they do not add up; the healthy row relies on
        // this.
        rx->setFaults(c.faults);
        EXPECT_EQ(
            attempt([&] { return emulator().read(fd, buffer, sizeof buffer); }), std::make_pair(c.result, c.error));
    }
}

// A stream that stalls: the read waits, without the receiver's lock, until
// the fault is cleared (then it reads as usual) or its time has passed.
TEST_F(EmulatorFaults, ABlockedReadWaitsUntilClearedOrItsTimeHasPassed)
{
    using namespace std::chrono_literals;
    ite::test::FastClock clock(20);
    uint8_t buffer[188];
    Faults blocked;
    blocked.readBlock = 1000ms;
    rx->setFaults(blocked);
    auto start = clock.steadyNow();
    // When the time runs out, the read gives 0 bytes and not an error, even though the stream has
    // data.
    EXPECT_EQ(emulator().read(fd, buffer, sizeof buffer), 0);
    EXPECT_GE(clock.steadyNow() - start, 1000ms);

    blocked.readBlock = 60s;
    rx->setFaults(blocked);
    // This thread will be stuck in the read, so the fault has to be cleared from another one. If
    // the read kept the receiver's lock, setFaults could not get through to end the wait.
    std::thread unblock([&] {
        clock.sleepFor(500ms);
        rx->setFaults({});
    });
    start = clock.steadyNow();
    EXPECT_EQ(emulator().read(fd, buffer, sizeof buffer), 188);
    // Half of the 60 seconds set above: a return before that shows that clearing the fault ended
    // the wait, not the passing of its time.
    EXPECT_LT(clock.steadyNow() - start, 30s);
    // Must come before the end of the scope, since destroying a thread that is still joinable
    // terminates the process. The checks above are EXPECTs, so none of them can return early and
    // miss it.
    unblock.join();
}

TEST_F(EmulatorFaults, DeviceDisappearsWhileOpen)
{
    // The descriptor outlives the device: reads and requests on it give ENODEV, opening the path
    // again gives ENOENT, and close still succeeds.
    emulator().removeReceiver(0);
    uint8_t buffer[188];
    uint8_t record[28] = {};
    EXPECT_EQ(attempt([&] { return emulator().read(fd, buffer, sizeof buffer); }), std::make_pair(-1L, ENODEV));
    EXPECT_EQ(attempt([&] { return emulator().ioctl(fd, request::kIsLocked, record); }), std::make_pair(-1L, ENODEV));
    // The driver call reports its own code for the failed request instead of passing on -1.
    EXPECT_EQ(DTV_IsLocked(fd, reinterpret_cast<int*>(record)), ite::kDtvIoctlFailed);
    EXPECT_EQ(emulator().listDirectory("/dev"), (std::vector<std::string> { ".", "..", "null" }));
    EXPECT_EQ(attempt([&] { return emulator().open("/dev/usb-it930x0", O_RDWR); }), std::make_pair(-1L, ENOENT));
    EXPECT_EQ(emulator().close(fd), 0);
    EXPECT_FALSE(rx->plugged());

    // Plugged in again: a new stick, idle and untuned.
    const auto replugged = emulator().addReceiver(0);
    // Opened but neither tuned nor started, so the two checks below see the new stick's own state.
    // The 177000 and the capture from SetUp must not carry over.
    EXPECT_GT(emulator().open("/dev/usb-it930x0", O_RDWR), 0);
    EXPECT_FALSE(replugged->state().capturing);
    EXPECT_EQ(replugged->state().tuning.frequencyKHz, 0u);
}

TEST_F(EmulatorFaults, DeviceDirectoryListsTheReceivers)
{
    emulator().addReceiver(12);
    const std::vector<std::string> expected = { ".", "..", "null", "usb-it930x0", "usb-it930x12" };
    // The comparison is exact, so the order of the names counts too.
    EXPECT_EQ(emulator().listDirectory("/dev"), expected);
    EXPECT_EQ(emulator().listDirectory("/dev/"), expected);
    EXPECT_TRUE(emulator().listDirectory("/tmp").empty());
}

} // namespace
