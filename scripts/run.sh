#!/usr/bin/env bash
# Installs what is missing, builds Quillmoor and starts it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build="${QUILLMOOR_BUILD_DIR:-$top/build}"
exec "$build/src/app/quillmoor" "$@"
