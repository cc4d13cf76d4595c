#!/bin/sh
# The whole system on this machine: the development service with the demo accounts and
# servers, an OpenVPN gateway and an AnyConnect gateway in network namespaces of their
# own, and the client in the client namespace tvs-cli, pointed at the service through a
# deployment file written here. Runs until interrupted (or until the client quits), then
# removes every process, namespace, device and file it made.
#
#   stack-run.sh BUILD_DIR [--anyconnect]
#
# With $DISPLAY set the window opens there. Without, the client runs on a virtual display
# with a tray, and the window is driven like a user (scripts/stack-drive.sh): log in with
# the first demo account, screenshot the server page, connect, screenshot the connected
# page. Screenshots go to $TRAVINE_SCREENSHOT_DIR (default: the current folder).
# --anyconnect points the client's chosen-server record at the AnyConnect gateway before it
# starts; the tray's Connect then uses that gateway (the drive connects that way).
# Needs root: namespaces, tunnel devices and the gateways.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:?usage: stack-run.sh BUILD_DIR [--anyconnect]}/bin" && pwd)
case ${2:-} in
'') connect=button ;;
--anyconnect) connect=tray ;;
*) echo "usage: stack-run.sh BUILD_DIR [--anyconnect]" >&2; exit 2 ;;
esac
shots=$(cd "${TRAVINE_SCREENSHOT_DIR:-.}" && pwd)

CLI_NS=tvs-cli
OPENVPN_ID=tvs                 # gateway namespace tvo-gw-tvs
ANYCONNECT_NS=tvs-anyconnect
OPENVPN_GATEWAY=10.231.0.1     # addresses fixed by the two gateway scripts
ANYCONNECT_GATEWAY=10.241.0.1
SERVICE_PORT=18080             # on the client namespace's own loopback
STATE=/run/travinevpn-stack    # "PID WORK_DIR" of the running stack

say() { printf '%s\n' "$*"; }
die() {
    echo "stack-run.sh: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || die "needs root (network namespaces and tunnel devices): run it with sudo"
[ -c /dev/net/tun ] || die "/dev/net/tun is missing"
for program in travinevpn travine-devservice openvpn vpnc-script; do
    [ -x "$bin/$program" ] || die "$bin/$program is missing: build first"
done

namespace_exists() {
    ip netns list | awk '{print $1}' | grep -qx "$1"
}

# Ends every process in a namespace: TERM, then KILL after 5 s.
end_namespace_processes() {
    pids=$(ip netns pids "$1" 2>/dev/null || true)
    [ -n "$pids" ] || return 0
    kill $pids 2>/dev/null || true
    i=0
    while [ -n "$(ip netns pids "$1" 2>/dev/null || true)" ]; do
        i=$((i + 1))
        if [ "$i" -eq 50 ]; then
            kill -9 $(ip netns pids "$1" 2>/dev/null) 2>/dev/null || true
        fi
        [ "$i" -lt 100 ] || break
        sleep 0.1
    done
}

# Removes whatever a stack with this work folder left; safe to call more than once.
teardown() {
    work_dir=$1
    end_namespace_processes "$CLI_NS"
    wait 2>/dev/null || true
    if [ -d "$work_dir/anyconnect" ]; then
        TVC_GW_NETNS=$ANYCONNECT_NS TVC_JOIN_NETNS=$CLI_NS \
            "$top/scripts/ocserv-gateway.sh" down "$work_dir/anyconnect" || true
    fi
    if [ -d "$work_dir/openvpn" ]; then
        "$top/scripts/openvpn-gateway.sh" stop "$work_dir/openvpn" || true
    fi
    # Whatever the gateway scripts could not find any more (a work folder already gone).
    for ns in "$ANYCONNECT_NS" "tvo-gw-$OPENVPN_ID" "$CLI_NS"; do
        if namespace_exists "$ns"; then
            end_namespace_processes "$ns"
            ip netns del "$ns" || true
        fi
    done
    rm -rf "/etc/netns/$CLI_NS"
    rmdir /etc/netns 2>/dev/null || true
    # vpnc-script's state folder, when an AnyConnect tunnel made it.
    if [ -f "$work_dir/made-vpnc-state" ]; then
        rmdir /var/run/vpnc 2>/dev/null || true
    fi
    rm -rf "$work_dir"
    rm -f "$STATE"
}

# One stack at a time; the leftovers of one that was killed outright are removed first.
if [ -f "$STATE" ]; then
    read -r old_pid old_work <"$STATE" || true
    old_stat=$(ps -o stat= -p "${old_pid:-0}" 2>/dev/null || true)
    if [ -n "$old_stat" ] && [ "${old_stat#Z}" = "$old_stat" ]; then
        die "a stack is running already (process $old_pid); interrupt it first"
    fi
    say "Removing the leftovers of an earlier stack ..."
    case ${old_work:-} in /tmp/tvs-stack.*) teardown "$old_work" ;; *) rm -f "$STATE" ;; esac
