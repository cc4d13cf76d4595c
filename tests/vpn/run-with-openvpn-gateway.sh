#!/bin/sh
# Runs a test binary inside the client namespace of a private OpenVPN test network
# (scripts/openvpn-gateway.sh) and removes the network afterwards, also on failure.
#   run-with-openvpn-gateway.sh [--x11] BINARY [ARGS...]
# --x11 also starts Xvfb and a system tray (trayer) inside the namespace.
# Without root or /dev/net/tun the binary runs without TRAVINE_OPENVPN_GATEWAY_DIR and skips
# (or fails, when TRAVINE_REQUIRE_ROOT_TESTS=1).
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
x11=
if [ "${1:-}" = "--x11" ]; then x11=1; shift; fi

if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/net/tun ]; then
    exec "$@"
fi

dir=$(mktemp -d /tmp/tvo-test.XXXXXX)
cleanup() {
    status=$?
    for pid in ${xpids:-}; do kill "$pid" 2>/dev/null || true; done
    "$top/scripts/openvpn-gateway.sh" stop "$dir" || true
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$top/scripts/openvpn-gateway.sh" start "$dir"
. "$dir/env"
export TRAVINE_OPENVPN_GATEWAY_DIR="$dir"

xpids=
if [ -n "$x11" ]; then
    # A display of our own inside the namespace, with a tray so that tray icons can show.
    exec 3>"$dir/display"
    ip netns exec "$CLI_NETNS" Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    xpids=$!
    exec 3>&-
    i=0
    until [ -s "$dir/display" ]; do
        i=$((i + 1)); [ "$i" -lt 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    export DISPLAY=":$(cat "$dir/display")"
    export QT_QPA_PLATFORM=xcb
    ip netns exec "$CLI_NETNS" trayer --edge top --align right --widthtype request >"$dir/trayer.log" 2>&1 &
    xpids="$xpids $!"
fi

ip netns exec "$CLI_NETNS" "$@"
