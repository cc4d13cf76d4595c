#!/bin/sh
# Local AnyConnect gateway for tests and benchmarks: ocserv in the network
# namespace tvc-gw, joined by a veth pair to the client namespace tvc-cli
# (10.241.0.1 <-> 10.241.0.2; tunnel pool 10.242.0.0/24, gateway end 10.242.0.1).
#
#   ocserv-gateway.sh up DIR      namespaces, certificates, password file, ocserv on port 443
#   ocserv-gateway.sh rekey DIR   restart ocserv with a newly generated server key
#   ocserv-gateway.sh down DIR    stop ocserv, remove the namespaces and DIR
#
# The account is TVC_USER / TVC_PASSWORD (default testuser / testpass). DIR/pin.txt
# holds the server's key pin for `openconnect --servercert`. Names do not resolve in
# tvc-cli (see make_namespaces). Needs root.
#
# Give up and down the same environment: TVC_GW_NETNS renames the gateway namespace;
# TVC_JOIN_NETNS names an existing client namespace to join instead of tvc-cli (down
# leaves it and its resolv.conf in place); TVC_ACCOUNTS names a file of user name and
# password lines, in pairs, all of them accepted instead of TVC_USER.
set -eu

GW_NS=${TVC_GW_NETNS:-tvc-gw}
CLI_NS=${TVC_JOIN_NETNS:-tvc-cli}
GW_ADDR=10.241.0.1
CLI_ADDR=10.241.0.2
POOL=10.242.0.0/24
PORT=443
USER_NAME=${TVC_USER:-testuser}
USER_PASSWORD=${TVC_PASSWORD:-testpass}

die() {
    echo "ocserv-gateway.sh: $*" >&2
    exit 1
}

make_authority() {
    cat >"$DIR/ca.tmpl" <<'EOF'
cn = "Travine Test CA"
organization = "Travine Test"
serial = 1
expiration_days = 365
ca
signing_key
cert_signing_key
crl_signing_key
EOF
    certtool --generate-privkey --key-type ecdsa --curve secp256r1 --outfile "$DIR/ca-key.pem" 2>/dev/null
    certtool --generate-self-signed --load-privkey "$DIR/ca-key.pem" --template "$DIR/ca.tmpl" \
        --outfile "$DIR/ca-cert.pem" 2>/dev/null
}

# A new server key each time, signed by the same authority.
make_server_certificate() {
    cat >"$DIR/server.tmpl" <<EOF
cn = "gateway.tvc.test"
dns_name = "gateway.tvc.test"
ip_address = "$GW_ADDR"
organization = "Travine Test"
expiration_days = 365
signing_key
encryption_key
tls_www_server
EOF
    certtool --generate-privkey --key-type ecdsa --curve secp256r1 --outfile "$DIR/server-key.pem" 2>/dev/null
    certtool --generate-certificate --load-privkey "$DIR/server-key.pem" \
        --load-ca-certificate "$DIR/ca-cert.pem" --load-ca-privkey "$DIR/ca-key.pem" \
        --template "$DIR/server.tmpl" --outfile "$DIR/server-cert.pem" 2>/dev/null
    certtool -i --infile "$DIR/server-cert.pem" | grep -o 'pin-sha256:[^ ]*' | head -n 1 >"$DIR/pin.txt"
}

write_configuration() {
    if [ -n "${TVC_ACCOUNTS:-}" ]; then
        while IFS= read -r name && IFS= read -r secret; do
            printf '%s\n%s\n' "$secret" "$secret" | ocpasswd -c "$DIR/passwd" "$name"
        done <"$TVC_ACCOUNTS"
    else
        printf '%s\n%s\n' "$USER_PASSWORD" "$USER_PASSWORD" | ocpasswd -c "$DIR/passwd" "$USER_NAME"
    fi
    # `route` keeps vpnc-script from installing a default route through the tunnel.
    cat >"$DIR/ocserv.conf" <<EOF
auth = "plain[passwd=$DIR/passwd]"
listen-host = $GW_ADDR
tcp-port = $PORT
udp-port = $PORT
socket-file = $DIR/ocserv.sock
pid-file = $DIR/ocserv.pid
server-cert = $DIR/server-cert.pem
server-key = $DIR/server-key.pem
device = vpns
ipv4-network = $POOL
route = $POOL
banner = "Welcome to the Travine test gateway"
isolate-workers = false
max-clients = 16
max-same-clients = 0
max-ban-score = 0
rate-limit-ms = 0
predictable-ips = true
keepalive = 300
dpd = 60
cookie-timeout = 300
EOF
}

