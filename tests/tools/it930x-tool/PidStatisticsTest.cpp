// Per-PID counting of packets, continuity-counter errors and packets the
// demodulator marked as damaged.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TsPackets.h"
#include "tools/it930x-tool/PidStatistics.h"

namespace {

using namespace ite;
using test::on;
using tool::PidStatistics;

// One packet of the sequence: its counter and what its header says.
struct Step {
    uint8_t cc;
    bool payload = true;
    bool error = false;
    bool discontinuity = false;
};

test::Packet packetOf(uint16_t pid, const Step& step)
{
    test::Header header = on(pid);
    if (!step.payload)
        header.noPayload();
    if (step.error)
        header.error();
    if (step.discontinuity)
        header.adaptation(1);
    test::Packet p = test::makePacket(header);
    p[3] |= step.cc;
    if (step.discontinuity)
        p[5] |= 0x80;
    return p;
}

std::vector<uint8_t> streamOf(uint16_t pid, const std::vector<Step>& steps)
{
    std::vector<uint8_t> bytes;
    for (const Step& step : steps) {
        const test::Packet p = packetOf(pid, step);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

TEST(PidStatistics, CountsContinuityAndTransportErrorsPerPid)
{
    struct Case {
        const char* what;
        uint16_t pid;
        std::vector<Step> steps;
        unsigned long long continuityErrors;
        unsigned long long transportErrors;
    };
    const Case cases[] = {
        { "counter in order, wrapping at 15", 0x111, { { 14 }, { 15 }, { 0 }, { 1 } }, 0, 0 },
        { "one packet lost", 0x111, { { 3 }, { 4 }, { 6 }, { 7 } }, 1, 0 },
        { "one duplicate is allowed", 0x111, { { 3 }, { 3 }, { 4 } }, 0, 0 },
        { "a second duplicate is not", 0x111, { { 3 }, { 3 }, { 3 }, { 4 } }, 1, 0 },
        { "a packet without payload keeps the counter", 0x111, { { 3 }, { 3, false }, { 4 } }, 0, 0 },
        { "a discontinuity may jump", 0x111, { { 3 }, { 9, true, false, true }, { 10 } }, 0, 0 },
        { "a damaged packet takes the next counter, whatever its header says", 0x111,
            { { 3 }, { 12, true, true }, { 5 } }, 0, 1 },
        { "a loss after a damaged packet still shows", 0x111, { { 3 }, { 4, true, true }, { 6 } }, 1, 1 },
        { "stuffing has no counter", 0x1FFF, { { 0 }, { 0 }, { 7 }, { 2 } }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PidStatistics statistics;
        statistics.add(streamOf(c.pid, c.steps));
        ASSERT_EQ(statistics.pids().size(), 1u);
        const PidStatistics::Counts& counts = statistics.pids().at(c.pid);
        EXPECT_EQ(counts.packets, c.steps.size());
        EXPECT_EQ(counts.continuityErrors, c.continuityErrors);
        EXPECT_EQ(counts.transportErrors, c.transportErrors);
    }
}

TEST(PidStatistics, KeepsEachPidsCounterApartAcrossCalls)
{
    PidStatistics statistics;
    // Interleaved PIDs, each in order, split over two calls.
    std::vector<uint8_t> first = streamOf(0x111, { { 0 }, { 1 } });
    const std::vector<uint8_t> other = streamOf(0x201, { { 5 } });
    first.insert(first.end(), other.begin(), other.end());
    statistics.add(first);
    statistics.add(streamOf(0x111, { { 2 } }));
    statistics.add(streamOf(0x201, { { 7 } }));

    EXPECT_EQ(statistics.packets(), 5u);
    EXPECT_EQ(statistics.pids().at(0x111).continuityErrors, 0u);
    EXPECT_EQ(statistics.pids().at(0x201).continuityErrors, 1u);
}

} // namespace
