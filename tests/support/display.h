#pragma once

// Tests that need a window or a GL context. Where the run asks for a display
// (DRASK_REQUIRE_DISPLAY set and not "0", as scripts/test.sh and CI do) a
// test that cannot have one fails; elsewhere it is skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace test_support {

inline bool DisplayRequired()
{
    const char* value = std::getenv("DRASK_REQUIRE_DISPLAY");
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace test_support

// Ends the test (or its SetUp): a failure where a display is required, a skip elsewhere.
#define DRASK_NO_WINDOW(why)                                                              \
    do {                                                                                  \
        if (test_support::DisplayRequired()) FAIL() << why << " (a display is required)"; \
        GTEST_SKIP() << why;                                                              \
    } while (0)

// Ends the test unless an X display is there to open windows on.
#define DRASK_REQUIRE_DISPLAY()                                                               \
    do {                                                                                      \
        if (!std::getenv("DISPLAY")) DRASK_NO_WINDOW("needs a display (run under xvfb-run)"); \
    } while (0)
