#!/usr/bin/env bash
# Prints the slowest translation units of a build tree from its .ninja_log
# (wall time of each compile; the last build of each object counts), with the
# source files a unity unit holds.  Usage: slowest-units.sh <build dir> [count]
set -euo pipefail
dir=$1
count=${2:-10}
awk -F '\t' '!/^#/ && ($4 ~ /\.o$/ || $4 ~ /\.gch$/) { t[$4] = $2 - $1 }
             END { for (o in t) printf "%.1f\t%s\n", t[o] / 1000, o }' "$dir/.ninja_log" |
  sort -rn | head -n "$count" |
  while IFS=$'\t' read -r seconds object; do
    # A unity unit's object CMakeFiles/<target>.dir/unity/<target>/unit_N.cpp.o
    # comes from <target's folder>/unity/<target>/unit_N.cpp.
    unit=$dir/$(sed 's|CMakeFiles/[^/]*\.dir/||' <<<"${object%.o}")
    what=
    if [[ $object == */unity/*.o && -f $unit ]]; then
      what=" ($(sed -n 's|^#include "\(.*\)"$|\1|p' "$unit" | xargs -n1 basename | paste -sd ' ' -))"
    fi
    printf '%6s s  %s%s\n' "$seconds" "$object" "$what"
  done
