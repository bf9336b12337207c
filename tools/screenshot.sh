#!/usr/bin/env bash
# screenshot.sh OUT.png WIDTH HEIGHT [program arguments...]
# Starts the program in a virtual X screen of that size and saves a screenshot.
# GEOMETRY: window geometry in logical pixels (set it when QT_SCALE_FACTOR is not 1).
# SCREENSHOT_KEYS: keys to press first (xdotool names, e.g. "ctrl+1"); SCREENSHOT_WAIT: seconds.
# SCREENSHOT_CLICKS: screen points to click after the keys, e.g. "150,12" (opens a menu);
# "x,y:5" presses another button there (4 and 5 turn the mouse wheel).
# SCREENSHOT_CONFIG: settings folder to run with (window state, folded sections); by default
# an empty temporary one, so the program starts as on a first run and the user's settings stay untouched.
set -euo pipefail
out=$1; w=$2; h=$3; shift 3
config=${SCREENSHOT_CONFIG:-$(mktemp -d)}
export XDG_CONFIG_HOME=$config
bin=${KORVEL_BIN:-build/release/app/korvel-diagnost}
xvfb-run -a -s "-screen 0 ${w}x${h}x24 -dpi 96" bash -c '
  "$0" "${@:7}" &
  pid=$!
  # The window is placed and sized from outside, as a window manager would.
  geometry=${GEOMETRY:-$1x$2+0+0}
  size=${geometry%%+*}; place=${geometry#*+}
  xdotool search --sync --name "Korvel Diagnost" windowmove "${place%+*}" "${place#*+}" \
    windowsize "${size%x*}" "${size#*x}"
  sleep 3
  for key in $5; do xdotool search --sync --name "Korvel Diagnost" windowfocus --sync key "$key"; done
  sleep "$4"
  for point in $6; do
    button=1
    case $point in *:*) button=${point#*:}; point=${point%:*} ;; esac
    xdotool mousemove "${point%,*}" "${point#*,}" click "$button"; sleep 0.5
  done
  import -window root "$3"
  kill $pid
' "$bin" "$w" "$h" "$out" "${SCREENSHOT_WAIT:-2}" "${SCREENSHOT_KEYS:-}" "${SCREENSHOT_CLICKS:-}" "$@"
echo "wrote $out"
