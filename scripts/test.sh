#!/usr/bin/env bash
# Builds Pelmora and runs every test: the whole suite (unit and end-to-end
# tests under Xvfb) with warnings as errors, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and last the Windows build
# with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DPELMORA_TESTS=ON -DPELMORA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

cmake -S . -B build-asan -DPELMORA_TESTS=ON -DPELMORA_WERROR=ON -DPELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L unit -j "$jobs" --output-on-failure --timeout 300

# The Windows build, cross-compiled with the same warnings as errors, and its
# tests under Wine: the portable core's unit tests as Windows programs, and
# the program itself on Xvfb. The artwork comes from the Linux build above;
# the Wine prefix is made afresh, once, by the first test that needs it.
rm -rf build-windows/wineprefix
PELMORA_HOST_BUILD=build scripts/build-windows.sh --tests
ctest --test-dir build-windows -j "$jobs" --output-on-failure --timeout 300