fi
for ns in "$CLI_NS" "tvo-gw-$OPENVPN_ID" "$ANYCONNECT_NS"; do
    ! namespace_exists "$ns" || die "namespace $ns exists; remove it with 'ip netns del $ns'"
done

work=$(mktemp -d /tmp/tvs-stack.XXXXXX)
chmod 700 "$work"
echo "$$ $work" >"$STATE"
status=0
drive=
finish() {
    status=$?
    trap - EXIT INT TERM HUP
    set +e
    say "Stopping the stack ..."
    [ -z "$drive" ] || kill "$drive" 2>/dev/null
    teardown "$work"
    say "Stopped; nothing is left behind."
    exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Demo data: accounts for the service and for both gateways, servers pointing at the gateways.
mkdir "$work/demo"
grep -v '^#' "$top/scripts/demo/accounts" | grep . >"$work/demo/accounts.txt"
{
    printf '{"accounts": [\n'
    first=1
    while IFS='|' read -r user password bundle; do
        [ -n "$first" ] || printf ',\n'
        first=
        printf '  {"username": "%s", "password": "%s", "bundleName": "%s"}' "$user" "$password" "$bundle"
    done <"$work/demo/accounts.txt"
    printf '\n]}\n'
} >"$work/demo/accounts.json"
while IFS='|' read -r user password bundle; do
    printf '%s\n%s\n' "$user" "$password"
done <"$work/demo/accounts.txt" >"$work/demo/vpn-accounts"
chmod 600 "$work/demo/accounts.json" "$work/demo/vpn-accounts"
IFS='|' read -r demo_user demo_password demo_bundle <"$work/demo/accounts.txt"

say "Starting the client namespace and the gateways ..."
ip netns add "$CLI_NS"
ip -n "$CLI_NS" link set lo up
# `ip netns exec` mounts this over /etc/resolv.conf: the routing script never touches the host's.
mkdir -p "/etc/netns/$CLI_NS"
printf '# TravineVPN local stack: no name service in this namespace\nnameserver 127.0.0.1\n' \
    >"/etc/netns/$CLI_NS/resolv.conf"
[ -d /var/run/vpnc ] || : >"$work/made-vpnc-state"

TVO_ID=$OPENVPN_ID TVO_JOIN_NETNS=$CLI_NS TVO_ACCOUNTS=$work/demo/vpn-accounts \
    "$top/scripts/openvpn-gateway.sh" start "$work/openvpn"
mkdir "$work/anyconnect"
TVC_GW_NETNS=$ANYCONNECT_NS TVC_JOIN_NETNS=$CLI_NS TVC_ACCOUNTS=$work/demo/vpn-accounts \
    "$top/scripts/ocserv-gateway.sh" up "$work/anyconnect"

openvpn_config=$(base64 -w 0 "$work/openvpn/client-template.conf")
sed -e "s|@OPENVPN_CONFIG@|$openvpn_config|" -e "s|@OPENVPN_GATEWAY@|$OPENVPN_GATEWAY|" \
    -e "s|@ANYCONNECT_GATEWAY@|$ANYCONNECT_GATEWAY|" "$top/scripts/demo/servers.json" >"$work/demo/servers.json"

say "Starting the development service ..."
ip netns exec "$CLI_NS" "$bin/travine-devservice" --port "$SERVICE_PORT" \
    --accounts "$work/demo/accounts.json" --servers "$work/demo/servers.json" \
    >"$work/devservice.log" 2>&1 &
i=0
until grep -q '^listening on' "$work/devservice.log"; do
    i=$((i + 1))
    [ "$i" -lt 100 ] || die "the development service did not start: $(cat "$work/devservice.log")"
    sleep 0.1
done

service="http://127.0.0.1:$SERVICE_PORT"
cat >"$work/travinevpn.ini" <<EOF
; Deployment settings of the local stack (written by scripts/stack-run.sh).
[deployment]
api_base_url=$service/travinevpn_api/public/app-api-v1
portal_url=$service
privacy_url=$service
credential_key=$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 5)
EOF

