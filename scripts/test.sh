#!/bin/sh
# Installs what is needed, builds, and runs every test (root tests included when run as root).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build="${TRAVINE_BUILD_DIR:-$top/build}"
cd "$build"
ctest --output-on-failure -j1 "$@"
