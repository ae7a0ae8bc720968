#!/usr/bin/env bash
# The window on a real X server: starts `orvane start` under Xvfb with a settings folder of
# its own, fetches a file over HTTP from 127.0.0.1, stops it with SIGTERM and expects exit
# code 0.
# Usage: tests/ui/xvfb_smoke.sh path/to/orvane
set -euo pipefail

binary=${1:?usage: xvfb_smoke.sh path/to/orvane}
for tool in xvfb-run curl iconv; do
    command -v "$tool" >/dev/null || { echo "xvfb_smoke: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        if [ -s "$work/pid" ]; then kill -KILL "$(cat "$work/pid")" 2>/dev/null || true; fi
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "xvfb_smoke: $*" >&2
    echo "--- program output ---" >&2
    cat "$work/output" >&2 || true
    exit 1
}

# shellcheck source=SCRIPTDIR/../support/free_port.sh
source "$(dirname "$0")/../support/free_port.sh"

# The settings file lives beside the executable, so the program runs from a copy in $work.
cp "$binary" "$work/orvane"
mkdir "$work/www"
page="Orvane under Xvfb $$"
printf '%s\n' "$page" >"$work/www/index.html"
# shellcheck disable=SC2119  # no preferred ports: any free one will do
port=$(free_port) || fail "no free port found"
# settings.dat: UTF-16LE without a byte-order mark, ending in one NUL character.
printf 'port=%d;dir=[\\]%s;\0' "$port" "$work/www" | iconv -f UTF-8 -t UTF-16LE >"$work/settings.dat"

# The shell records its own pid and then becomes the program, so SIGTERM reaches orvane itself
# and xvfb-run's exit status is the program's.
# shellcheck disable=SC2016  # $$ and $1 belong to the inner shell
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    sh -c 'echo $$ >"$1/pid"; exec "$1/orvane" start' sh "$work" >"$work/output" 2>&1 &
xvfb_pid=$!

served=""
for _ in $(seq 300); do
    kill -0 "$xvfb_pid" 2>/dev/null || fail "the program ended before it served anything"
    if served=$(curl -sf --max-time 2 "http://127.0.0.1:$port/index.html"); then
        break
    fi
    sleep 0.1
done
if [ "$served" != "$page" ]; then
    # The window keeps its log to itself; the sockets on the port tell why it could not listen.
    ss -tanH "( sport = :$port )" >&2 2>/dev/null || true
    fail "expected '$page' from port $port, got '$served'"
fi
grep -q "no display" "$work/output" && fail "the program fell back to the console"

kill -TERM "$(cat "$work/pid")"
status=0
wait "$xvfb_pid" || status=$?
xvfb_pid=""
[ "$status" -eq 0 ] || fail "exit code $status after SIGTERM, expected 0"
if curl -sf --max-time 2 "http://127.0.0.1:$port/index.html" >/dev/null; then
    fail "still serving after SIGTERM"
fi
echo "xvfb_smoke: served $page on port $port under Xvfb; SIGTERM ended it with exit code 0"
