#!/usr/bin/env bash
# Installs what is missing, runs the fuzz targets briefly, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer and warnings as errors, checks
# formatting and clang-tidy, reads the window over at-spi, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp

# The short fuzz run first, so the test summary closes the output.
FUZZ_SECONDS=${FUZZ_SECONDS:-30} scripts/fuzz.sh

scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON -DKORVEL_WERROR=ON
scripts/lint.sh build/asan
scripts/check-package.sh
# The window as a screen reader reads it (at-spi under Xvfb): every control named, the log readable.
echo "== accessibility"
scripts/check-a11y.sh build/asan
echo "== tests under C.UTF-8"
LANG=C.UTF-8 LC_ALL=C.UTF-8 ctest --test-dir build/asan --output-on-failure -j2
# Our users' desktops: the C library formats numbers with a decimal comma here.
echo "== tests under ru_RU.UTF-8"
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ctest --test-dir build/asan --output-on-failure -j2
