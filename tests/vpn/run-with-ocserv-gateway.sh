#!/bin/sh
# run-with-ocserv-gateway.sh GATEWAY_SCRIPT PROGRAM [ARGS...]
# Runs PROGRAM inside the client namespace of a local ocserv gateway (tvc-cli)
# with its own temporary folder, then removes gateway, namespaces and folder.
# Without root the program runs as it is and skips (or, in CI, fails) its
# gateway tests itself.
set -eu
gateway=$1
shift
if [ "$(id -u)" -ne 0 ] || [ ! -c /dev/net/tun ]; then
    exec "$@"
fi
if ip netns list | grep -qw 'tvc-gw\|tvc-cli'; then
    echo "run-with-ocserv-gateway.sh: namespaces tvc-gw/tvc-cli exist: another run is active, or remove them" >&2
    exit 1
fi
dir=$(mktemp -d /tmp/tvc-gateway.XXXXXX)
trap '"$gateway" down "$dir/gateway"; rm -rf "$dir"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$dir/gateway" "$dir/tmp"
"$gateway" up "$dir/gateway"
status=0
TVC_GATEWAY_SCRIPT=$gateway TVC_GATEWAY_DIR=$dir/gateway TMPDIR=$dir/tmp \
    ip netns exec tvc-cli "$@" || status=$?
exit $status
