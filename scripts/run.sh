#!/bin/sh
# The main command: installs what is needed, builds (reusing an existing build) and runs the
# whole system on this machine: the development service, an OpenVPN and an AnyConnect gateway
# and the client, each in network namespaces (scripts/stack-run.sh). On a desktop the window
# opens there; without a display ($DISPLAY unset) the client runs on a virtual display, logs
# in with a demo account, connects and saves screenshots of the server page and the connected
# page. Ctrl+C stops everything. Run as root: sudo scripts/run.sh [--anyconnect]
# (--anyconnect: connect through the AnyConnect gateway instead, from the tray).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TRAVINE_BUILD_DIR:-$top/build}"
if [ "$(id -u)" -ne 0 ]; then
    echo "run.sh: run as root (sudo scripts/run.sh): the stack makes network namespaces and tunnels" >&2
    exit 1
fi
"$top/scripts/install-deps.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target travinevpn travine-devservice
exec "$top/scripts/stack-run.sh" "$build" "$@"
