// The reader thread over an emulated receiver: how it starts, ends by itself,
// is stopped, and what it keeps in the time-limited read.

#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/Eventually.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TsPackets.h"
#include "tests/ts/EmulatedCapture.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;
using ite::test::afterPriming;
using ite::test::concat;
using ite::test::EmulatedCapture;
using ite::test::eventually;
using ite::test::makePacket;
using ite::test::makePesStart;
using ite::test::on;
using ite::test::Packet;
using ite::test::pes;

// Frames of 0x111 with an RC packet after each.
std::vector<uint8_t> framesWithRc(int frames)
{
    std::vector<Packet> packets;
    for (int i = 0; i < frames; ++i) {
        // 3003 ticks of 90 kHz apart, about 33.4 ms. A frame is complete only when the next start
        // arrives, so a stream that does not loop yields one frame fewer than it holds.
        packets.push_back(makePesStart(on(kVideoPid0), pes().pts(1000 + 3003 * static_cast<uint64_t>(i))));
        packets.push_back(makePacket(on(kVideoPid0), static_cast<uint8_t>(i)));
        packets.push_back(makePacket(on(kRcPid), static_cast<uint8_t>(i)));
    }
    return concat(packets);
}

// A stream that, once its bytes are delivered, blocks the device read until
// the test opens the gate, as a receiver does while no data come.
class GatedSource final : public sim::StreamSource {
public:
    // Shared between the test and the source, so it lives as long as either needs it. Once open it
    // stays open, and later reads at the end return at once.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;

        void release()
        {
            // The flag changes under the mutex, so a reader that has just found the gate closed
            // cannot miss the notification.
            std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
    };

    GatedSource(std::vector<uint8_t> bytes, std::shared_ptr<Gate> gate)
        : bytes_(std::move(bytes))
        , gate_(gate)
    {
    }

    std::size_t read(uint8_t* buffer, std::size_t count) override
    {
        if (position_ == bytes_.size()) {
            std::unique_lock lock(gate_->mutex);
            // The predicate covers a gate opened before the wait as well as spurious wakeups. The
            // 0 returned afterwards is the end of the stream.
            gate_->opened.wait(lock, [&] { return gate_->open; });
            return 0;
        }
        // Bytes remain here, so a nonzero request gets at least one byte and 0 is left to mean the
        // end.
        const std::size_t n = std::min(count, bytes_.size() - position_);
        std::copy_n(bytes_.begin() + static_cast<long>(position_), n, buffer);
        position_ += n;
        return n;
    }

private:
    std::vector<uint8_t> bytes_;
    std::shared_ptr<Gate> gate_;
    std::size_t position_ = 0;
};

TEST(ReaderThread, StartWithoutDeviceEndsAtOnce)
{
    DevReader reader;
    reader.start(nullptr, 0);
    reader.wait();
    EXPECT_FALSE(reader.isReading());
    reader.stop();
}

TEST(ReaderThread, StreamsUntilStoppedThenDetaches)
{
    // The stream loops, so it has no end that could stop the thread before stop() does.
    EmulatedCapture capture(framesWithRc(10), true);
    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.start(capture.chip(), 0);
    EXPECT_TRUE(reader.getPacket(kVideoPid0, 20s));
    EXPECT_TRUE(eventually([&] { return reader.isReading(); }));
    reader.stop();
    EXPECT_FALSE(reader.isReading());
    EXPECT_EQ(reader.deviceBuffer().size(), 0u);
    // Stopping again, or waiting, finds nothing to do.
    reader.stop();
    reader.wait();
}

TEST(ReaderThread, EndOfStreamEndsTheThread)
{
    EmulatedCapture capture(afterPriming(framesWithRc(5)));
    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.start(capture.chip(), 0);
    reader.wait();
    EXPECT_FALSE(reader.isReading());
    // Four of the five frames: no start follows the fifth. A zero timeout is enough, as the thread
    // has already ended.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(reader.getPacket(kVideoPid0, 0ms)) << i;
}

