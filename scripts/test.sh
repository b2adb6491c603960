#!/usr/bin/env bash
# Installs what is missing, builds every test with the sanitizers and runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
# The unity build below would hide a file that compiles only beside its
# neighbours; the recently changed files are compiled alone first.
bash "$root/scripts/check-standalone.sh"
bash "$root/scripts/build.sh" test
# The tree build.sh made, wherever DRASK_BUILD_ROOT put it.
cd "${DRASK_BUILD_ROOT:-$root/build}/test"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Window and GL tests fail rather than skip when they cannot open a window.
export DRASK_REQUIRE_DISPLAY=${DRASK_REQUIRE_DISPLAY:-1}
# The window and GL tests share one virtual display; beyond four parallel runs
# two of them (the end-to-end boot, an immediate texture-bank load) turned flaky.
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
# Tests that open a window or a GL context share one virtual display. The
# server must not reset when its last client leaves: while it resets it
# refuses connections, and a test starting then found no display. SDL must
# use it: left to itself it quietly tries other video drivers when the
# display does not answer, and a test then fails far from the cause.
if command -v xvfb-run >/dev/null; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11}
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ctest --output-on-failure -j "$jobs"
fi
exec ctest --output-on-failure -j "$jobs"
