#pragma once

#include "support/log_capture.h"

namespace gfxtest {
using LogCapture = test_support::LogCapture;
}  // namespace gfxtest
