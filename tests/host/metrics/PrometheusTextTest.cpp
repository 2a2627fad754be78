#include "host/metrics/PrometheusText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qvhost {
namespace {

TEST(PrometheusTextTest, WritesEachFamilyOnceWithEscapedLabelsAndHelp)
{
    PrometheusText out;
    out.family("qvhost_encoder_frames_total", "counter", "Frames\\delivered\nby the plug-in.");
    // A camera id is the transmitter's: it may hold anything a label must
    // escape.
    out.sample({ { "camera", "4\"6\\6\n" }, { "encoder", "0" } }, uint64_t { 18446744073709551615u });
    out.family("process_resident_memory_bytes", "gauge", "Resident memory.");
    out.sample({}, 1.5);
    out.sample({}, std::numeric_limits<double>::quiet_NaN());
    out.sample({}, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(out.text(),
        "# HELP qvhost_encoder_frames_total Frames\\\\delivered\\nby the plug-in.\n"
        "# TYPE qvhost_encoder_frames_total counter\n"
        "qvhost_encoder_frames_total{camera=\"4\\\"6\\\\6\\n\",encoder=\"0\"} 18446744073709551615\n"
        "# HELP process_resident_memory_bytes Resident memory.\n"
        "# TYPE process_resident_memory_bytes gauge\n"
        "process_resident_memory_bytes 1.5\n"
        "process_resident_memory_bytes NaN\n"
        "process_resident_memory_bytes -Inf\n");
}

} // namespace
} // namespace qvhost
