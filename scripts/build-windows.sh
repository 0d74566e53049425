#!/usr/bin/env bash
# Cross-builds the Windows screen saver build-windows/Pelmora.scr with
# mingw-w64; with --tests also the Windows test programs and the Linux
# programs that drive the Windows tests under Wine
# (then: ctest --test-dir build-windows).
#
# The built-in artwork is drawn by generator programs that run here, in a
# Linux build folder: $PELMORA_HOST_BUILD when set (an existing build, such
# as the one scripts/test.sh makes), else build-windows/host. The Windows
# build folder is $PELMORA_WINDOWS_BUILD when set, else build-windows.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=OFF
if [[ "${1:-}" == "--tests" ]]; then
  tests=ON
fi
jobs=${PELMORA_JOBS:-$(nproc)}
scripts/install-deps.sh --windows
if [[ $tests == ON ]]; then
  scripts/install-deps.sh
else
  scripts/install-deps.sh --run
fi

host=${PELMORA_HOST_BUILD:-${PELMORA_WINDOWS_BUILD:-build-windows}/host}
host=$(realpath -m "$host")
# The test drivers need a host build with its tests; an existing host build
# is otherwise used as it is.
if [[ ! -f "$host/CMakeCache.txt" || $tests == ON ]]; then
  cmake -S . -B "$host" -DPELMORA_TESTS=$tests -DPELMORA_WERROR=ON >/dev/null
fi
host_targets=(assets)
if [[ $tests == ON ]]; then
  host_targets+=(wine_e2e_drivers)
fi
cmake --build "$host" -j "$jobs" --target "${host_targets[@]}"

out=${PELMORA_WINDOWS_BUILD:-build-windows}
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELMORA_HOST_BUILD="$host" -DPELMORA_TESTS=$tests -DPELMORA_WERROR=ON >/dev/null
cmake --build "$out" -j "$jobs"
echo "Built $(realpath "$out/Pelmora.scr")"
