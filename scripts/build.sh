#!/bin/sh
# Configures (once) and builds everything into ./build, reusing an existing build.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TRAVINE_BUILD_DIR:-$top/build}"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
