#!/usr/bin/env bash
# Starts the fake firm servers in demo mode and the client against them.
# Usage: demo.sh BUILD_DIR (the environment of setup.sh already loaded).
set -euo pipefail
B=$1
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
STATE=$(mktemp -d /tmp/vara-demo.XXXXXX)
python3 "$ROOT/fakeserver/fakeserver.py" --state-dir "$STATE" --demo >"$STATE/server.log" 2>&1 &
SERVER=$!
cleanup() { kill "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true; rm -rf "$STATE"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -f "$STATE/domain.ini" ] && break; sleep 0.1; done
[ -f "$STATE/domain.ini" ] || { echo "demo: the fake servers did not start:"; cat "$STATE/server.log"; exit 1; }
mkdir -p "$B/bin/Config"
cp "$STATE/domain.ini" "$B/bin/Config/domain.ini"
echo "demo: fake firm servers running in demo mode (pid $SERVER), ports in $STATE/ports.json"
grep -A20 -i 'demo account' "$ROOT/fakeserver/README.md" 2>/dev/null | head -n 8 || true
if [ ! -f "$B/bin/VARA.exe" ]; then
    echo "demo: VARA.exe is not built yet; the servers keep running until Ctrl+C"
    wait "$SERVER"
    exit 0
fi
run_client() { wine "$B/bin/VARA.exe" "$@"; }
if [ -n "${DISPLAY:-}" ]; then
    echo "demo: starting VARA.exe on display $DISPLAY"
    wineserver -p
    if [ -f "$VARA_COM_SERVERS" ]; then
        while read -r dll; do
            [ -n "$dll" ] && wine regsvr32 /s "Z:${dll//\//\\}" </dev/null >/dev/null 2>&1
        done < "$VARA_COM_SERVERS"
    fi
    run_client "$@"
else
    echo "demo: no display; starting VARA.exe under Xvfb (screenshots: $B/demo-*.png)"
    xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash -c '
        wineserver -p
        wine cmd /c exit </dev/null >/dev/null 2>&1
        if [ -f "$VARA_COM_SERVERS" ]; then
            while read -r dll; do
                [ -n "$dll" ] && wine regsvr32 /s "Z:${dll//\//\\}" </dev/null >/dev/null 2>&1
            done < "$VARA_COM_SERVERS"
        fi
        wine "$0" "${@}" & pid=$!
        n=0
        while kill -0 $pid 2>/dev/null; do
            sleep 5; n=$((n+1))
            import -display "$DISPLAY" -window root "'"$B"'/demo-latest.png" 2>/dev/null || true
        done
        wineserver -k 2>/dev/null || true' "$B/bin/VARA.exe" "$@"
fi
