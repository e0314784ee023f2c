#!/usr/bin/env bash
# Installs what is needed, builds Talmo and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALMO_TESTS=OFF -DTALMO_BENCH=OFF
cmake --build build/release --target talmo talmo-tool
./build/release/app/talmo "$@"
