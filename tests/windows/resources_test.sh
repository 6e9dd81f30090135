#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each Windows program carries an application manifest that Wine's loader parses as the
# program's own (with the common controls of version 6 as its dependency), asking for long
# paths and UTF-8 as the ANSI code page, and a version record of the release that
# debian/changelog names.
#   resources_test.sh CHANGELOG PROGRAM.exe...
set -uo pipefail
changelog=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=test_lib.sh
source "$here/test_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
release=$(sed -n '1s/^lunt (\([0-9.]*\)).*/\1/p' "$changelog")

manifest_settings() {  # the manifest's dependency and settings, as XML defines them
  local exe=$1
  wrestool --raw -x -t 24 -n 1 "$exe" >"$work/manifest.xml" || return 1
  python3 - "$work/manifest.xml" "$(basename "$exe" .exe)" "$release" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
asm, asm3 = '{urn:schemas-microsoft-com:asm.v1}', '{urn:schemas-microsoft-com:asm.v3}'
identity = root.find(asm + 'assemblyIdentity')
wanted = {'name': 'LUNT.' + sys.argv[2], 'version': sys.argv[3] + '.0'}
problems = ['identity %s=%r' % (k, identity.get(k)) for k, v in wanted.items() if identity.get(k) != v]
dependencies = [(d.get('name'), d.get('version'))
                for d in root.iter(asm + 'assemblyIdentity') if d is not identity]
if ('Microsoft.Windows.Common-Controls', '6.0.0.0') not in dependencies:
    problems.append('no common controls 6: %r' % dependencies)
settings = {e.tag.split('}')[1]: (e.tag.split('}')[0][1:], e.text)
            for e in root.iter() if e.tag.startswith('{http://schemas.microsoft.com/SMI/')}
for name, namespace, value in [
        ('longPathAware', 'http://schemas.microsoft.com/SMI/2016/WindowsSettings', 'true'),
        ('dpiAware', 'http://schemas.microsoft.com/SMI/2005/WindowsSettings', 'true/pm'),
        ('dpiAwareness', 'http://schemas.microsoft.com/SMI/2016/WindowsSettings',
         'PerMonitorV2, PerMonitor'),
        ('activeCodePage', 'http://schemas.microsoft.com/SMI/2019/WindowsSettings', 'UTF-8')]:
    if settings.get(name) != (namespace, value):
        problems.append('%s: %r' % (name, settings.get(name)))
level = root.find('%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel'
                  % (asm3, asm3, asm3, asm3))
if level is None or level.get('level') != 'asInvoker':
    problems.append('execution level')
sys.exit('; '.join(problems) if problems else 0)
PY
}

# Wine's loader reads the manifest from the program's resource 1 and adds its dependency.
manifest_loaded() {
  local exe=$1 name
  name=$(basename "$exe" .exe)
  LUNT_WINEDEBUG=+actctx,err+all "$here/wine.sh" "$exe" --version >/dev/null 2>"$work/trace" || return 1
  ! grep -q 'err:actctx' "$work/trace" &&
    grep -A3 "get_manifest_in_module looking for res #0001 in module .*$name.exe" "$work/trace" |
    grep -q "name=L\"LUNT.$name\" version=$release.0" &&
    grep -A4 "name=L\"LUNT.$name\"" "$work/trace" |
    grep -q 'adding name=L"Microsoft.Windows.Common-Controls" version=6.0.0.0' || {
    grep 'actctx' "$work/trace" | grep -i "$name\|err" | head -5 >&2
    return 1
  }
}

version_record() {  # FileVersion and ProductVersion, in the record's UTF-16
  local exe=$1
  wrestool --raw -x -t 16 -n 1 "$exe" >"$work/version.bin" || return 1
  python3 - "$work/version.bin" "$release" "$(basename "$exe")" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read().decode('utf-16-le', 'replace')
for key in ('FileVersion', 'ProductVersion'):
    at = text.find(key)
    value = text[at + len(key):].lstrip('\0').split('\0')[0] if at >= 0 else None
    if value != sys.argv[2]:
        sys.exit('%s: %r' % (key, value))
if 'OriginalFilename' not in text or sys.argv[3] not in text:
    sys.exit('no OriginalFilename %s' % sys.argv[3])
PY
}

[[ -n $release ]] || { echo "no release in $changelog" >&2; exit 1; }
for exe in "$@"; do
  check "$(basename "$exe"): the manifest asks for comctl32 6, long paths, UTF-8, per-monitor DPI" manifest_settings "$exe"
  check "$(basename "$exe"): Wine loads the manifest as the program's own" manifest_loaded "$exe"
  check "$(basename "$exe"): the version record is release $release" version_record "$exe"
done
checks_done
