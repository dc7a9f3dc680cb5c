#!/bin/bash
# SPDX-License-Identifier: MIT
# kryvon.exe is one file that needs nothing beyond Windows' own libraries: a 64-bit program of the
# Windows subsystem whose imports are all system libraries of Windows 10 and 11.
#   imports_test.sh KRYVON_EXE
set -euo pipefail

exe=$1
dump=$(x86_64-w64-mingw32-objdump -p "$exe")
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

grep -q "file format pei-x86-64" <<<"$dump" || fail "$exe is no 64-bit Windows program"
# 2: the Windows GUI subsystem, so that no console window opens from Explorer.
grep -Eq "^Subsystem[[:space:]]+00000002" <<<"$dump" || fail "$exe is not of the Windows subsystem"

system_libraries="advapi32 cfgmgr32 comdlg32 gdi32 imm32 kernel32 msvcrt ole32 oleaut32 setupapi \
shell32 shlwapi user32 uxtheme version winmm ws2_32"
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sed 's/\.dll$//' | sort -u)
[ -n "$imports" ] || fail "no imports read from $exe"
for library in $imports; do
  grep -qw -- "$library" <<<"$system_libraries" || fail "$exe imports $library.dll, no library of Windows"
done
echo "imports: $(echo $imports)"
exit $failed
