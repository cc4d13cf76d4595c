#!/bin/sh
# test-stack.sh BUILD_DIR
# Runs the local stack (scripts/stack-run.sh) twice in a row. Each run must reach the
# connected page through the real window with a tunnel to the expected gateway in the
# client namespace: the first through the OpenVPN gateway (Connect VPN), then ended with
# SIGTERM; the second through the AnyConnect gateway (tray), then ended with SIGINT. After
# each nothing of it may be left: processes, namespaces, devices, files. Needs root and /dev/net/tun;
# skips (77) without them unless TRAVINE_REQUIRE_ROOT_TESTS=1.
set -eu

top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: test-stack.sh BUILD_DIR}" && pwd)

if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/net/tun ]; then
    if [ "${TRAVINE_REQUIRE_ROOT_TESTS:-}" = 1 ]; then
        echo "FAIL: needs root and /dev/net/tun (TRAVINE_REQUIRE_ROOT_TESTS=1)" >&2
        exit 1
    fi
    echo "SKIP: needs root and /dev/net/tun"
    exit 77
fi

NAMESPACES="tvs-cli tvo-gw-tvs tvs-anyconnect"
STATE=/run/travinevpn-stack
tmp=$(mktemp -d /tmp/tvs-test.XXXXXX)
stack=
cleanup() {
    if [ -n "$stack" ] && kill -0 "$stack" 2>/dev/null; then
        kill -TERM "$stack" 2>/dev/null || true
        wait "$stack" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "FAIL: $*" >&2
    if [ -f "$tmp/run.log" ]; then
        echo "--- stack output" >&2
        cat "$tmp/run.log" >&2
    fi
    exit 1
}

namespace_exists() {
    ip netns list | awk '{print $1}' | grep -qx "$1"
}

for ns in $NAMESPACES; do
    ! namespace_exists "$ns" || fail "namespace $ns exists before the test: is a stack running?"
done

# run SIGNAL EXPECTED_STATUS TUNNEL_PREFIX [STACK_OPTION]
run() {
    signal=$1 expected=$2 tunnel=$3 option=${4:-}
    rm -f "$tmp"/*.png "$tmp/run.log"
    # A background command starts with SIGINT ignored; give the stack the default, as in a terminal.
    env -u DISPLAY --default-signal=INT TRAVINE_SCREENSHOT_DIR="$tmp" STACK_TIMEOUT=120 \
        "$top/scripts/stack-run.sh" "$build" $option >"$tmp/run.log" 2>&1 &
    stack=$!

    deadline=$(($(date +%s) + 300))
    until grep -q '^Press Ctrl+C' "$tmp/run.log"; do
        kill -0 "$stack" 2>/dev/null || fail "the stack ended before the connected page was shown"
        [ "$(date +%s)" -lt "$deadline" ] || fail "no connected page within 300 s"
        sleep 0.5
    done

    for page in servers connected; do
        size=$(identify -format '%wx%h' "$tmp/travinevpn-$page.png" 2>/dev/null) ||
            fail "no screenshot of the $page page"
        [ "$size" = 850x620 ] || fail "the $page screenshot is $size, not the window"
    done
    # The connected page must stand for a real tunnel to the chosen gateway.
    ip -n tvs-cli -o -4 address show dev tun0 2>/dev/null | grep -q " inet $tunnel" ||
        fail "no tunnel with an address in $tunnel* in tvs-cli while connected"

    read -r state_pid work <"$STATE" || fail "no state file $STATE"
    [ "$state_pid" = "$stack" ] || fail "state file names process $state_pid, not the stack ($stack)"
    display=$(sed -n 's/.* on the virtual display :\([0-9]*\)\.$/\1/p' "$tmp/run.log")
    [ -n "$display" ] || fail "the stack did not name its virtual display"
    pids=
    for ns in $NAMESPACES; do
        pids="$pids $(ip netns pids "$ns")"
    done
    [ -n "$(echo $pids)" ] || fail "no processes found in the stack's namespaces"

    kill "-$signal" "$stack"
    status=0
    wait "$stack" || status=$?
    stack=
    [ "$status" -eq "$expected" ] || fail "stack ended with $status after SIG$signal, expected $expected"

    for pid in $pids; do
        ! kill -0 "$pid" 2>/dev/null || fail "process $pid ($(cat "/proc/$pid/cmdline" | tr '\0' ' ')) is left"
    done
    for ns in $NAMESPACES; do
        ! namespace_exists "$ns" || fail "namespace $ns is left"
    done
    ! ip -o link show | grep -q 'tvs\|tvo-veth\|tvc-veth' || fail "a network device of the stack is left"
    [ ! -e /etc/netns/tvs-cli ] || fail "/etc/netns/tvs-cli is left"
    [ ! -e "$work" ] || fail "work folder $work is left"
    [ ! -e "$STATE" ] || fail "state file $STATE is left"
    if [ -e "/tmp/.X$display-lock" ]; then
        lock_pid=$(tr -d ' ' <"/tmp/.X$display-lock")
        case " $pids " in *" $lock_pid "*) fail "the display lock /tmp/.X$display-lock is left" ;; esac
    fi
    echo "PASS: stack ${option:+($option) }reached the connected page and SIG$signal left nothing behind"
}

run TERM 143 10.232.0.          # OpenVPN gateway's tunnel network
run INT 130 10.242.0. --anyconnect # AnyConnect gateway's address pool
