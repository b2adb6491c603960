#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs every program, then lists the ones
# that missed a goal. Usage: bench.sh [program...]  (default: all of them).
# Exits non-zero when any program missed a goal or failed to run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${DRASK_BUILD_ROOT:-$root/build}/bench
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  bash "$root/scripts/build.sh" bench || exit 1
  mapfile -t programs < <(find "$out/bin" -maxdepth 1 -type f -name '*_bench' -printf '%f\n' | sort)
else
  bash "$root/scripts/build.sh" bench "${programs[@]}" || exit 1
fi
logs=$(mktemp -d)
short=()
for p in "${programs[@]}"; do
  echo "=== $p"
  run=("$out/bin/$p")
  # The OpenGL benchmarks need a display.
  case "$p" in gl_*) command -v xvfb-run >/dev/null && run=(xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "${run[@]}") ;; esac
  if "${run[@]}" 2>&1 | tee "$logs/$p.log"; then :; else
    short+=("$p")
  fi
done
echo
if [ ${#short[@]} -eq 0 ]; then
  echo "bench.sh: every goal met"
  rm -rf "$logs"
  exit 0
fi
echo "bench.sh: short of their goals:"
for p in "${short[@]}"; do
  echo "  $p"
  grep -h '^GOAL MISSED\|goal' "$logs/$p.log" | grep -v '^all goals met' | sed 's/^/    /'
done
echo "(logs in $logs)"
exit 1
