#!/usr/bin/env bash
# Installs what is missing, builds Quillmoor with its tests and runs every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
# The benchmarks are built too, so that they keep compiling.
"$top/scripts/build.sh" -DQUILLMOOR_BUILD_BENCH=ON
build="${QUILLMOOR_BUILD_DIR:-$top/build}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900
