#!/bin/sh
# Drives the client's window on an X display like a user: logs in, saves a screenshot of
# the server page, connects and saves a screenshot of the connected page.
#
#   stack-drive.sh SERVERS_PNG CONNECTED_PNG
#
# Environment: DISPLAY, STACK_USER and STACK_PASSWORD (the account), STACK_CLIENT_PID (the
# client; the drive gives up when it ends), STACK_TIMEOUT (seconds per step, default 60),
# STACK_CONNECT ("button": Connect VPN, the server chosen in the list; "tray": Connect in the
# tray icon's menu, the server of the chosen-server record).
# Pages are recognised by the colour of a few widgets at their fixed places in the window.
set -eu

servers_png=${1:?usage: stack-drive.sh SERVERS_PNG CONNECTED_PNG}
connected_png=${2:?usage: stack-drive.sh SERVERS_PNG CONNECTED_PNG}
timeout=${STACK_TIMEOUT:-60}
probes=$(mktemp -d "${TMPDIR:-/tmp}/tvs-probe.XXXXXX")
trap 'rm -rf "$probes"' EXIT
probe=$probes/probe.ppm
next=$probes/next.ppm

die() {
    echo "stack-drive.sh: $*" >&2
    exit 1
}

client_alive() {
    [ -z "${STACK_CLIENT_PID:-}" ] || kill -0 "$STACK_CLIENT_PID" 2>/dev/null
}

# The main window is the visible "TravineVPN" window of 850 x 620 pixels (the tray icon
# has a window of the same name).
find_window() {
    for candidate in $(xdotool search --onlyvisible --name '^TravineVPN$' 2>/dev/null); do
        if xdotool getwindowgeometry "$candidate" 2>/dev/null | grep -q 'Geometry: 850x620'; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# Colour of one pixel of the last probe as RRGGBB.
pixel() {
    convert "$probe" -depth 8 -format "%[hex:p{$1,$2}]" info: | cut -c1-6
}

# Window coordinates: left panel at 80,20 and right panel at 460,30 (inside the window).
page_shown() {
    case $1 in
    welcome) [ "$(pixel 272 410)" = A5051D ] ;;                  # Login button of the welcome page
    login) [ "$(pixel 135 500)" = A5051D ] && [ "$(pixel 272 410)" != A5051D ] ;; # Login button of the form
    servers) [ "$(pixel 115 110)" = EDEDED ] && [ "$(pixel 535 505)" = A8053D ] ;; # search box, Connect VPN
    connected) [ "$(pixel 535 505)" = D7EBD9 ] ;;                 # Disconnect VPN
    *) die "unknown page $1" ;;
    esac
}

# Polls until the page shows, at most $timeout seconds.
wait_for_page() {
    deadline=$(($(date +%s) + timeout))
    while :; do
        client_alive || die "the client ended while waiting for the $1 page"
        if import -window "$window" "$probe" 2>/dev/null && page_shown "$1"; then
            return 0
        fi
        if [ "$(date +%s)" -ge "$deadline" ]; then
            failure_png=$(dirname "$connected_png")/travinevpn-failure.png
            convert "$probe" "$failure_png" 2>/dev/null || true
            die "the $1 page did not show within ${timeout} s (the window as it was: $failure_png)"
        fi
        sleep 0.2
    done
}

# Saves the window once two probes in a row are identical (labels filled in, no spinner).
save_settled() {
    deadline=$(($(date +%s) + timeout))
    import -window "$window" "$probe"
    while :; do
        sleep 0.3
        import -window "$window" "$next"
        if cmp -s "$probe" "$next" || [ "$(date +%s)" -ge "$deadline" ]; then
            convert "$next" "$1"
            return 0
        fi
        mv "$next" "$probe"
    done
}

click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# A visible window of the program (main window, tray icon, tray menu) whose height is in $1..$2.
program_window() {
    for candidate in $(xdotool search --onlyvisible --classname '^travinevpn$' 2>/dev/null); do
        height=$(xdotool getwindowgeometry "$candidate" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x//p')
        if [ -n "$height" ] && [ "$height" -ge "$1" ] && [ "$height" -le "$2" ]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# Opens the tray icon's menu and chooses its first entry, Connect.
tray_connect() {
    deadline=$(($(date +%s) + timeout))
    until icon=$(program_window 8 40); do
        [ "$(date +%s)" -lt "$deadline" ] || die "no tray icon within ${timeout} s"
        sleep 0.2
    done
    xdotool mousemove --window "$icon" 8 8 click 3
    until menu=$(program_window 41 400); do
        [ "$(date +%s)" -lt "$deadline" ] || die "the tray menu did not open within ${timeout} s"
        sleep 0.2
    done
    xdotool mousemove --window "$menu" 30 14 click 1
}

type_text() {
    xdotool type --delay 15 -- "$1"
}

: "${STACK_USER:?}" "${STACK_PASSWORD:?}"
deadline=$(($(date +%s) + timeout))
until window=$(find_window); do
    client_alive || die "the client ended before its window appeared"
    [ "$(date +%s)" -lt "$deadline" ] || die "no TravineVPN window within ${timeout} s"
    sleep 0.2
done

wait_for_page welcome
click 317 410                      # Login on the welcome page
wait_for_page login
click 250 360                      # e-mail field
type_text "$STACK_USER"
click 230 430                      # password field
type_text "$STACK_PASSWORD"
click 250 500                      # Login
wait_for_page servers
save_settled "$servers_png"
echo "Server page: $servers_png"

case ${STACK_CONNECT:-button} in
button) click 650 515 ;;           # Connect VPN
tray) tray_connect ;;
*) die "STACK_CONNECT is button or tray" ;;
esac
wait_for_page connected
save_settled "$connected_png"
echo "Connected page: $connected_png"
