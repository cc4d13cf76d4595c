#!/bin/sh
# Start-up time (process start to first painted frame) and resident memory at that frame,
# travinevpn against a minimal Qt Widgets window from the same build, both under Xvfb,
# in alternating runs; prints the median of each and their ratio.
# Usage: bench/startup.sh [build folder] [runs per program, default 10]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-10}

if [ -z "${TRAVINE_BENCH_UNDER_XVFB:-}" ]; then
    cmake --build "$build" --target travinevpn travine_minimal_window >/dev/null
    TRAVINE_BENCH_UNDER_XVFB=1 exec "$top/tests/app/with-xvfb.sh" "$0" "$build" "$runs"
fi

results=$(mktemp -d "${TMPDIR:-/tmp}/travine-bench.XXXXXX")
trap 'rm -rf "$results"' EXIT

# measure <program> <results file>: appends "<ms to first frame> <VmRSS kB>".
measure() {
    work=$(mktemp -d "$results/run.XXXXXX")
    mkdir -m 700 "$work/runtime"
    start=$(date +%s%3N)
    HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TRAVINE_REPORT_FIRST_FRAME=1 \
        "$1" >"$work/out" 2>/dev/null &
    pid=$!
    tries=0
    until grep -qs "^first-frame " "$work/out"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 3000 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "startup.sh: $1 showed no frame" >&2
            kill "$pid" 2>/dev/null || true
            exit 1
        fi
        sleep 0.01
    done
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    frame=$(awk '/^first-frame / { print $2 }' "$work/out")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$((frame - start)) $rss" >>"$2"
}

median() { # median of column $1 of file $2
    sort -n -k "$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

client="$build/bin/travinevpn"
baseline="$build/bin/travine_minimal_window"
# One unmeasured run each warms the file cache, then the two alternate.
measure "$client" "$results/warmup"
measure "$baseline" "$results/warmup"
i=0
while [ "$i" -lt "$runs" ]; do
    measure "$client" "$results/client"
    measure "$baseline" "$results/baseline"
    i=$((i + 1))
done

client_ms=$(median 1 "$results/client")
client_kb=$(median 2 "$results/client")
baseline_ms=$(median 1 "$results/baseline")
baseline_kb=$(median 2 "$results/baseline")
echo "runs per program: $runs (alternating, warm file cache, Xvfb $DISPLAY)"
printf '%-16s start-up to first frame %6s ms   resident memory %8s kB\n' travinevpn "$client_ms" "$client_kb"
printf '%-16s start-up to first frame %6s ms   resident memory %8s kB\n' "minimal window" "$baseline_ms" "$baseline_kb"
awk -v a="$client_ms" -v b="$baseline_ms" -v c="$client_kb" -v d="$baseline_kb" \
    'BEGIN { printf "ratio travinevpn / minimal window: time %.2f, memory %.2f\n", a / b, c / d }'
