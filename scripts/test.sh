#!/usr/bin/env bash
# Builds everything and runs every test: once as shipped, with the
# multi-node stress and kill tests at a modest size (then builds the
# Debian package and plays a visit from it), once with AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKAV_STRESS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The Debian package, unpacked into a scratch root, makes a game folder and
# plays a visit from the installed files.
./scripts/package-smoke.sh build
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSKAV_SANITIZE=ON -DSKAV_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
./scripts/fuzz.sh
