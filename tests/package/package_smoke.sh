#!/usr/bin/env bash
# The Debian package as a person uses it: installs it with apt-get, then as the unprivileged
# user nobody (with a home folder of its own) asks for the version, changes the port, serves
# a page on loopback and finds the manual page; checks the service unit, and purges the
# package again. Needs root; leaves a machine alone where orvane is installed already.
# Usage: tests/package/package_smoke.sh path/to/orvane_<version>_<arch>.deb
set -euo pipefail

deb=$(realpath "${1:?usage: package_smoke.sh path/to/orvane_VERSION_ARCH.deb}")
say() { echo "package_smoke: $*"; }
fail() { echo "package_smoke: FAILED: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
    say "skipped: installing a package needs root"
    exit 0
fi
if dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q "ok installed"; then
    say "skipped: orvane is installed on this machine already, and it is not ours to remove"
    exit 0
fi
for tool in apt-get setpriv curl man appstreamcli; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done

work=$(mktemp -d)
chmod 755 "$work"  # the user below reaches its home folder through it
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then kill -KILL "$server_pid" 2>/dev/null || true; fi
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq orvane >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=SCRIPTDIR/../support/free_port.sh
source "$(dirname "$0")/../support/free_port.sh"

say "installing $deb"
# Minimal images tell dpkg to leave manual pages out; this one is part of what is checked.
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    -o DPkg::Options::=--path-include=/usr/share/man/man1/orvane.1.gz "$deb" >/dev/null
version=$(dpkg-query -W -f='${Version}' orvane)

# What software centres read: valid metainfo naming a desktop entry the package holds.
metainfo=/usr/share/metainfo/io.github.orvane.Orvane.metainfo.xml
[ -f "$metainfo" ] || fail "$metainfo was not installed"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli validate --no-net $metainfo"
desktop=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "/usr/share/applications/$desktop" ] || fail "the metainfo names '$desktop', which is not installed"
say "$metainfo is valid and names /usr/share/applications/$desktop"

# The service's settings: created by the package, port 80, / served from /var/www/html.
[ -f /etc/orvane/settings.dat ] || fail "/etc/orvane/settings.dat was not created"
out=$(orvane --settings /etc/orvane/settings.dat config)
grep -qx "Port: 80" <<<"$out" || fail "the service's port is not 80: $out"
grep -qx "/ -> /var/www/html" <<<"$out" || fail "the service does not serve /var/www/html: $out"

# A normal user with a home folder of its own.
home="$work/home"
mkdir -p "$home/www"
echo "served by the package $$" >"$home/www/index.html"
chown -R nobody:nogroup "$home"
# setpriv and env, unlike runuser, become the program itself, so that a signal reaches orvane
# and its exit status is orvane's own.
as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env
         env HOME="$home" PATH=/usr/bin:/bin)
as_user() { "${as_user[@]}" "$@"; }

out=$(as_user orvane --version)
[ "$out" = "Orvane $version" ] || fail "orvane --version says '$out', the package is $version"
say "orvane --version: $out"

port=$(free_port 18080 $(seq 18081 18180)) || fail "no free port found"
as_user orvane config port "$port" >/dev/null
as_user orvane config alias set / "$home/www" >/dev/null
settings="$home/.config/orvane/settings.dat"
[ -f "$settings" ] || fail "orvane config did not write $settings"
[ "$(stat -c %a "$home/.config/orvane")" = 700 ] || fail "$home/.config/orvane is not mode 0700"
[ "$(stat -c %U "$settings")" = nobody ] || fail "$settings does not belong to nobody"
grep -q "^Settings file: $settings\$" <(as_user orvane config) || fail "orvane config names another file"
[ ! -e /usr/bin/settings.dat ] || fail "a settings file appeared beside the installed program"
say "orvane config port $port wrote $settings"

# Even root never writes beside the installed program.
env -u XDG_CONFIG_HOME HOME="$work/root-home" orvane config >/dev/null
[ ! -e /usr/bin/settings.dat ] || fail "root's orvane config wrote beside the installed program"

"${as_user[@]}" orvane --headless >"$work/stdout" 2>"$work/stderr" &
server_pid=$!
served=""
for _ in $(seq 300); do
    kill -0 "$server_pid" 2>/dev/null || fail "orvane --headless ended: $(cat "$work/stderr")"
    if served=$(curl -sf --max-time 2 "http://127.0.0.1:$port/"); then break; fi
    sleep 0.1
done
[ "$served" = "served by the package $$" ] || fail "GET / on port $port answered '$served'"
grep -q "^  http://127\.0\.0\.1:$port/\$" "$work/stderr" || fail "the start did not name its address"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || fail "orvane --headless ended with $status after SIGTERM"
say "orvane --headless served GET / on 127.0.0.1:$port and ended with 0 on SIGTERM"

page=$(man -w orvane) || fail "man -w orvane finds no page"
say "man -w orvane: $page"

unit=$(dpkg -L orvane | grep '/orvane\.service$') || fail "the package holds no service unit"
if [ "$(ps -p 1 -o comm=)" = systemd ]; then
    systemctl is-enabled orvane >/dev/null 2>&1 && fail "the service was enabled by the install"
    mkdir -p /var/www/html
    systemctl start orvane
    for _ in $(seq 100); do
        curl -s --max-time 2 -o /dev/null http://127.0.0.1:80/ && break
        sleep 0.1
    done
    curl -s --max-time 2 -o /dev/null -w '%{http_code}\n' http://127.0.0.1:80/ | grep -qE '^(200|404)$' ||
        fail "the service does not answer on port 80"
    systemctl stop orvane
    result=$(systemctl show -p Result --value orvane)
    [ "$result" = success ] || fail "the service stopped with result $result"
    say "the service answered on port 80 without root and stopped cleanly"
else
    systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit"
    say "systemd-analyze verify $unit passed (systemd does not run here)"
fi
# The unit's sandbox: an exposure of 1.5 or lower (the threshold counts tenths). What is left
# is the network itself.
exposure=$(systemd-analyze security --offline=true "$unit" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
systemd-analyze security --offline=true --threshold=15 "$unit" >/dev/null 2>&1 ||
    fail "systemd-analyze security rates $unit ${exposure:-?}, above 1.5"
say "systemd-analyze security rates $unit $exposure"

DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq orvane >/dev/null
[ ! -e /usr/bin/orvane ] || fail "/usr/bin/orvane is left after the purge"
[ ! -e /etc/orvane ] || fail "/etc/orvane is left after the purge"
say "purged; nothing is left in /usr/bin or /etc/orvane"
