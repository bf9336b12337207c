#!/usr/bin/env bash
# Builds the libFuzzer target with clang (ASan + UBSan) and runs it.
# FUZZ_SECONDS sets the run time (default 60); a long run: FUZZ_SECONDS=3600 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
mkdir -p build/fuzz/corpus
build/fuzz/fuzz/fuzz-receive -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 \
  -print_final_stats=1 build/fuzz/corpus fuzz/seeds
