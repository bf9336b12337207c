#!/usr/bin/env bash
# Installs what is missing, builds Korvel Diagnost and starts it.
# With no USB tracker plugged in, a simulated tracker (korvel-sim) is attached as an
# extra port so the tool can be tried at once: pick it in "COM порт" or press Ctrl+1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF

args=("$@")
if ! compgen -G "/dev/ttyUSB*" >/dev/null && ! compgen -G "/dev/ttyACM*" >/dev/null \
   && [ -z "${KORVEL_NO_SIM:-}" ]; then
  link=$(mktemp -u /tmp/korvel-sim.XXXXXX)
  build/release/tools/sim/korvel-sim --link "$link" >/dev/null &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  echo "No USB tracker found: a simulated tracker is attached as $link"
  args=(--port "$link" "${args[@]}")
fi
build/release/app/korvel-diagnost "${args[@]}"
