#!/usr/bin/env bash
# The script goals judged by instructions, which the machine's load does not
# move: builds the benchmarks (Release), runs each program's compared sides
# once under callgrind (DRASK_BENCH_INSTRUCTIONS makes a program run each
# side after two warming passes inside a function of its own and time nothing),
# and divides each side's inclusive instruction count by its units of work.
# Prints one line per goal; exits non-zero when one is missed.
# Usage: bench-instructions.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${DRASK_BUILD_ROOT:-$root/build}/bench

# One row per goal: program|benchmark|what|our side|baseline side|units|goal
#   program    the benchmark program (all of bench/movieplayer/ is movieplayer_bench)
#   benchmark  the Google Benchmark name whose instruction run holds the sides
#   sides      the names of the functions that run each side once
#   units      the work each side does (calls, objects, records, elements)
#   goal       the largest ratio of instructions per unit, ours / baseline
goals=(
  "movieplayer_bench|BM_FibVsLua|fib(24) by name, per call / Lua 5.1|FibScriptSide|FibLuaSide|150049|1.5"
  "movieplayer_bench|BM_NewOfASubclassVsLua|new of a subclass, per object / Lua 5.1|NewScriptSide|NewLuaSide|100000|1.2"
  "movieplayer_bench|BM_InterpreterJumpsVsBareSwitch|a Jump record / a bare switch loop|JumpsInterpreterSide|JumpsBareSwitchSide|1000000|2"
  "movieplayer_bench|BM_ArrayPushSumVsLuaTable|array push and index sum, per element / Lua 5.1|ArrayScriptSide|ArrayLuaSide|100000|1.5"
  # Further goals go here, one row each.
)

command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null ||
  { echo "bench-instructions.sh: needs valgrind's callgrind and callgrind_annotate" >&2; exit 2; }

declare -A filters=()
for row in "${goals[@]}"; do
  IFS='|' read -r program bench _ <<<"$row"
  filters[$program]+="${filters[$program]:+|}$bench"
done
bash "$root/scripts/build.sh" bench "${!filters[@]}" >/dev/null

logs=$(mktemp -d)
for program in "${!filters[@]}"; do
  echo "=== $program under callgrind (${filters[$program]})"
  if ! DRASK_BENCH_INSTRUCTIONS=1 valgrind --tool=callgrind --callgrind-out-file="$logs/$program.out" \
      "$out/bin/$program" "--benchmark_filter=^(${filters[$program]})(/|$)" >"$logs/$program.log" 2>&1; then
    echo "bench-instructions.sh: $program failed under callgrind (log in $logs/$program.log)" >&2
    exit 1
  fi
  callgrind_annotate --inclusive=yes --threshold=100 "$logs/$program.out" >"$logs/$program.annotated"
done

# A function's inclusive instruction count from the annotated listing.
inclusive() {
  awk -v name="$2" '
    { for (i = 2; i <= NF; ++i) if (match($i, "(^|[^A-Za-z0-9_])" name "\\(")) { gsub(",", "", $1); print $1; exit } }
  ' "$1"
}

missed=0
for row in "${goals[@]}"; do
  IFS='|' read -r program bench what ours base units goal <<<"$row"
  a=$(inclusive "$logs/$program.annotated" "$ours")
  b=$(inclusive "$logs/$program.annotated" "$base")
  if [ -z "$a" ] || [ -z "$b" ]; then
    echo "MISSED $what: no count for ${a:+$base}${a:-$ours} in $program (listing in $logs)"
    missed=1
    continue
  fi
  line=$(awk -v a="$a" -v b="$b" -v u="$units" -v g="$goal" -v w="$what" 'BEGIN {
    v = a / u; base = b / u; r = v / base
    printf "%s: %.1f instructions against %.1f, ratio %.3f (goal <= %s) %s\n", w, v, base, r, g, (r <= g ? "met" : "MISSED")
  }')
  echo "$line"
  case "$line" in *MISSED) missed=1 ;; esac
done
if [ "$missed" = 0 ]; then rm -rf "$logs"; else echo "(callgrind output in $logs)"; fi
exit "$missed"
