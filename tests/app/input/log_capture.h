#pragma once

#include "support/log_capture.h"

namespace input_test {
using LogCapture = test_support::LogCapture;
}  // namespace input_test
