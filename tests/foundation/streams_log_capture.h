#pragma once

#include "support/log_capture.h"

// The GAME channel's lines for the scope of a test.
using GameLogCapture = test_support::LogCapture;
