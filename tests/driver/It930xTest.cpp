// The chip wrapper over an emulated receiver: open, driver information,
// locking a frequency with each way it can fail, unlocking and destruction,
// and the errno each of the owner's calls hands back.

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/DevStream.h"
#include "driver/DtvApi.h"
#include "driver/DtvException.h"
#include "driver/It930x.h"
#include "driver/IteDriverInfo.h"
#include "platform/MutexLocker.h"
#include "sim/DriverRequests.h"
#include "tests/support/EmulatorFixture.h"

namespace {

namespace request = ite::sim::request;
using ite::sim::ReceiverState;

// In kHz, like the frequency argument of lockFrequency. Tests put this frequency on the air before
// they expect a lock.
constexpr uint32_t kChannel0 = 177000;
// Prefix of the line lockFrequency prints when it fails. The tests add the rest, so they compare
// the whole output.
const std::string kException = "It930x.lockFrequency() exception: ";

// Adds the steps most tests share: making a chip quietly, locking with the output captured, and
// searching the recorded calls.
class It930xTest : public ite::test::EmulatorFixture {
protected:
    // Hides the message that opening prints and clears the events, so calls() starts empty for the
    // test and does not show the open. The chip comes in a pointer so that a test can choose when
    // to destroy it.
    std::unique_ptr<ite::It930x> makeChip(uint16_t rxID = 0)
    {
        ::testing::internal::CaptureStderr();
        auto chip = std::make_unique<ite::It930x>(rxID);
        ::testing::internal::GetCapturedStderr();
        clearEvents();
        return chip;
    }

    // lockFrequency with its output.
    std::string lock(ite::It930x& chip, bool& locked, uint32_t frequencyKHz = kChannel0)
    {
        ::testing::internal::CaptureStdout();
        // The verdict goes out through the reference because the return value is taken by the
        // printed text. A successful lock prints nothing, so tests expect an empty string for it.
        locked = chip.lockFrequency(frequencyKHz, 6000);
        return ::testing::internal::GetCapturedStdout();
    }

