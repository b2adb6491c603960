#!/usr/bin/env bash
# Builds every test with ThreadSanitizer and runs the whole suite, the game's
# end-to-end runs included. A race report fails its test (exit status 66).
# DRASK_BUILD_ROOT moves the build folder, as for build.sh; DRASK_TSAN_JOBS
# caps the parallel tests and the build (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${DRASK_TSAN_JOBS:-$(nproc)}
case "$jobs" in ''|*[!0-9]*|0) echo "test-tsan.sh: DRASK_TSAN_JOBS must be a positive number" >&2; exit 2 ;; esac
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
# A cold build is most of the run's cost: unity units (as the test tree uses)
# make a ninth of the compile steps. DRASK_UNITY=OFF builds file by file.
export DRASK_UNITY=${DRASK_UNITY:-ON}
bash "$root/scripts/build.sh" tsan
cd "${DRASK_BUILD_ROOT:-$root/build}/tsan"
# Only the uninstrumented system libraries' own internals are suppressed.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan_system_libraries.supp ${TSAN_OPTIONS:-}"
# Window and GL tests fail rather than skip when they cannot open a window.
export DRASK_REQUIRE_DISPLAY=${DRASK_REQUIRE_DISPLAY:-1}
# SDL must use the virtual display, not quietly try other video drivers.
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11}
exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ctest --output-on-failure -j "$jobs" "$@"
