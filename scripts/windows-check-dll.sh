#!/usr/bin/env bash
# Checks a built Vornix.dll from its PE tables (objdump -p):
#  - the export table names exactly Init, Listen, Stop and GetPortNumber,
#    undecorated;
#  - every imported DLL is a Windows system DLL: nothing of mingw's runtime
#    (libstdc++, libgcc, winpthread) and no other third-party DLL.
# Usage: windows-check-dll.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2

tables=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$tables" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n -E 's/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+//p' | sort | tr '\n' ' ')
imports=$(printf '%s\n' "$tables" | sed -n -E 's/^[[:space:]]*DLL Name: //p' | sort -u)

status=0
if [ "$exports" != "GetPortNumber Init Listen Stop " ]; then
  echo "export table: '$exports', expected 'GetPortNumber Init Listen Stop'" >&2
  status=1
fi
# The system DLLs the library may use: the kernel, Winsock, the C runtime.
allowed='^(KERNEL32|WS2_32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|ADVAPI32|USER32|IPHLPAPI)\.dll$'
while IFS= read -r name; do
  [ -n "$name" ] || continue
  if ! printf '%s\n' "$name" | grep -qiE "$allowed"; then
    echo "imports $name, which is not a Windows system DLL" >&2
    status=1
  fi
done <<< "$imports"
echo "exports: $exports"
echo "imports: $(echo $imports)"
exit $status
