#!/usr/bin/env bash
# Sums the step times of a Ninja build tree's .ninja_log by kind: the test
# programs' units, the libraries' and tools' units, precompiled headers, static
# libraries and links (a link's time includes listing its test suites). On an
# otherwise idle machine the sum is close to the build's CPU time.
# Usage: build-phases.sh <build dir>
set -euo pipefail
awk -F '\t' '!/^#/ { t[$4] = ($2 - $1) / 1000 }
  END {
    for (o in t) {
      if (o ~ /\.gch$/) k = "precompiled headers";
      else if (o ~ /^tests\/.*\.o$/) k = "test program units";
      else if (o ~ /^fuzz\/.*\.o$/) k = "fuzz replay units";
      else if (o ~ /\.o$/) k = "library and tool units";
      else if (o ~ /\.a$/) k = "static libraries";
      else if (o ~ /^bin\//) k = "links";
      else continue;
      s[k] += t[o]; n[k]++; all += t[o]
    }
    for (k in s) printf "%8.0f s %5.1f%%  %4d  %s\n", s[k], 100 * s[k] / all, n[k], k
  }' "$1/.ninja_log" | sort -rn
