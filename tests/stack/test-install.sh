#!/bin/sh
# test-install.sh BUILD_DIR
# Installs the build into a temporary prefix and checks what a Linux desktop and the
# program itself look for: the program, its deployment file, the OpenVPN link and the
# routing script side by side, the command link, the desktop entry and the icons; and
# that the program started through the command link reads the deployment file beside
# its real executable.
set -eu

build=$(cd "${1:?usage: test-install.sh BUILD_DIR}" && pwd)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/travine-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"
lib=$prefix/lib/travinevpn

[ -x "$lib/travinevpn" ] && [ ! -L "$lib/travinevpn" ] || fail "no program in lib/travinevpn"
[ -x "$lib/vpnc-script" ] || fail "no executable routing script beside the program"
[ -L "$lib/openvpn" ] && [ -x "$(readlink -f "$lib/openvpn")" ] || fail "the openvpn link does not lead to a program"
grep -q '^api_base_url=' "$lib/travinevpn.ini" || fail "no deployment file beside the program"
[ -L "$prefix/bin/travinevpn" ] || fail "no command link in bin"
[ "$(readlink -f "$prefix/bin/travinevpn")" = "$(readlink -f "$lib/travinevpn")" ] ||
    fail "bin/travinevpn does not lead to the program"
case $(readlink "$prefix/bin/travinevpn") in /*) fail "bin/travinevpn is an absolute link (breaks DESTDIR and moved prefixes)" ;; esac

desktop=$prefix/share/applications/travinevpn.desktop
for line in '[Desktop Entry]' 'Type=Application' 'Name=TravineVPN' 'Exec=travinevpn' 'Icon=travinevpn'; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/travinevpn.png
    [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "no ${size}x$size icon"
done
[ -s "$prefix/share/icons/hicolor/scalable/apps/travinevpn.svg" ] || fail "no scalable icon"

# Started through the link, the program must name the deployment file beside its real executable.
printf '[deployment]\napi_base_url=https://service.example.test/api\n' >"$lib/travinevpn.ini"
runtime=$prefix/runtime
mkdir -m 700 "$runtime"
status=0
output=$(env -u TRAVINE_DEPLOYMENT XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/travinevpn" 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "incomplete deployment file: exit code $status, expected 2 ($output)"
case $output in
*"$lib/travinevpn.ini"*"portal_url is missing"*) ;;
*) fail "the program did not read $lib/travinevpn.ini: $output" ;;
esac
echo "PASS: install layout and deployment file lookup"