TEST(ReaderThread, DeviceReadErrorEndsTheThread)
{
    EmulatedCapture capture(framesWithRc(10), true);
    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.start(capture.chip(), 0);
    // A delivered frame shows that the reader is past attaching, so the error strikes while it is
    // streaming.
    ASSERT_TRUE(reader.getPacket(kVideoPid0, 20s));
    sim::Faults faults;
    faults.readError = EIO;
    capture.receiver().setFaults(faults);
    reader.wait();
    EXPECT_FALSE(reader.isReading());
}

TEST(ReaderThread, LostSyncEndsTheThreadAfterTheGoodPackets)
{
    // Six frames make 18 packets, three each; the 16th is the start of the sixth frame, whose loss
    // also leaves the fifth incomplete.
    std::vector<uint8_t> stream = afterPriming(framesWithRc(6));
    // The 16th packet of the stream loses its sync byte.
    stream[3 * DeviceBuffer::kReadSize + 15 * 188] = 0x00;
    stream.insert(stream.end(), stream.begin(), stream.end());
    EmulatedCapture capture(stream);
    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.start(capture.chip(), 0);
    reader.wait();
    EXPECT_FALSE(reader.isReading());
    // Packets 1 to 15 hold five frames, four of them complete.
    int frames = 0;
    while (reader.getPacket(kVideoPid0, 0ms))
        ++frames;
    EXPECT_EQ(frames, 4);
}

TEST(ReaderThread, RandomBytesEndTheThread)
{
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(930);
    std::vector<uint8_t> noise(6 * DeviceBuffer::kReadSize);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());
    EmulatedCapture capture(noise, true);
    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.subscribe(kVideoPid1);
    reader.start(capture.chip(), 0);
    reader.wait();
    EXPECT_FALSE(reader.isReading());
    // Noise can carry the subscribed PIDs by chance, so the pool and the queue must stay within
    // their bounds whatever was accepted.
    EXPECT_LE(reader.demux().poolSize(), BufferPool::kCapacity + BufferPool::kHandCapacity);
    EXPECT_LE(reader.demux().queueSize(kVideoPid0), kVideoQueueLimit);
}

TEST(ReaderThread, ManyDamagedPacketsStopTheReaderFromWithin)
{
    // The damaged packets come ahead of the 20 good frames, on the subscribed PID.
    std::vector<Packet> packets(51, makePacket(on(kVideoPid0).error()));
    const std::vector<uint8_t> damaged = concat(packets);
    std::vector<uint8_t> stream = damaged;
    const std::vector<uint8_t> frames = framesWithRc(20);
    stream.insert(stream.end(), frames.begin(), frames.end());
    EmulatedCapture capture(afterPriming(stream), true);

    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.start(capture.chip(), 0);
    // The stream loops: only the thread's own stop ends it, and wait() then
    // joins it.
    reader.wait();
    EXPECT_FALSE(reader.isReading());
    EXPECT_EQ(reader.deviceBuffer().size(), 0u);
    // Nothing is delivered, although good frames follow the damaged packets in the stream.
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));

    // The reader can be started again.
    reader.start(capture.chip(), 0);
    EXPECT_TRUE(reader.getPacket(kVideoPid0, 20s));
    reader.stop();
}

TEST(ReaderThread, StartAfterTheThreadEndedJoinsItFirst)
{
    EmulatedCapture capture(framesWithRc(10), true);
    DevReader reader;
    reader.subscribe(kVideoPid0);
    reader.start(nullptr, 0);
    // Polls instead of calling wait(), which would join the ended thread and leave the second
    // start() nothing to join.
    ASSERT_TRUE(eventually([&] { return !reader.isReading(); }));
    reader.start(capture.chip(), 0);
    EXPECT_TRUE(reader.getPacket(kVideoPid0, 20s));
    reader.stop();
}

