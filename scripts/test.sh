#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test headless, after a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp

# The short fuzz run first, so the test summary closes the output.
FUZZ_SECONDS=${FUZZ_SECONDS:-60} scripts/fuzz.sh

scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON
ctest --test-dir build/asan --output-on-failure -j2