make_namespaces() {
    checked=$GW_NS
    [ -n "${TVC_JOIN_NETNS:-}" ] || checked="$checked $CLI_NS"
    for ns in $checked; do
        ! ip netns list | grep -qw "$ns" || die "namespace $ns exists: another run is active, or remove it with 'ip netns del $ns'"
    done
    ip netns add "$GW_NS"
    [ -n "${TVC_JOIN_NETNS:-}" ] || ip netns add "$CLI_NS"
    ip link add tvc-veth-gw netns "$GW_NS" type veth peer name tvc-veth-cli netns "$CLI_NS"
    ip -n "$GW_NS" addr add "$GW_ADDR/24" dev tvc-veth-gw
    ip -n "$CLI_NS" addr add "$CLI_ADDR/24" dev tvc-veth-cli
    ip -n "$GW_NS" link set lo up
    ip -n "$GW_NS" link set tvc-veth-gw up
    ip -n "$CLI_NS" link set lo up
    ip -n "$CLI_NS" link set tvc-veth-cli up
    [ -z "${TVC_JOIN_NETNS:-}" ] || return 0
    # `ip netns exec` mounts this over /etc/resolv.conf, so vpnc-script never touches the host's.
    # Its name server does not exist: a name lookup in the client namespace takes about
    # a second and then fails, which lets tests hold a worker in a lookup.
    mkdir -p "/etc/netns/$CLI_NS"
    printf 'nameserver 10.241.0.99\noptions timeout:1 attempts:1\n' >"/etc/netns/$CLI_NS/resolv.conf"
}

start_gateway() {
    ip netns exec "$GW_NS" ocserv -f -d 3 -c "$DIR/ocserv.conf" </dev/null >"$DIR/ocserv.log" 2>&1 &
    echo $! >"$DIR/ocserv.main.pid"
    i=0
    until ip netns exec "$GW_NS" ss -Hlnt "sport = :$PORT" | grep -q LISTEN &&
        grep -q 'sec-mod initialized' "$DIR/ocserv.log"; do
        i=$((i + 1))
        [ "$i" -lt 1000 ] || die "ocserv did not start: $(tail -n 5 "$DIR/ocserv.log")"
        kill -0 "$(cat "$DIR/ocserv.main.pid")" 2>/dev/null || die "ocserv ended: $(tail -n 5 "$DIR/ocserv.log")"
        sleep 0.01
    done
}

# ocserv needs up to a second to exit; a restart must wait until its port is free.
stop_gateway() {
    [ -f "$DIR/ocserv.main.pid" ] || return 0
    pid=$(cat "$DIR/ocserv.main.pid")
    rm -f "$DIR/ocserv.main.pid"
    kill -TERM "$pid" 2>/dev/null || return 0
    i=0
    while state=$(ps -o stat= -p "$pid" 2>/dev/null) && [ "${state#Z}" = "$state" ]; do
        i=$((i + 1))
        if [ "$i" -eq 300 ]; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
        [ "$i" -lt 600 ] || break
        sleep 0.01
    done
    i=0
    while ip netns exec "$GW_NS" ss -Hlnt "sport = :$PORT" 2>/dev/null | grep -q LISTEN; do
        i=$((i + 1))
        [ "$i" -lt 500 ] || break
        sleep 0.01
    done
}

[ $# -eq 2 ] || die "usage: ocserv-gateway.sh up|rekey|down DIR"
[ "$(id -u)" -eq 0 ] || die "needs root"
command=$1
DIR=$(cd "$2" 2>/dev/null && pwd) || die "no such folder: $2"

case "$command" in
up)
    make_namespaces
    make_authority
    make_server_certificate
    write_configuration
    start_gateway
    ;;
rekey)
    stop_gateway
    make_server_certificate
    start_gateway
    ;;
down)
    set +e
    stop_gateway
    ip netns del "$GW_NS" 2>/dev/null
    if [ -z "${TVC_JOIN_NETNS:-}" ]; then
        ip netns del "$CLI_NS" 2>/dev/null
        rm -rf "/etc/netns/$CLI_NS"
        rmdir /etc/netns 2>/dev/null
    fi
    rm -rf "$DIR"
    exit 0
    ;;
*)
    die "unknown command: $command"
    ;;
esac
