#!/bin/sh
# A private OpenVPN test network: a gateway namespace running an OpenVPN server with a
# throw-away certificate authority and a user name/password check, joined by a veth pair
# to a client namespace.
#
#   openvpn-gateway.sh start DIR      build everything; DIR/env names the namespaces
#   openvpn-gateway.sh restart DIR    stop the OpenVPN server and start it again
#   openvpn-gateway.sh stop DIR       end every process, remove namespaces and DIR
#
# Environment for start: TVO_USER, TVO_PASSWORD (accepted credentials), TVO_ID (name suffix),
# TVO_ACCOUNTS (file of user name and password lines, in pairs: accept all of them instead),
# TVO_JOIN_NETNS (an existing client namespace to join; stop leaves it in place).
# Outer link 10.231.0.1 (gateway) - 10.231.0.2 (client); tunnel 10.232.0.0/24, server 10.232.0.1.
# Files in DIR: client-template.conf ("remote remoteIP remotePort", credentials asked over the
# management interface), client-plain.conf (fixed remote, credentials from creds.txt).
set -eu

command=${1:?usage: openvpn-gateway.sh start|restart|stop DIR}
dir=${2:?usage: openvpn-gateway.sh start|restart|stop DIR}

wait_for_log() { # FILE: until the OpenVPN log reports readiness (10 s at most)
    i=0
    until grep -qs "Initialization Sequence Completed" "$1"; do
        i=$((i + 1))
        if [ "$i" -gt 100 ]; then
            cat "$1" >&2 || true
            echo "openvpn-gateway.sh: server did not start" >&2
            return 1
        fi
        sleep 0.1
    done
}

start_server() {
    : > "$dir/server.log"
    ip netns exec "$GW_NETNS" openvpn --config "$dir/server.conf" --daemon --writepid "$dir/server.pid" \
        --log "$dir/server.log"
    wait_for_log "$dir/server.log"
}

stop_server() {
    [ -f "$dir/server.pid" ] || return 0
    pid=$(cat "$dir/server.pid")
    kill "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -lt 100 ] || { kill -9 "$pid" 2>/dev/null || true; break; }
        sleep 0.1
    done
    rm -f "$dir/server.pid"
}

make_pki() {
    mkdir -p "$dir/pki"
    (
        cd "$dir/pki"
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -keyout ca.key -out ca.crt -days 30 -subj "/CN=Travine Test CA" \
            -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -keyout server.key -out server.csr -subj "/CN=server" 2>/dev/null
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\nextendedKeyUsage=serverAuth\n' \
            > server.ext
        openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial \
            -out server.crt -days 30 -extfile server.ext 2>/dev/null
        rm -f server.csr server.ext ca.srl
        chmod 600 ca.key server.key
    )
}

write_files() {
    if [ -n "${TVO_ACCOUNTS:-}" ]; then
        cp "$TVO_ACCOUNTS" "$dir/accepted.txt"
    else
        printf '%s\n%s\n' "$TVO_USER" "$TVO_PASSWORD" > "$dir/accepted.txt"
    fi
    head -n 2 "$dir/accepted.txt" > "$dir/creds.txt"
    chmod 600 "$dir/accepted.txt" "$dir/creds.txt"
    cat > "$dir/checkpw.sh" <<'SCRIPT'
#!/bin/sh
# auth-user-pass-verify via-file: line 1 user name, line 2 password; exit 0 accepts.
{ IFS= read -r u; IFS= read -r p; } < "$1"
while IFS= read -r want_u && IFS= read -r want_p; do
    [ "$u" = "$want_u" ] && [ "$p" = "$want_p" ] && exit 0
done < "$(dirname "$0")/accepted.txt"
exit 1
SCRIPT
    chmod 755 "$dir/checkpw.sh"
    cat > "$dir/server.conf" <<CONF
server 10.232.0.0 255.255.255.0
topology subnet
ca   $dir/pki/ca.crt
cert $dir/pki/server.crt
key  $dir/pki/server.key
dh none
verify-client-cert none
username-as-common-name
script-security 2
auth-user-pass-verify $dir/checkpw.sh via-file
tmp-dir $dir
keepalive 10 60
verb 3
proto udp4
local 10.231.0.1
port 1194
dev tun
explicit-exit-notify 1
CONF
    ca=$(cat "$dir/pki/ca.crt")
    cat > "$dir/client-template.conf" <<CONF
client
dev tun
proto udp4
remote remoteIP remotePort
nobind
remote-cert-tls server
auth-user-pass
<ca>
$ca
</ca>
CONF
    cat > "$dir/client-plain.conf" <<CONF
client
dev tun
proto udp4
remote 10.231.0.1 1194
nobind
remote-cert-tls server
auth-user-pass $dir/creds.txt
<ca>
$ca
</ca>
CONF
}

make_network() {
    ip netns add "$GW_NETNS"
    [ -n "$CLI_JOINED" ] || ip netns add "$CLI_NETNS"
    ip link add tvo-veth-gw netns "$GW_NETNS" type veth peer name tvo-veth-cli netns "$CLI_NETNS"
    ip -n "$GW_NETNS" addr add 10.231.0.1/30 dev tvo-veth-gw
    ip -n "$CLI_NETNS" addr add 10.231.0.2/30 dev tvo-veth-cli
    for ns in "$GW_NETNS" "$CLI_NETNS"; do ip -n "$ns" link set lo up; done
    ip -n "$GW_NETNS" link set tvo-veth-gw up
    ip -n "$CLI_NETNS" link set tvo-veth-cli up
}

case "$command" in
start)
    mkdir -p "$dir"
    id=${TVO_ID:-$$}
    GW_NETNS="tvo-gw-$id"
    CLI_NETNS="${TVO_JOIN_NETNS:-tvo-cli-$id}"
    CLI_JOINED="${TVO_JOIN_NETNS:+yes}"
    TVO_USER=${TVO_USER:-alice}
    TVO_PASSWORD=${TVO_PASSWORD:-'pa ss"w\rd'}
    printf 'GW_NETNS=%s\nCLI_NETNS=%s\nCLI_JOINED=%s\n' "$GW_NETNS" "$CLI_NETNS" "$CLI_JOINED" > "$dir/env"
    make_pki
    write_files
    make_network
    start_server
    ;;
restart)
    . "$dir/env"
    stop_server
    start_server
    ;;
stop)
    [ -f "$dir/env" ] || { rm -rf "$dir"; exit 0; }
    . "$dir/env"
    stop_server
    # A joined client namespace belongs to its creator; its veth end goes with the gateway's.
    owned="$GW_NETNS"
    [ -n "${CLI_JOINED:-}" ] || owned="$owned $CLI_NETNS"
    for ns in $owned; do
        pids=$(ip netns pids "$ns" 2>/dev/null || true)
        [ -z "$pids" ] || kill $pids 2>/dev/null || true
    done
    for ns in $owned; do
        i=0
        while [ -n "$(ip netns pids "$ns" 2>/dev/null || true)" ] && [ "$i" -lt 50 ]; do
            i=$((i + 1)); sleep 0.1
        done
        pids=$(ip netns pids "$ns" 2>/dev/null || true)
        [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf "$dir"
    ;;
*)
    echo "usage: openvpn-gateway.sh start|restart|stop DIR" >&2
    exit 2
    ;;
esac
