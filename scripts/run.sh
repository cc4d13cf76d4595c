#!/bin/sh
# Installs what is needed, builds the program and runs it. On a desktop the window opens;
# without a display ($DISPLAY unset) it runs under Xvfb, saves a screenshot of the window
# (travinevpn-window.png in the current folder, or $TRAVINE_SCREENSHOT) and keeps running
# until interrupted.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build="${TRAVINE_BUILD_DIR:-$top/build}"
"$top/scripts/install-deps.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target travinevpn
program="$build/bin/travinevpn"

if [ -n "${DISPLAY:-}" ]; then
    exec "$program" "$@"
fi

screenshot="${TRAVINE_SCREENSHOT:-$PWD/travinevpn-window.png}"
exec "$top/tests/app/with-xvfb.sh" sh -c '
    program=$1 screenshot=$2
    shift 2
    "$program" "$@" &
    pid=$!
    trap "kill $pid 2>/dev/null" EXIT
    trap "exit 130" INT
    trap "exit 143" TERM
    window=
    while [ -z "$window" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            status=0
            wait "$pid" || status=$?
            echo "run.sh: travinevpn ended (exit code $status) before its window appeared" >&2
            exit "$status"
        fi
        sleep 0.2
        window=$(xdotool search --onlyvisible --name "^TravineVPN\$" 2>/dev/null | head -n 1) || true
    done
    import -window "$window" "$screenshot"
    echo "Screenshot of the window: $screenshot"
    echo "TravineVPN keeps running on the virtual display $DISPLAY; press Ctrl+C to stop it."
    wait "$pid"
' run.sh "$program" "$screenshot" "$@"
