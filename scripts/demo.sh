#!/usr/bin/env bash
# Runs a setup program in the Wine session it is started in (make demo runs
# it through tests/wine/session.sh) and shows what it did: the package, the
# exit code and the files it wrote.
#   demo.sh SETUP.EXE SETUPKIT EXIT-CODE.EXE
set -euo pipefail
exe=$(realpath "$1")
setupkit=$2
exit_code_helper=$3

echo "== $exe"
"$setupkit" inspect "$exe"

echo
echo "== running it under Wine"
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
# The helper reports the full 32-bit exit code; wine's own status keeps 8 bits.
out=$(SETUPKIT_COMMAND_LINE="Z:${exe//\//\\}" timeout 120 wine "$exit_code_helper" </dev/null 2>&1) || {
  echo "demo: the setup program did not end within 120 s (or wine failed): $out" >&2
  exit 1
}
echo "$out"

echo
echo "== files it wrote in the prefix"
changed=$(cd "$WINEPREFIX/drive_c" && find . -type f -newer "$marker" \
  -not -path './windows/*' -not -path './users/*/Temp/*' -not -path './users/*/AppData/Local/Temp/*' | sort)
if [ -n "$changed" ]; then
  echo "$changed" | sed 's|^\./|C:\\|; s|/|\\|g'
else
  echo "(none)"
fi
