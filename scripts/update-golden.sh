#!/usr/bin/env bash
# Rewrites the expected outputs of the golden captures in tests/golden/ from the
# current korvel-dump. Run it only after reviewing a change of behaviour; then
# read `git diff tests/golden` before committing.
# A new capture NAME.log gets NAME.ru_RU.expected; add other locales by creating
# an empty NAME.<locale>.expected and running this again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
[ -f "$build/build.ninja" ] || scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" --target korvel-dump
dump="$build/tools/dump/korvel-dump"
export QT_QPA_PLATFORM=offscreen
for capture in tests/golden/*.log; do
  base=${capture%.log}
  ls "$base".*.expected >/dev/null 2>&1 || : > "$base.ru_RU.expected"
  for expected in "$base".*.expected; do
    locale=${expected#"$base".}; locale=${locale%.expected}
    "$dump" "$capture" --locale "$locale" > "$expected"
    echo "wrote $expected"
  done
done
