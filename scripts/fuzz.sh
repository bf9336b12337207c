#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs them: the decoder
# alone, the whole window, its log view driven through the receive path, the saved-log
# reader with the replay player, and the SIM settings rules with the command line's
# encoding and the history's secret check.
# FUZZ_SECONDS sets each run's time (default 60); a long run: FUZZ_SECONDS=3600 scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
# AddressSanitizer's own bookkeeping, not the code, is what grows over a long run: freed
# memory held back to catch later use (256 MB by default) and the stack of every distinct
# allocation, kept for good. Bounded here: a use after free is still caught within the last
# 64 MB freed; its report lacks the allocation and free stacks, which a rerun of the saved
# input with ASAN_OPTIONS= prints. Set ASAN_OPTIONS to run otherwise.
export ASAN_OPTIONS=${ASAN_OPTIONS-quarantine_size_mb=64:malloc_context_size=0}
scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
seconds=${FUZZ_SECONDS:-60}
for target in decoder receive logview replay simfields telnet; do
  options=(-max_len=4096)
  seeds=(fuzz/seeds)
  case $target in
    # Long inputs from the first run: its file and receive steps need hundreds of bytes.
    logview) options+=(-len_control=0) ;;
    # Saved logs as seeds; lines past the packet bound (2048 bytes) need room.
    replay) options=(-max_len=16384 -len_control=0) seeds+=(docs/captures) ;;
  esac
  mkdir -p "build/fuzz/corpus-$target"
  "build/fuzz/fuzz/fuzz-$target" -max_total_time="$seconds" "${options[@]}" \
    -print_final_stats=1 "build/fuzz/corpus-$target" "${seeds[@]}"
done
