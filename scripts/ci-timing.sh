#!/usr/bin/env bash
# Times a cold CI run as the CI machine has it: two cores (taskset -c 0,1), no
# ccache, an empty build folder; the sanitizer test tree is built, then every
# test runs. Prints both times, the build's CPU time by phase, its ten slowest
# translation units and the ten slowest tests; docs/building-and-testing.md
# keeps the figure.
# Usage: ci-timing.sh [scratch folder]   (default: a new folder under /tmp)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$(mktemp -d /tmp/drask-ci-timing.XXXXXX)}
rm -rf "$scratch/test"
mkdir -p "$scratch"

export CCACHE_DISABLE=1
export CMAKE_BUILD_PARALLEL_LEVEL=2
export DRASK_BUILD_ROOT=$scratch
export DRASK_REQUIRE_DISPLAY=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

start=$(date +%s)
TIMEFORMAT='%U s user, %S s system'
if ! { time taskset -c 0,1 bash "$root/scripts/build.sh" test >"$scratch/build.log" 2>&1; } \
     2>"$scratch/build-cpu.txt"; then
  tail -n 40 "$scratch/build.log"
  echo "the build failed (log in $scratch/build.log)"
  exit 1
fi
built=$(date +%s)
cd "$scratch/test"
status=0
taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ctest -j 2 --output-on-failure >"$scratch/ctest.log" 2>&1 || status=$?
done_at=$(date +%s)

echo "cold sanitizer build on 2 cores: $(minutes $((built - start))) ($(cat "$scratch/build-cpu.txt"))"
echo "build steps by phase (sum of step times):"
bash "$root/scripts/build-phases.sh" "$scratch/test"
echo "slowest translation units:"
bash "$root/scripts/slowest-units.sh" "$scratch/test" 10
echo "tests on 2 cores: $(minutes $((done_at - built))) (exit $status, log in $scratch/ctest.log)"
echo "slowest tests:"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2 s  \1/p' "$scratch/ctest.log" |
  sort -rn | head -n 10 | cut -c1-160
exit $status
