#!/bin/sh
# Installs every Debian package the client, its tests and the local stack need.
set -eu
export DEBIAN_FRONTEND=noninteractive
PACKAGES="
build-essential cmake pkg-config git ca-certificates
qtbase5-dev qtbase5-dev-tools
libopenconnect-dev libgnutls28-dev
openvpn ocserv gnutls-bin openconnect vpnc-scripts
iso-codes iso-flags-png-320x240 librsvg2-bin imagemagick fonts-open-sans
libcpp-httplib-dev libbenchmark-dev tzdata
xvfb xauth xfonts-base x11-apps trayer xdotool libx11-dev
iproute2 iputils-ping nftables procps psmisc openssl
"
if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: run as root (it installs Debian packages)" >&2
    exit 1
fi
missing=$(for p in $PACKAGES; do dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"; done)
if [ -n "$missing" ]; then
    apt-get update
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $PACKAGES
fi
