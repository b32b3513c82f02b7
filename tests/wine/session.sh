#!/usr/bin/env bash
# Runs a command inside a Wine test session: `session.sh COMMAND [ARGS...]`.
#
# The session is one throwaway prefix under the build tree (copied from a
# prepared one, so every run starts from the same clean state), an Xvfb
# display, a wineserver kept alive for the whole run and the desktop process
# started once. The command sees WINEPREFIX, HOME, DISPLAY, WINEDEBUG,
# WINEDLLOVERRIDES and SETUPKIT_SESSION. Everything is stopped when the
# command ends; its exit code is the script's.
#
#   SETUPKIT_BUILD_DIR    where the prefixes live (default: <repo>/build)
#   SETUPKIT_KEEP_PREFIX  1 keeps the run's prefix for a look afterwards
#
# Run as root, the session also has a small drive for the disk-space tests:
# a tmpfs of 2100 KB behind a drive letter, which the command finds in
#   SETUPKIT_SMALL_DRIVE  e.g. "S:"; unset when no drive could be mounted
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${SETUPKIT_BUILD_DIR:-$root/build}
# Per user: wine refuses a prefix that is not owned by the one running it.
wine_dir="$build/wine-$(id -u)"
pristine="$wine_dir/prefix"
stamp="$pristine/.setupkit-prepared"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win32
# Tests expect the default (US English) user language unless they ask for
# another one with LC_ALL on the program they start.
export LC_ALL=C.UTF-8

log() { echo "session: $*" >&2; }

for tool in wine wineserver wineboot Xvfb flock timeout; do
  if ! command -v "$tool" >/dev/null; then
    log "$tool is missing: run scripts/setup.sh (as root)"
    exit 1
  fi
done

# Wine's own HOME and XDG folders, so that it links nothing into the real
# home and its menu builder writes nothing there.
use_home() {
  export HOME=$1
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$HOME"
}

prefix_is_ready() {
  [ -O "$pristine" ] && [ -f "$pristine/system.reg" ] && [ -f "$stamp" ] &&
    [ "$(cat "$stamp")" = "$(wine --version)" ]
}

# Builds the prepared prefix. Runs under the lock (see below).
prepare() {
  prefix_is_ready && return 0
  log "preparing a Wine prefix in $pristine"
  local tmp="$pristine.tmp"
  rm -rf "$tmp" "$pristine"
  mkdir -p "$tmp"
  use_home "$wine_dir/home"
  export WINEPREFIX=$tmp
  timeout 300 wineboot -i </dev/null >/dev/null 2>&1
  # Wine links Desktop, Documents and the like to the HOME it ran with. Real
  # folders keep the prefix self-contained, so that each run's copy has its
  # own.
  local link
  find "$tmp/drive_c" -type l -print0 | while IFS= read -r -d '' link; do
    rm "$link" && mkdir "$link"
  done
  # Debian's wine looks for its fonts elsewhere; without them Tahoma and
  # Marlett (the caption buttons) are missing.
  mkdir -p "$tmp/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/* "$tmp/drive_c/windows/Fonts/"
  # Without a window manager a managed window makes every GUI process wait
  # at exit and draws no caption.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
  timeout 60 wineserver -w
  wine --version >"$tmp/.setupkit-prepared"
  mv "$tmp" "$pristine"
}

# --copy-to DIR: prepare when needed, then copy the prepared prefix to DIR.
if [ "${1:-}" = "--copy-to" ]; then
  prepare
  cp -a "$pristine" "$2"
  exit 0
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

mkdir -p "$wine_dir"
# Prefixes of runs that were killed before they could clean up (about 600 MB
# each). A kept prefix has no pid file and stays.
for old in "$wine_dir"/run.*; do
  [ -f "$old/pid" ] || continue
  kill -0 "$(cat "$old/pid")" 2>/dev/null && continue
  # Its small drive may still be mounted: never delete through it.
  if mountpoint -q "$old/small-drive" 2>/dev/null; then
    umount "$old/small-drive" 2>/dev/null || umount -l "$old/small-drive" 2>/dev/null || true
  fi
  rm -rf --one-file-system "$old" || log "cannot remove $old"
done
run=$(mktemp -d "$wine_dir/run.XXXXXX")
echo $$ >"$run/pid"
xvfb_pid=
server_up=
small_drive=

stop() {
  local rc=$?
  trap - EXIT INT TERM
  if [ -n "$server_up" ]; then
    wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  # After the server: no Windows program holds a file on it any more.
  if [ -n "$small_drive" ]; then
    umount "$small_drive" 2>/dev/null || umount -l "$small_drive" 2>/dev/null ||
      log "cannot unmount $small_drive"
  fi
  if [ "${SETUPKIT_KEEP_PREFIX:-}" = 1 ]; then
    rm -f "$run/pid"
    log "kept $run"
  else
    rm -rf --one-file-system "$run"
  fi
  exit "$rc"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The display first: a session started without one leaves later GUI
# programs without a driver.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
  3>"$run/display" </dev/null >/dev/null 2>"$run/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -q '^[0-9]' "$run/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || { log "Xvfb failed: $(cat "$run/xvfb.log")"; exit 1; }
  sleep 0.1
done
grep -q '^[0-9]' "$run/display" || { log "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$run/display")"

# The prepared prefix, made once and shared by later runs; copying it under
# the lock too keeps a concurrent run from remaking it meanwhile. flock -o:
# the daemons that wineboot starts must not inherit the lock.
flock -o "$wine_dir/prefix.lock" "$0" --copy-to "$run/prefix"
export WINEPREFIX=$run/prefix
use_home "$run/home"
export SETUPKIT_SESSION=$run

# The small drive: 2100 KB, not a whole number of megabytes, so that the
# rounding of the space figures shows. Linked before the server starts, so
# every program of the session sees the letter.
mount_small_drive() {
  [ "$(id -u)" = 0 ] && command -v mount >/dev/null || return 0
  local letter
  # Not t: (the end-to-end tests mount their own there) nor q: (the unit
  # tests' missing drive).
  for letter in s u v w; do
    [ -e "$WINEPREFIX/dosdevices/$letter:" ] || break
  done
  [ -e "$WINEPREFIX/dosdevices/$letter:" ] && { log "no free drive letter for the small drive"; return 0; }
  mkdir "$run/small-drive"
  if ! mount -t tmpfs -o size=2100k,mode=0755 setupkit-small "$run/small-drive" 2>"$run/mount.log"; then
    log "no small drive (mount failed: $(cat "$run/mount.log")); its tests skip"
    rmdir "$run/small-drive"
    return 0
  fi
  small_drive=$run/small-drive
  ln -s "$small_drive" "$WINEPREFIX/dosdevices/$letter:"
  export SETUPKIT_SMALL_DRIVE="${letter^^}:"
}
mount_small_drive

# One server for the whole run: with it warm a program starts in tens of
# milliseconds, and the session's processes do not hold the caller's pipes.
wineserver -p </dev/null >/dev/null 2>&1
server_up=1
wine explorer.exe /desktop </dev/null >/dev/null 2>&1 &
# Wait for the session's services to be up before the first test.
timeout 120 wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed </dev/null >/dev/null 2>&1

set +e
"$@"
rc=$?
set -e
exit "$rc"
