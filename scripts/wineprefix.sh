#!/usr/bin/env bash
# Makes the Wine prefix the tests and the demo run in, of the arch WINEARCH
# names (win32, or win64 for the test twin); `wine` is the one of scripts/wine-bin.
# Usage: wineprefix.sh PREFIX CACHE
set -euo pipefail
PREFIX=$1
CACHE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="$PREFIX" WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export LC_ALL=zh_CN.UTF-8
rm -rf "$PREFIX"
log="$PREFIX.log"
rc=0
wine wineboot -i >"$log" 2>&1 || rc=$?
wineserver -w 2>>"$log" || true
if [ $rc -ne 0 ] || [ ! -f "$PREFIX/system.reg" ]; then
    cause=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)
    if grep -q 'Exec format error' "$log"; then
        todo="this machine cannot run 32-bit code: run again with VARA_TEST_ARCH=x86_64"
    else
        todo="see $log, then run again"
    fi
    echo "setup: Wine could not make the $WINEARCH prefix $PREFIX (wineboot exit $rc: ${cause:-no output}); $todo" >&2
    rm -rf "$PREFIX"
    exit 1
fi

# Opening a URL runs this stub, which only records it (tests read the log).
stub="$PREFIX/browser-stub"
cat > "$stub" <<'STUB'
#!/bin/sh
echo "$1" >> "${VARA_BROWSER_LOG:-/dev/null}"
STUB
chmod +x "$stub"

reg=$(mktemp --suffix=.reg)
python3 - "$reg" "$stub" <<'PY'
import sys
path, stub = sys.argv[1], sys.argv[2]
font = "WenQuanYi Micro Hei"
subs = ["微软雅黑", "Microsoft YaHei", "宋体", "SimSun", "新宋体", "NSimSun", "MS Shell Dlg"]
lines = ["Windows Registry Editor Version 5.00", "",
         r"[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes]"]
lines += ['"%s"="%s"' % (s, font) for s in subs]
lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\X11 Driver]", '"Managed"="N"', '"Decorated"="Y"',
          "", r"[HKEY_CURRENT_USER\Software\Wine\WineBrowser]", '"Browsers"="%s"' % stub,
          '"Mailers"="%s"' % stub, ""]
open(path, "w", encoding="utf-16").write("\r\n".join(lines))
PY
wine regedit /S "$reg" >>"$log" 2>&1 || { echo "setup: Wine could not import the prefix settings (see $log)" >&2; exit 1; }
wineserver -w
rm -f "$reg" "$log"
