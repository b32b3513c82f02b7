#!/usr/bin/env bash
# Runs a Windows program for CTest: `emulator.sh program.exe args...`.
# Wine's session processes inherit the pipes of the process that started
# them and CTest would wait for those to close, so the program's output goes
# to files first and is copied out when it has ended. Its exit code is passed
# through.
set -u
if [ -z "${SETUPKIT_SESSION:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  echo "emulator.sh: no Wine session; run the tests with 'make test' or" \
       "tests/wine/session.sh ctest ..." >&2
  exit 2
fi
out=$(mktemp "${TMPDIR:-/tmp}/setupkit-out.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/setupkit-err.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT

for attempt in 1 2; do
  # A hung program must end the test rather than hold it until CTest gives up.
  timeout -k 5 "${SETUPKIT_EXE_TIMEOUT:-600}" wine "$@" </dev/null >"$out" 2>"$err"
  rc=$?
  # Wine 8.0 now and then dies of SIGSEGV in its own thread teardown as a
  # short program exits (its output complete, the test passed). A crash of
  # the program itself is an exit code, not a signal; run it once more.
  [ $rc -eq 139 ] && [ $attempt -eq 1 ] || break
  echo "emulator.sh: wine died of SIGSEGV; running $1 again" >&2
done
cat "$out"
cat "$err" >&2
exit $rc
