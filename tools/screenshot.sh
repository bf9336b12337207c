#!/usr/bin/env bash
# screenshot.sh OUT.png WIDTH HEIGHT [program arguments...]
# Starts the program in a virtual X screen of that size and saves a screenshot.
set -euo pipefail
out=$1; w=$2; h=$3; shift 3
bin=${KORVEL_BIN:-build/release/app/korvel-diagnost}
wait_s=${SCREENSHOT_WAIT:-4}
xvfb-run -a -s "-screen 0 ${w}x${h}x24 -dpi 96" bash -c '
  "$0" -geometry "$1x$2+0+0" "${@:5}" &
  pid=$!
  sleep "$4"
  import -window root "$3"
  kill $pid
' "$bin" "$w" "$h" "$out" "$wait_s" "$@"
echo "wrote $out"
