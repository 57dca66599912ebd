#!/usr/bin/env bash
# Builds skav and starts it at the console in local test mode, in a game
# folder made from data/ (kept between runs in game-folder/).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target skav
mkdir -p game-folder
cp -n data/* game-folder/ 2>/dev/null || true
cd game-folder
exec ../build/skav /L "$@"
