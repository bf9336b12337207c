#!/usr/bin/env bash
# Installs what is missing, builds Korvel Diagnost and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF
exec build/release/app/korvel-diagnost "$@"
