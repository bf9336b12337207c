#!/usr/bin/env bash
# Fails on a formatting difference or a clang-tidy warning in the project's own sources.
# Needs a configured build for compile_commands.json (default build/asan).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}

echo "== clang-format"
git ls-files -co --exclude-standard '*.cpp' '*.h' | grep -v '^build/' | xargs clang-format --dry-run --Werror

echo "== clang-tidy"
files=$(git ls-files -co --exclude-standard \
  'app/*.cpp' 'catalogue/*.cpp' 'core/*.cpp' 'serial/*.cpp' 'connection/*.cpp' 'decoder/*.cpp' 'display/*.cpp' 'log/*.cpp' \
  'commands/*.cpp' 'calibration/*.cpp' 'tools/*.cpp' 'trend/*.cpp' 'report/*.cpp' 'model/*.cpp')
# Two at a time: the machine has two cores.
log=$(mktemp)
if ! echo "$files" | xargs -P2 -n8 clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>&1; then
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed|^Use -header-filter|^Use -system-headers' "$log"
  rm -f "$log"
  echo "lint: clang-tidy found problems" >&2
  exit 1
fi
rm -f "$log"
echo "lint: clean"