    // Looks only at what was recorded since the last clearEvents(), wherever it stands in the
    // sequence.
    bool issued(unsigned long number) const
    {
        const auto all = calls();
        return std::find(all.begin(), all.end(), number) != all.end();
    }
};

TEST_F(It930xTest, OpensTheNodeOfTheLow8BitsOfTheReceiverId)
{
    // 260 is 0x104, whose low 8 bits are 4, so receiver 4 has to exist before the chip opens its
    // node.
    emulator().addReceiver(4);
    ::testing::internal::CaptureStderr();
    const ite::It930x chip(260);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Open /dev/usb-it930x4 success\n");
    EXPECT_GT(chip.handle(), 0);
    // Only the node name uses the low bits; the chip keeps the full id.
    EXPECT_EQ(chip.rxID(), 260);
    EXPECT_FALSE(chip.isCapturing());
}

TEST_F(It930xTest, FailedOpenThrowsWithTheReceiverId)
{
    ::testing::internal::CaptureStderr();
    try {
        // 263 is 0x107, which leads to node 7. No receiver was added for it here, so the open
        // fails.
        ite::It930x chip(263);
        ADD_FAILURE() << "no exception";
    } catch (const ite::DtvException& e) {
        EXPECT_STREQ(e.what(), "DTV_DeviceOpen");
        // The exception carries the full id, not the node number 7.
        EXPECT_EQ(e.code(), 263);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Open /dev/usb-it930x7 fail\n");
}

// The errno of the system call that failed comes back with the result, so
// that the owner tells a device that is gone from one that failed once
// without looking at errno, which any later call may change.
TEST_F(It930xTest, TheOwnersCallsHandBackTheErrnoOfTheFailedSystemCall)
{
    // Puts 64 blocks of 188 bytes on the air, so that the read at the end of each round has data
    // to return.
    broadcast(kChannel0, std::vector<uint8_t>(188 * 64, 0x47));
    const unsigned char rc[184] = {};
    DtvStatistic statistic {};
    int lockState = 0;
    // Each round takes one errno through a failed open, four failed requests and a failed read.
    // Several values are used so that a fixed errno in the wrapper could not pass.
    for (const int error : { EIO, ENODEV, EINTR, EBADF }) {
        SCOPED_TRACE(std::string("errno ") + std::to_string(error));
        ite::sim::Faults openFails;
        openFails.openError = error;
        rx->setFaults(openFails);
        ::testing::internal::CaptureStderr();
        try {
            ite::It930x chip(0);
            ADD_FAILURE() << "no exception";
        } catch (const ite::DtvException& e) {
            // For a failed open, code() is the receiver id, here 0, and the errno is found in
            // error().
            EXPECT_EQ(e.code(), 0);
            EXPECT_EQ(e.error(), error);
        }
        ::testing::internal::GetCapturedStderr();
        // The open fault must go before the next chip is made, or its constructor would throw as
        // well.
        rx->setFaults({});

        auto chip = makeChip();
        bool locked = false;
        ASSERT_EQ(lock(*chip, locked), "");
        // The read check further down needs a running capture, so the test stops here if the lock
        // failed.
        ASSERT_TRUE(locked);
        // Each row names the one request to break and the call that should report it. statistic()
        // is listed twice because it depends on two requests, and a failure of either must come
        // back with its errno.
        const struct {
            const char* name;
            unsigned long request;
            std::function<ite::DtvResult()> call;
        } requests[] = {
            { "signal", request::kGetSignal, [&] { return chip->statistic(statistic); } },
            { "counters", request::kGetCounters, [&] { return chip->statistic(statistic); } },
            { "RC send", request::kSendRc, [&] { return chip->sendRc(rc, sizeof rc); } },
            { "lock state", request::kIsLocked, [&] { return chip->isLocked(lockState); } },
        };
        for (const auto& r : requests) {
            SCOPED_TRACE(r.name);
            ite::sim::Faults faults;
            faults.ioctlErrors[r.request] = error;
            rx->setFaults(faults);
            // Held for one row at a time and released at the end of the iteration, so the read
            // below runs without it.
            ite::MutexLocker chipLock(chip->mutex());
            const ite::DtvResult result = r.call();
            EXPECT_EQ(result.code, ite::kDtvIoctlFailed);
            EXPECT_EQ(result.error, error);
        }

        ite::sim::Faults readFails;
        readFails.readError = error;
        rx->setFaults(readFails);
        char buffer[188];
        // A failed read gives -1 as the count, with the errno beside it.
        const ite::DtvCount read = chip->read(buffer, sizeof buffer);
        EXPECT_EQ(read.value, -1);
        EXPECT_EQ(read.error, error);
        rx->setFaults({});
        // The same chip reads a full block once the fault is cleared, so a failed read does not
        // end the capture.
        EXPECT_EQ(chip->read(buffer, sizeof buffer).value, 188);
    }

    // The driver's own error code is no failed system call.
    auto chip = makeChip();
    ite::sim::Faults driverError;
    // Here the ioctl itself succeeds and the driver reports 7 in the record. The code is passed on
    // while error stays 0, which is how an owner tells the two kinds of failure apart.
    driverError.driverErrors[request::kGetCounters] = 7;
    rx->setFaults(driverError);
    ite::MutexLocker chipLock(chip->mutex());
    const ite::DtvResult result = chip->statistic(statistic);
    EXPECT_EQ(result.code, 7u);
    EXPECT_EQ(result.error, 0);
}

TEST_F(It930xTest, DtvExceptionIsAStdException)
{
    const ite::DtvException e("DTV_SendRC", 65);
    // Going through the base reference checks that what() is overridden, so a handler for
    // std::exception still gets the name of the call.
    const std::exception& base = e;
    EXPECT_STREQ(base.what(), "DTV_SendRC");
    EXPECT_EQ(e.code(), 65);
}

TEST_F(It930xTest, InfoCopiesEachTextBoundedByItsWidth)
{
    rx->edit([](ReceiverState& state) {
        // The driver version, company and model fill their fields of 16, 8 and 32 characters
        // exactly, leaving no room for a terminator.
        state.texts = { "driver-16-chars!", "api", "fw-one", "fw-two", "Company8", "a model name of 32 characters..." };
    });
    auto chip = makeChip();
    ite::IteDriverInfo info;
    // A pattern other than zero makes any byte that info() leaves unwritten visible.
    std::memset(&info, 0xCC, sizeof info);
    chip->info(info);
    // Texts that fill their field are compared by explicit length, because a string comparison
    // would run on into the next field.
    EXPECT_EQ(std::string(info.driverVersion, 16), "driver-16-chars!");
    // "api" takes 3 of the 32 bytes, and the other 29 must be zero and not the 0xCC written above.
    EXPECT_EQ(std::string(info.apiVersion, 32), std::string("api") + std::string(29, '\0'));
    EXPECT_STREQ(info.firmwareVersion1, "fw-one");
    EXPECT_STREQ(info.firmwareVersion2, "fw-two");
    EXPECT_EQ(std::string(info.company, 8), "Company8");
    EXPECT_EQ(std::string(info.model, 32), "a model name of 32 characters...");
}

TEST_F(It930xTest, FailedInfoIsPrintedAndLeavesTheRecordZeroed)
{
    auto chip = makeChip();
    ite::sim::Faults ioctlFails;
    ioctlFails.ioctlErrors[request::kGetDriverInformation] = EIO;
    ite::sim::Faults driverError;
    driverError.driverErrors[request::kGetDriverInformation] = 7;
    // A failed ioctl prints 65, while an error from the driver prints the driver's own code, here
    // 7.
    const struct {
        ite::sim::Faults faults;
        std::string out;
    } cases[] = { { ioctlFails, "DTV_GetDriverInformation failed 65\n" },
        { driverError, "DTV_GetDriverInformation failed 7\n" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        rx->setFaults(c.faults);
        ite::IteDriverInfo info;
        // info() returns nothing, so the caller can tell a failure only by the contents. Starting
        // from 0xCC shows that the zeros come from info() itself.
        std::memset(&info, 0xCC, sizeof info);
        ::testing::internal::CaptureStdout();
        chip->info(info);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        const ite::IteDriverInfo zero {};
        EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    }
}

TEST_F(It930xTest, LockFrequencyCases)
{
    // Builds faults in which one request fails as a system call and the others work.
    const auto failIoctl = [](unsigned long number) {
        ite::sim::Faults faults;
        faults.ioctlErrors[number] = EIO;
        return faults;
    };
    // Builds faults in which the request goes through but the driver reports an error.
    // lockFrequency treats both kinds alike, so the paired rows expect the same text.
    const auto driverError = [](unsigned long number) {
        ite::sim::Faults faults;
        faults.driverErrors[number] = 0x1F;
        return faults;
    };
    // The steps run in the order tune, check the lock, start the capture, and a failure at one
    // step must keep the later ones from being issued. Only the last row has startCapture true and
    // locked false: the request went out and failed. A missing signal is no error, so that row
    // prints nothing.
    const struct {
        const char* name;
        bool onAir;
        ite::sim::Faults faults;
        bool locked;
        std::string out;
        bool startCapture; // whether DTV_StartCapture was issued
    } cases[] = {
        { "locks and captures", true, {}, true, "", true },
        { "no signal", false, {}, false, "", false },
        { "tuning call fails", true, failIoctl(request::kAcquireChannel), false,
            kException + "It930x.lockFrequency() DTV_AcquireChannel failed\n", false },
        { "tuning refused", true, driverError(request::kAcquireChannel), false,
            kException + "It930x.lockFrequency() DTV_AcquireChannel failed\n", false },
        { "lock call fails", true, failIoctl(request::kIsLocked), false,
            kException + "It930x.lockFrequency() DTV_IsLocked failed\n", false },
        { "lock refused", true, driverError(request::kIsLocked), false,
            kException + "It930x.lockFrequency() DTV_IsLocked failed\n", false },
        { "capture does not start", true, failIoctl(request::kStartCapture), false, kException + "DTV_StartCapture\n",
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the broadcast of the previous case, so that onAir alone decides whether there
        // is a signal.
        air->remove(kChannel0);
        if (c.onAir)
            broadcast(kChannel0);
        auto chip = makeChip();
        rx->setFaults(c.faults);
        bool locked = false;
        EXPECT_EQ(lock(*chip, locked), c.out);
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(chip->isCapturing(), c.locked);
        // Asks the emulated receiver as well, so the wrapper's view and the device's state have to
        // agree.
        EXPECT_EQ(rx->state().capturing, c.locked);
        EXPECT_EQ(issued(request::kStartCapture), c.startCapture);
        const ite::sim::Tuning tuning = rx->state().tuning;
        // When the tuning ioctl itself fails, the receiver never took the new values, so there is
        // nothing to compare. In the other rows, the refused one included, it must hold 177000 and
        // 6000.
        if (!c.faults.ioctlErrors.count(request::kAcquireChannel)) {
            EXPECT_EQ(tuning.frequencyKHz, kChannel0);
            EXPECT_EQ(tuning.bandwidthKHz, 6000);
        }
        // The chip is destroyed at the end of this iteration, after this line, so its closing
        // requests run without faults.
        rx->setFaults({});
    }
}

TEST_F(It930xTest, LockFrequencyWhileCapturingLeavesTheCaptureAlone)
{
    broadcast(kChannel0);
    // The second frequency is on the air too, so the refusal below cannot be put down to a missing
    // signal.
    broadcast(189000);
    auto chip = makeChip();
    bool locked = false;
    ASSERT_EQ(lock(*chip, locked), "");
    ASSERT_TRUE(locked);
    clearEvents();

    EXPECT_EQ(lock(*chip, locked, 189000), kException + "It930x.lockFrequency() DevStream is NOT null\n");
    EXPECT_FALSE(locked);
    EXPECT_TRUE(chip->isCapturing());
    EXPECT_TRUE(rx->state().capturing);
    EXPECT_EQ(rx->state().tuning.frequencyKHz, kChannel0);
    // The check comes before any request is sent: nothing reaches the device, and the first
    // capture runs on at its old frequency.
    EXPECT_TRUE(ioctls().empty());
}

TEST_F(It930xTest, UnlockStopsCaptureOnce)
{
    broadcast(kChannel0);
    auto chip = makeChip();
    // Unlocking an idle chip is allowed and sends nothing, so a caller need not check
    // isCapturing() first.
    chip->unlockFrequency();
    EXPECT_TRUE(ioctls().empty()) << "nothing to stop while idle";

    bool locked = false;
    lock(*chip, locked);
    clearEvents();
    chip->unlockFrequency();
    EXPECT_FALSE(chip->isCapturing());
    // Compares the whole list, so a second stop or any other request would fail the test.
    EXPECT_EQ(calls(), std::vector<unsigned long> { request::kStopCapture });
    EXPECT_FALSE(rx->state().capturing);
    EXPECT_EQ(rx->state().tuning.frequencyKHz, kChannel0) << "stays tuned";

    lock(*chip, locked);
    EXPECT_TRUE(locked) << "idle again, so it can lock again";
}

TEST_F(It930xTest, DestructionStopsCaptureBeforeClosing)
{
    broadcast(kChannel0);
    // What closing the device sends, in order. The 'C' at the end is how calls() marks the close
    // itself among the request numbers.
    const std::vector<unsigned long> closing
        = { request::kResetPidTable, request::kControlPidTable, request::kStopCapture, 'C' };
    // The first round destroys a chip that is capturing, the second an idle one.
    for (const bool capturing : { true, false }) {
        SCOPED_TRACE(capturing);
        auto chip = makeChip();
        bool locked = false;
        if (capturing)
            lock(*chip, locked);
        clearEvents();
        chip.reset();
        std::vector<unsigned long> expected = closing;
        // A running capture is stopped first by the chip and then once more by the closing
        // sequence, so kStopCapture is expected twice, with the first one at the front.
        if (capturing)
            expected.insert(expected.begin(), request::kStopCapture);
        EXPECT_EQ(calls(), expected);
    }
}

TEST_F(It930xTest, DevStreamStartsAndStopsCapture)
{
    auto chip = makeChip();
    {
        // The stream lives only inside these braces: its constructor starts the capture and its
        // destructor stops it.
        const ite::DevStream stream(*chip);
        EXPECT_EQ(calls(), std::vector<unsigned long> { request::kStartCapture });
    }
    // The events were not cleared in between, so the list still holds the start from above.
    EXPECT_EQ(calls(), (std::vector<unsigned long> { request::kStartCapture, request::kStopCapture }));

    ite::sim::Faults faults;
    faults.ioctlErrors[request::kStartCapture] = EIO;
    // With the start request failing, the constructor itself must throw, so no DevStream ever
    // exists in this half.
    rx->setFaults(faults);
    try {
        const ite::DevStream stream(*chip);
        ADD_FAILURE() << "no exception";
    } catch (const ite::DtvException& e) {
        EXPECT_STREQ(e.what(), "DTV_StartCapture");
        EXPECT_EQ(e.code(), 65);
    }
}

// isCapturing is read by the reader thread without the chip mutex; the
// sanitizer build shows a race here.
TEST_F(It930xTest, IsCapturingIsSafeWithoutTheChipMutex)
{
    broadcast(kChannel0, std::vector<uint8_t>(188 * 64, 0x47));
    auto chip = makeChip();
    std::atomic<bool> done { false };
    // Reads as fast as it can while the main thread starts and stops the capture. The capture may
    // end between the check and the read, so the result of DTV_GetData is ignored.
    std::thread reader([&] {
        char buffer[188];
        while (!done.load()) {
            if (chip->isCapturing())
                DTV_GetData(chip->handle(), sizeof buffer, buffer);
        }
    });
    ::testing::internal::CaptureStdout();
    // 200 rounds of lock, statistic and unlock give the two threads many chances to meet at
    // different points.
    for (int i = 0; i < 200; ++i) {
        chip->lockFrequency(kChannel0, 6000);
        {
            // The guard covers the statistic call alone and is released at the closing brace,
            // before unlockFrequency() runs.
            std::lock_guard lock(chip->mutex());
            DtvStatistic statistic {};
            DTV_GetStatistic(chip->handle(), &statistic);
        }
        chip->unlockFrequency();
    }
    done.store(true);
    // The reader uses chip and done by reference, so it must have ended before either goes out of
    // scope.
    reader.join();
    // lockFrequency() prints a line when it fails, so empty output means that no round ended in an
    // error.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(chip->isCapturing());
}

} // namespace
