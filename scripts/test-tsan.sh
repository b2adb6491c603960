#!/usr/bin/env bash
# Builds every test with ThreadSanitizer and runs the whole suite, the game's
# end-to-end runs included. A race report fails its test (exit status 66).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" tsan
cd "$root/build/tsan"
# Only the uninstrumented system libraries' own internals are suppressed.
export TSAN_OPTIONS="suppressions=$root/scripts/tsan_system_libraries.supp ${TSAN_OPTIONS:-}"
# Window and GL tests fail rather than skip when they cannot open a window.
export DRASK_REQUIRE_DISPLAY=${DRASK_REQUIRE_DISPLAY:-1}
jobs=$(nproc)
exec xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -j "$jobs" "$@"
