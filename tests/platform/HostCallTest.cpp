// What a host call answers, and says, when its operation throws.

#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/HostCall.h"

namespace {

using ite::hostCall;

// Runs hostCall with operations that throw and one that returns, capturing standard output around
// each call. A throw, whether or not it derives from std::exception, must give the caller's
// failure value and a single error line naming the call; a normal return passes its result through
// and prints nothing.
TEST(HostCall, AnExceptionBecomesTheFailureValueAndOneLine)
{
    const struct {
        const char* name;
        void (*operation)();
        std::string line;
    } cases[] = {
        { "standard exception", [] { throw std::bad_alloc(); }, "REZ930_ERROR: findCameras failed: std::bad_alloc\n" },
        { "anything else", [] { throw 7; }, "REZ930_ERROR: findCameras failed: unknown exception\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        // Both operations throw before the return of 3, so -100 can come only from the failure
        // value.
        const int result = hostCall("findCameras", -100, [&] {
            c.operation();
            return 3;
        });
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(result, -100);
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(hostCall("findCameras", -100, [] { return 3; }), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

} // namespace