TEST(ReaderThread, RcPacketsCanBeTakenWhileTheReaderWaitsForTheDevice)
{
    // 20 packets and the start of a 21st, in device reads of 1000 bytes; the
    // read after them blocks. The reader must not wait there holding the
    // queues' lock.
    std::vector<Packet> packets;
    for (int i = 0; i < 21; ++i)
        packets.push_back(makePacket(on(kRcPid), static_cast<uint8_t>(i)));
    std::vector<uint8_t> bytes = concat(packets);
    // 3860 bytes: three reads of 1000 and one of 860, then the gate blocks the next. The 100 bytes
    // at the end are no whole packet and must not be counted.
    bytes.resize(20 * 188 + 100);
    const std::vector<uint8_t> stream = afterPriming(bytes, 1000);
    auto gate = std::make_shared<GatedSource::Gate>();
    auto air = std::make_shared<sim::StaticAir>();
    sim::StaticAir::Broadcast broadcast;
    // Captures by reference: the stream and the gate are declared before the capture and so
    // outlive it.
    broadcast.source = [&] { return std::make_unique<GatedSource>(stream, gate); };
    air->put(EmulatedCapture::kFrequencyKHz, std::move(broadcast));
    EmulatedCapture capture(std::move(air));
    ASSERT_TRUE(capture.capturing());
    sim::Faults faults;
    // Must match the chunk size given to afterPriming(), or the priming would not end where the RC
    // packets begin.
    faults.readLimit = 1000;
    capture.receiver().setFaults(faults);

    DevReader reader;
    reader.subscribe(kRcPid);
    reader.start(capture.chip(), 0);
    // Runs on its own thread, so that a reader holding the lock shows up as a timeout below and
    // not as a test that hangs.
    auto taken = std::async(std::launch::async, [&] {
        std::array<uint8_t, 188> rc {};
        return eventually([&] { return reader.demux().queueSize(kRcPid) == 20; }) && reader.getRcPacket(rc);
    });
    // Not an ASSERT: returning here would skip the release, and the future's destructor would then
    // wait for a task that may be stuck behind the blocked read.
    EXPECT_EQ(taken.wait_for(10s), std::future_status::ready);
    // The blocked read now returns 0, which ends the reader's thread and lets wait() return.
    gate->release();
    EXPECT_TRUE(taken.get());
    reader.wait();
}

TEST(ReaderThread, TimeLimitedReadKeepsRcPacketsUntilTheLimit)
{
    // Time moves only through advance(), so the 2000 ms limit is reached at an exact point however
    // slowly the test runs.
    test::ManualClock clock;
    EmulatedCapture capture(framesWithRc(10), true);
    DevReader reader;
    reader.subscribe(kRcPid);
    reader.subscribe(kVideoPid0);
    reader.start(capture.chip(), 2000);

    std::array<uint8_t, 188> rc {};
    ASSERT_TRUE(eventually([&] { return reader.getRcPacket(rc); }));
    // The PID is the low 5 bits of the second byte and all of the third: 0x02 << 8 | 0x01 is
    // 0x201. The mask removes the flag bits above it.
    EXPECT_EQ((rc[1] & 0x1F) << 8 | rc[2], 0x201);
    // One millisecond short of the limit.
    clock.advance(1999ms);
    // Still reading: the queue fills again after being emptied.
    while (reader.getRcPacket(rc)) { }
    EXPECT_TRUE(eventually([&] { return reader.getRcPacket(rc); }));
    EXPECT_TRUE(reader.isReading());

    // Exactly 2000 ms have now passed, and that is enough to end the read; the looping stream
    // would not end it.
    clock.advance(1ms);
    reader.wait();
    EXPECT_FALSE(reader.isReading());
    // Video was read but not kept.
    EXPECT_EQ(reader.demux().queueSize(kVideoPid0), 0u);
    EXPECT_FALSE(reader.getPacket(kVideoPid0, 0ms));
    reader.stop();
}

} // namespace
