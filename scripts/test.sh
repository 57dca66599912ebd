#!/usr/bin/env bash
# Builds everything and runs every test: once as shipped, once with
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz
# target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSKAV_SANITIZE=ON -DSKAV_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
./scripts/fuzz.sh
