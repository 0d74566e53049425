#!/usr/bin/env bash
# Builds the benchmarks (optimised, without the tests) and runs the show's
# benchmark beside glslideshow. Arguments go to show_bench, e.g.
#   scripts/bench.sh --seconds 12 --rounds 3 --cores 0-3
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPELMORA_BENCH=ON -DPELMORA_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target show_bench
build-bench/bench/show_bench "$@"
