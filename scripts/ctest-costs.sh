#!/usr/bin/env bash
# Writes the test costs that ctest's scheduling starts from (tests/ctest_costs.txt)
# out of the log of a ctest run with one ctest test per GoogleTest suite:
#   cmake -DDRASK_CTEST_GROUP_SECONDS=0 ...; ctest -j 2 >ctest.log
#   scripts/ctest-costs.sh ctest.log >tests/ctest_costs.txt
# Each line: a test's name and the seconds it took (wall time in that run).
set -euo pipefail
log=${1:?usage: ctest-costs.sh <ctest log>}
echo "# Seconds each test took in a ctest run with one test per GoogleTest suite"
echo "# (scripts/ctest-costs.sh). Longer tests start first; short suites of a"
echo "# program share a process (cmake/GTestSuites.cmake)."
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\1 \2/p' "$log" | sort
