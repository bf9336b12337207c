#!/usr/bin/env bash
# check-a11y.sh BUILD_DIR [--display :N] [--print]
# Runs the window under Xvfb on a private D-Bus session with accessibility on, attached to a
# simulated tracker (korvel-sim), and reads it as a screen reader does (scripts/a11y-tree.py):
# fails when a control has no name, when values are not described by caption and value, or
# when the receive log's lines cannot be read. --print shows the whole accessible tree.
# --display picks the X display (default: a free one). Needs xvfb dbus at-spi2-core python3-pyatspi.
set -euo pipefail
build=$(cd "$1" && pwd); shift
display=""
print=""
while [ $# -gt 0 ]; do
  case $1 in
    --display) display=$2; shift 2 ;;
    --print) print=--print; shift ;;
    *) echo "check-a11y.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
run=$(mktemp -d)
chmod 700 "$run"
trap 'rm -rf "$run"' EXIT
# Settings, journals and drafts of this run stay in the temporary folder.
export XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$run/config XDG_DATA_HOME=$run/data XDG_CACHE_HOME=$run/cache
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
dbus-run-session -- bash -c '
  set -u
  build=$1 here=$2 run=$3 display=$4 print=$5
  if [ -n "$display" ]; then
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xs=$!
  else
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 & xs=$!
    for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
    display=:$(cat "$run/display")
  fi
  "$build/tools/sim/korvel-sim" --link "$run/tracker" >/dev/null 2>&1 & sim=$!
  for _ in $(seq 100); do [ -e "$run/tracker" ] && break; sleep 0.1; done
  DISPLAY=$display QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    "$build/app/korvel-diagnost" --port "$run/tracker" -geometry 1024x600+0+0 >"$run/window.log" 2>&1 & w=$!
  /usr/bin/python3 "$here/a11y-tree.py" "$w" $print; rc=$?
  kill "$w" "$sim" "$xs" 2>/dev/null
  wait "$w" 2>/dev/null
  exit $rc' check-a11y "$build" "$here" "$run" "$display" "$print"
