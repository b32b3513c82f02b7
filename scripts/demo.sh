#!/usr/bin/env bash
# Runs setup programs in the Wine session it is started in (make demo runs
# it through tests/wine/session.sh) and shows what each did: the package, the
# wizard screen by screen (clicked through by the GUI driver, a picture of
# each screen kept in build/screens/), the exit code, the files it wrote,
# its Uninstall entry and its uninstall log. A silent setup just runs.
# At the end the product is uninstalled as Add or Remove Programs does it,
# and the prefix is compared with a snapshot taken before the first setup.
#   demo.sh SETUP.EXE SETUPKIT EXIT-CODE.EXE [SILENT-SETUP.EXE]
set -euo pipefail
exe=$(realpath "$1")
setupkit=$2
exit_code_helper=$3
silent_exe=${4:+$(realpath "$4")}
here=$(cd "$(dirname "$0")" && pwd)
win32=$(dirname "$exit_code_helper")
# The builder's own uninstaller lies beside the helpers; the log follows it.
uninstaller_program=$win32/uninst.exe
driver=$win32/gui_tests.exe
screens=$(dirname "$(dirname "$exe")")/screens
kit="$here/../tests/e2e/install_kit.py"
marker=$(mktemp)
snapshot=$(mktemp)
trap 'rm -f "$marker" "$snapshot"' EXIT
export SETUPKIT_TMP=${SETUPKIT_TMP:-$(dirname "$screens")/demo/tmp}

run_wizard() {
  echo "== running its wizard under Wine, clicking through every screen"
  rm -rf "$screens"
  mkdir -p "$screens"
  local out
  out=$(SETUPKIT_DEMO_SETUP=$(winepath -w "$1") SETUPKIT_SCREENS=$(winepath -w "$screens") \
    timeout 180 wine "$driver" --gtest_filter='Demo.*' </dev/null 2>&1) && echo "$out" | grep -q 'PASSED.*1 test' || {
    echo "demo: clicking through the wizard failed:" >&2
    echo "$out" >&2
    exit 1
  }
  echo "$out" | grep -E '^(screen|exit code) '
  for bmp in "$screens"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
  echo "pictures of the screens: $screens"
}

run_silent() {
  echo "== running it under Wine (silent: no wizard)"
  # The helper reports the full 32-bit exit code; wine's own status keeps 8 bits.
  local out
  out=$(SETUPKIT_COMMAND_LINE="Z:${1//\//\\}" timeout 120 wine "$exit_code_helper" </dev/null 2>&1) || {
    echo "demo: the setup program did not end within 120 s (or wine failed): $out" >&2
    exit 1
  }
  echo "$out"
}

# What the last run wrote and registered.
report_installation() {
  local product=$1
  echo
  echo "== files it wrote in the prefix"
  local changed
  changed=$(cd "$WINEPREFIX/drive_c" && find . -type f -newer "$marker" \
    -not -path './windows/*' -not -path './users/*/Temp/*' -not -path './users/*/AppData/Local/Temp/*' | sort)
  if [ -n "$changed" ]; then
    echo "$changed" | sed 's|^\./|C:\\|; s|/|\\|g'
    # INI files it wrote, with what it wrote into them.
    local ini
    while IFS= read -r ini; do
      case "$ini" in *.ini|*.INI) ;; *) continue ;; esac
      echo "  $(echo "$ini" | sed 's|^\./|C:\\|; s|/|\\|g'):"
      tr -d '\r' <"$WINEPREFIX/drive_c/$ini" | sed 's/^/    /'
    done <<<"$changed"
  else
    echo "(none)"
  fi

  echo
  echo "== its Uninstall entry"
  local uninstall_string= root key entry
  for root in HKCU HKLM; do
    key="$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
    entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r') || continue
    echo "$entry"
    uninstall_string=$(echo "$entry" | sed -n 's/^ *UninstallString *REG_SZ *//p' | tr -d '"')
    break
  done
  if [ -z "$uninstall_string" ]; then
    echo "(none)"
    return
  fi

  echo
  echo "== the uninstall log appended to $uninstall_string"
  local installed
  installed=$(winepath -u "$uninstall_string" 2>/dev/null)
  if [ -f "$uninstaller_program" ] && [ -f "$installed" ]; then
    python3 -B "$kit" log "$installed" "$uninstaller_program"
  else
    echo "(cannot read it: $installed, $uninstaller_program)"
  fi
}

# The registry values that the package's entries name, as the installation
# left them (from the lines `setupkit inspect` prints for them).
report_registry() {
  echo
  echo "== its registry values"
  local lines
  lines=$(echo "$1" | sed -n 's/^  registry \(.*\) "\([^"]*\)" = .*/\1|\2/p')
  if [ -z "$lines" ]; then
    echo "(none)"
    return
  fi
  local key name
  while IFS='|' read -r key name; do
    wine reg query "$key" ${name:+/v "$name"} 2>/dev/null | tr -d '\r' | grep -v '^$' || echo "$key: (not there)"
  done <<<"$lines"
}

# The product name of the first language set in what `setupkit inspect` printed.
product_of() {
  echo "$1" | sed -n 's/^  product "\(.*\)", folder .*/\1/p' | head -n 1
}

# Shows the package, installs it and reports.
demo() {
  local setup=$1
  echo "== $setup"
  local report product flags
  report=$("$setupkit" inspect "$setup")
  echo "$report"
  product=$(product_of "$report")
  flags=$(echo "$report" | sed -n 's/^Setup info: flags \(0x[0-9A-Fa-f]*\).*/\1/p')
  echo
  touch "$marker"
  if (( ${flags:-0} & 0x4000 )); then
    run_silent "$setup"
  else
    run_wizard "$setup"
  fi
  report_installation "$product"
  report_registry "$report"
}

# The product's UninstallString, as Add or Remove Programs runs it: the
# uninstaller's questions are answered Yes and OK (its boxes come from the
# copy it continues from), then the prefix is compared with before.
uninstall() {
  local product=$1 root command= out
  for root in HKCU HKLM; do
    command=$(wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" /v UninstallString \
      2>/dev/null | tr -d '\r' | sed -n 's/^ *UninstallString *REG_SZ *//p')
    [ -n "$command" ] && break
  done
  echo
  echo "== uninstalling $product: $command"
  if [ -z "$command" ]; then
    echo "demo: $product has no Uninstall entry" >&2
    exit 1
  fi
  out=$(cd "$SETUPKIT_TMP" && SETUPKIT_COMMAND_LINE="$command" SETUPKIT_ANSWERS=6,1 SETUPKIT_FOLLOW_CHILDREN=1 \
    timeout 120 wine "$exit_code_helper" </dev/null 2>&1) || {
    echo "demo: the uninstaller did not end within 120 s (or wine failed): $out" >&2
    exit 1
  }
  echo "$out"
  echo
  echo "== the prefix now, against the snapshot taken before the first setup ran"
  python3 -B "$kit" compare "$snapshot"
}

mkdir -p "$SETUPKIT_TMP"
python3 -B "$kit" snapshot "$snapshot"
demo "$exe"
if [ -n "$silent_exe" ]; then
  echo
  echo "== and the same product once more, built with --silent: installed without a window over the first"
  demo "$silent_exe"
fi
uninstall "$(product_of "$("$setupkit" inspect "$exe")")"
