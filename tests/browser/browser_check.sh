#!/usr/bin/env bash
# A real browser against a real server: headless Chromium loads tests/browser/page/ and the
# sample site through `orvane --headless` on 127.0.0.1, and the page reports into its DOM
# whether each resource loaded. Browsers refuse a style sheet, a module script, WebAssembly
# or an SVG image with the wrong content type, so this checks the types Orvane sends.
# Usage: tests/browser/browser_check.sh path/to/orvane
set -euo pipefail

binary=${1:?usage: browser_check.sh path/to/orvane}
here=$(cd "$(dirname "$0")" && pwd)
for tool in chromium curl; do
    command -v "$tool" >/dev/null || { echo "browser_check: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill -TERM "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "browser_check: $*" >&2
    echo "--- server output ---" >&2
    cat "$work/server.log" >&2 || true
    exit 1
}

# shellcheck source=SCRIPTDIR/../support/free_port.sh
source "$here/../support/free_port.sh"

cp -R "$here/page" "$work/page"
# add.wasm: a module exporting add(i32, i32) -> i32, written out byte by byte.
printf '\0asm\1\0\0\0%b%b%b%b' \
    '\x01\x07\x01\x60\x02\x7f\x7f\x01\x7f' \
    '\x03\x02\x01\x00' \
    '\x07\x07\x01\x03add\x00\x00' \
    '\x0a\x09\x01\x07\x00\x20\x00\x20\x01\x6a\x0b' >"$work/page/add.wasm"

# shellcheck disable=SC2119  # no preferred ports: any free one will do
port=$(free_port) || fail "no free port found"
settings="$work/settings.dat"
"$binary" --settings "$settings" config port "$port" >/dev/null
"$binary" --settings "$settings" config alias set / "$work/page" >/dev/null
"$binary" --settings "$settings" config alias add /site/ "$here/../../site" >/dev/null

"$binary" --headless --settings "$settings" >"$work/server.log" 2>&1 &
server_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 300); do
    kill -0 "$server_pid" 2>/dev/null || fail "the server ended before it served anything"
    curl -sf --max-time 2 -o /dev/null "$base/index.html" && break
    sleep 0.1
done
curl -sf --max-time 2 -o /dev/null "$base/index.html" || fail "nothing served on port $port"

# Root in CI, hence --no-sandbox. Every host name but 127.0.0.1 fails to resolve, and the
# background services that would reach the internet are off: nothing leaves this machine.
dom=$(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --disable-default-apps --disable-extensions --disable-breakpad --no-default-browser-check \
    --host-resolver-rules='MAP * ~NOTFOUND, EXCLUDE 127.0.0.1' \
    --user-data-dir="$work/profile" --virtual-time-budget=30000 \
    --dump-dom "$base/index.html" 2>"$work/chromium.log") ||
    { cat "$work/chromium.log" >&2; fail "chromium failed"; }

results=$(printf '%s\n' "$dom" | sed -n '/<pre id="results">/,/<\/pre>/p')
printf '%s\n' "$results"
missing=()
for name in css classic-script module-script wasm png svg name-with-spaces utf8-name \
    sample-site; do
    grep -qx "\(<pre id=\"results\">\)\?$name ok" <<<"$results" || missing+=("$name")
done
grep -q "^finished" <<<"$results" || fail "the page did not finish its checks"
[ ${#missing[@]} -eq 0 ] || fail "not loaded: ${missing[*]}"
echo "browser_check: every resource loaded"
