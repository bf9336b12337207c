#!/usr/bin/env bash
# Static checks with the committed .clang-tidy and a .clang-format check, over the
# project's own sources. Needs a configured build (compile_commands.json): default build/asan.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
files=$(git ls-files 'app/*.cpp' 'serial/*.cpp' 'decoder/*.cpp' 'display/*.cpp' 'log/*.cpp' 'tools/*.cpp')
clang-tidy -p "$build" --quiet $files
clang-format --dry-run $(git ls-files '*.cpp' '*.h' | grep -v KeyTable.cpp)
