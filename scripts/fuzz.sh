#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each one, from its seed corpus,
# for a while.
#
#   scripts/fuzz.sh                  every target, 5 seconds each
#   scripts/fuzz.sh 600              every target, 10 minutes each
#   scripts/fuzz.sh 600 fuzz_config  the targets named, 10 minutes each
#
# Inputs the fuzzer finds go to build-fuzz/corpus/<target> (the seeds in
# tests/fuzz/corpus stay as they are). An input that breaks a property or
# crashes is kept as build-fuzz/crash-<target>-<hash>; run the target on
# that file alone to see it again.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in tests/fuzz/corpus/*/; do targets+=("$(basename "$d")"); done
fi

compiler=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$compiler" ]; then
  echo "fuzz.sh: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
# The compiler is chosen once, when the build folder is made (naming it
# again, spelled another way, would make CMake start the folder afresh).
first=()
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  first=(-DCMAKE_CXX_COMPILER="$compiler")
  if command -v ccache > /dev/null; then first+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
fi
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKAV_FUZZ=ON -DSKAV_TESTS=OFF \
      -DSKAV_BENCH=OFF "${first[@]}" > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_all

failed=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  log="build-fuzz/$t.log"
  if build-fuzz/tests/fuzz/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/crash-$t-" \
       "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" > "$log" 2>&1; then
    echo "$t: $(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs in ${seconds}s, no fault"
  else
    echo "$t: FAILED (log: $log)"
    tail -n 30 "$log"
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