# The client's own home: settings, runtime and temporary files stay in the work folder.
mkdir -p "$work/home/.config/connectedIPBundil" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
chosen="$work/home/.config/connectedIPBundil/Daskora Limited.conf"
anyconnect_record="[General]\nipID=901\ntype=2\nip=$ANYCONNECT_GATEWAY\nconfig=\n"
[ "$connect" = button ] || printf "$anyconnect_record" >"$chosen"

headless=
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -n "${SUDO_USER:-}" ]; then
    # sudo keeps DISPLAY; the X server's cookie is then in the desktop user's home.
    sudo_home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    [ ! -f "$sudo_home/.Xauthority" ] || XAUTHORITY=$sudo_home/.Xauthority
fi
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    say "Starting a virtual display with a tray ..."
    ip netns exec "$CLI_NS" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    i=0
    until [ -s "$work/display" ]; do
        i=$((i + 1))
        [ "$i" -lt 100 ] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    ip netns exec "$CLI_NS" trayer --edge top --align right --widthtype request \
        >"$work/trayer.log" 2>&1 &
    # The client looks for a tray only as it starts.
    i=0
    until ip netns exec "$CLI_NS" xdotool search --onlyvisible --name '^panel$' >/dev/null 2>&1; do
        i=$((i + 1))
        [ "$i" -lt 100 ] || die "the tray did not start: $(cat "$work/trayer.log")"
        sleep 0.1
    done
fi

say "Starting the client ..."
ip netns exec "$CLI_NS" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp" TRAVINE_DEPLOYMENT="$work/travinevpn.ini" \
    QT_QPA_PLATFORM=xcb DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
    "$bin/travinevpn" >"$work/client.log" 2>&1 &
client=$!

if [ -n "$headless" ]; then
    servers_png=$shots/travinevpn-servers.png
    connected_png=$shots/travinevpn-connected.png
    # In the background, so that a signal is handled at once rather than after the drive; in the
    # client namespace, where the display's socket is private to the stack.
    ip netns exec "$CLI_NS" env STACK_USER="$demo_user" STACK_PASSWORD="$demo_password" \
        STACK_CLIENT_PID="$client" STACK_CONNECT="$connect" TMPDIR="$work/tmp" \
        "$top/scripts/stack-drive.sh" "$servers_png" "$connected_png" &
    drive=$!
    if ! wait "$drive"; then
        say "The client's last output:"
        tail -n 20 "$work/client.log"
        exit 1
    fi
    drive=
    # Screenshots belong to the person who ran sudo.
    [ -z "${SUDO_UID:-}" ] || chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$servers_png" "$connected_png"
fi

cat <<EOF

TravineVPN runs in the namespace $CLI_NS${headless:+ on the virtual display $DISPLAY}.
  Service API      $service (inside $CLI_NS)
  OpenVPN gateway  $OPENVPN_GATEWAY (type 1 servers: every unlocked server of the list)
  AnyConnect       $ANYCONNECT_GATEWAY (type 2: reached through the chosen-server record)
  Client output    $work/client.log

Demo accounts (e-mail, password, plan):
$(sed 's/^\([^|]*\)|\([^|]*\)|\(.*\)$/  \1  \2  (\3)/' "$work/demo/accounts.txt")

What to try:
  - Log in, pick a country in the list or press Connect VPN; the tunnel comes up through
    the OpenVPN gateway. Locked servers answer "Can't Connect, Try Premium".
  - Search for "tok", "stre" or "ger"; open the account page with the menu button.
  - AnyConnect: while logged in and disconnected, point the chosen-server record at the
    AnyConnect gateway, then choose Connect in the tray icon's menu (the Connect button
    uses the server picked in the list, and records it, instead):
      printf '$anyconnect_record' | sudo tee '$chosen' >/dev/null
    Or start with  sudo scripts/run.sh --anyconnect  (the virtual display connects that way).
  - Look around inside the client namespace:  sudo ip netns exec $CLI_NS ip address

Press Ctrl+C to stop everything.
EOF

wait "$client" || status=$?
say "The client ended (exit code $status)."
if [ "$status" -ne 0 ]; then
    say "Its last output:"
    tail -n 20 "$work/client.log"
fi
exit "$status"
