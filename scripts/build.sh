#!/usr/bin/env bash
# Configures and builds one build tree. Usage: build.sh <release|test|tsan> [targets...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}; shift || true

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/drask-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Worktrees and clones of the tree share hits; debug info keeps the first path.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
mkdir -p "$CCACHE_DIR"

# DRASK_BUILD_ROOT moves the build folders elsewhere (the cold-build timing uses it).
out=${DRASK_BUILD_ROOT:-$root/build}
case "$kind" in
  release) dir=$out/release; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRASK_BUILD_TESTS=OFF -DDRASK_BUILD_BENCH=OFF) ;;
  # The sanitizer build is CI's cost. Line tables (-g1) are all that the
  # sanitizers' stack traces need, file:line and inlined frames included;
  # DRASK_DEBUG_INFO=-g keeps the locals for a debugger. The test programs'
  # own files compile at -O0 (the libraries they test stay at -O1), and
  # without the pointer checks of the undefined-behaviour sanitizer (null,
  # alignment, vptr, object size, pointer overflow, non-null attributes):
  # they nearly doubled the cost of compiling a test file, and the libraries
  # the tests call keep every check. Test files keep the address sanitizer
  # and the arithmetic, shift, bounds, enum and conversion checks.
  # Without -fno-working-directory the preprocessed text names the build
  # folder, and a clone elsewhere missed ccache on every file whose command
  # line differs (the test programs', which name the fixture folder).
  test)    test_ubsan=-fno-sanitize=vptr,alignment,null,object-size,pointer-overflow,nonnull-attribute,returns-nonnull-attribute
           g="${DRASK_DEBUG_INFO:--g1} -O1 -fno-var-tracking-assignments -fno-working-directory"
           dir=$out/test;    flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=$g" "-DCMAKE_C_FLAGS_DEBUG=$g"
                                    -DDRASK_SANITIZE=ON
                                    "-DDRASK_TEST_PROGRAM_OPTIONS=-O0;$test_ubsan" -DDRASK_BUILD_BENCH=OFF) ;;
  tsan)    dir=$out/tsan;    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRASK_TSAN=ON -DDRASK_BUILD_BENCH=OFF) ;;
  bench)   dir=$out/bench;   flags=(-DCMAKE_BUILD_TYPE=Release -DDRASK_BUILD_TESTS=OFF) ;;
  *) echo "build.sh: unknown build kind '$kind'" >&2; exit 2 ;;
esac

# The test and tsan trees compile in unity units with precompiled headers (a
# cheaper cold build; scripts/test-tsan.sh builds the same tree, so a
# different default here would rebuild it whole); DRASK_UNITY=OFF compiles
# file by file, which keeps more ccache hits while editing a few files.
case "$kind" in test|tsan) unity=${DRASK_UNITY:-ON} ;; *) unity=${DRASK_UNITY:-OFF} ;; esac
flags+=("-DDRASK_UNITY=$unity")

cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" ${1:+--target "$@"}
