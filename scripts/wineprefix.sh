#!/usr/bin/env bash
# Makes the 32-bit Wine prefix the tests and the demo run in.
# Usage: wineprefix.sh PREFIX CACHE
set -euo pipefail
PREFIX=$1
CACHE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="$PREFIX" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export LC_ALL=zh_CN.UTF-8
rm -rf "$PREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w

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
wine regedit /S "$reg" >/dev/null 2>&1
wineserver -w
rm -f "$reg"
