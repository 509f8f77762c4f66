#!/usr/bin/env bash
# Adds deb-src entries made from the machine's own apt sources (same URIs and
# suites), so `apt-get source` works without naming any host here.
set -euo pipefail
if [ -n "$(apt-cache showsrc curl 2>/dev/null | head -n 1)" ]; then exit 0; fi
python3 - <<'PY'
import glob, re
out = []
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    if path.endswith('/vara-deb-src.sources'):
        continue
    for stanza in re.split(r'\n\s*\n', open(path).read()):
        fields = [l for l in stanza.splitlines() if l.strip() and not l.lstrip().startswith('#')]
        types = [l for l in fields if l.lower().startswith('types:')]
        if not types or 'deb' not in types[0].split(':', 1)[1].split():
            continue
        if any(l.lower().startswith('enabled:') and 'no' in l.lower() for l in fields):
            continue
        keep = [('Types: deb-src' if l.lower().startswith('types:') else l)
                for l in fields if not l.lower().startswith('architectures:')]
        out.append('\n'.join(keep))
open('/etc/apt/sources.list.d/vara-deb-src.sources', 'w').write('\n\n'.join(out) + '\n')
lines = []
try:
    for l in open('/etc/apt/sources.list'):
        m = re.match(r'\s*deb(\s.*)', l)
        if m:
            lines.append('deb-src' + re.sub(r'\[[^]]*arch=[^]]*\]', '', m.group(1)).rstrip())
except FileNotFoundError:
    pass
if lines:
    open('/etc/apt/sources.list.d/vara-deb-src.list', 'w').write('\n'.join(lines) + '\n')
PY
apt-get update -q >/dev/null
