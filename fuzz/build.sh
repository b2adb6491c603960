#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan + the fuzzer's coverage).
# Usage: fuzz/build.sh [out-dir] [name...]    (default: build/fuzz, every fuzz/<name>_fuzz.cpp;
#        DRASK_BUILD_ROOT moves the default out-dir as for scripts/build.sh)
#        fuzz/build.sh build/fuzz action css  builds only action_fuzz and css_fuzz
# Run:   build/fuzz/<name>_fuzz -max_total_time=60 fuzz/corpus/<name>
#
# The CMake build supplies the sources and the links: a tree of its own in
# <out-dir>/cmake, configured with clang, compiles the libraries once with the
# fuzzer's coverage, and fuzz/CMakeLists.txt links each target with the
# libraries its `_fuzz_libs_<name>` line names (those of the replay test).
# Nothing is listed here, so a library that grows needs no change here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-${DRASK_BUILD_ROOT:-$root/build}/fuzz}")
shift || true
tree=$out/cmake

for tool in clang clang++ cmake ninja; do
  command -v "$tool" >/dev/null || { echo "fuzz/build.sh: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*_fuzz.cpp; do
    n=$(basename "$src" .cpp)
    names+=("${n%_fuzz}")
  done
fi
targets=()
for n in "${names[@]}"; do
  n=${n%_fuzz}
  [ -f "$root/fuzz/${n}_fuzz.cpp" ] || { echo "fuzz/build.sh: no fuzz target fuzz/${n}_fuzz.cpp" >&2; exit 2; }
  targets+=("${n}_fuzz")
done

# The same compiler cache as scripts/build.sh; clang's objects are kept apart by their command lines.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/drask-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
mkdir -p "$CCACHE_DIR" "$out"

# Line tables are all the sanitizers' stack traces need. clang, unlike g++,
# leaves sized deallocation off, and some storage frees with it.
opt="-g1 -O1"
cover="-fsanitize=fuzzer-no-link -fsized-deallocation"
cmake -S "$root" -B "$tree" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_C_FLAGS_DEBUG=$opt" "-DCMAKE_CXX_FLAGS_DEBUG=$opt" \
  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link" "-DCMAKE_CXX_FLAGS=$cover" \
  -DDRASK_SANITIZE=ON -DDRASK_BUILD_TESTS=ON -DDRASK_BUILD_BENCH=OFF -DDRASK_UNITY=ON \
  -DDRASK_LIBFUZZER=ON "-DDRASK_LIBFUZZER_OUTPUT_DIR=$out" >/dev/null
cmake --build "$tree" --target "${targets[@]}"
echo "fuzz targets in $out: ${targets[*]}"
