#!/usr/bin/env bash
# Builds Pelmora and runs every test: the whole suite (unit and end-to-end
# tests under Xvfb) with warnings as errors; the show under the real
# screen-saver hosts; the unit and music device tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; the Windows build with its
# tests under Wine; and last the Debian package and the Windows zip, made and
# checked as their users meet them (the package is installed on this machine
# for that while, and removed).
# PELMORA_JOBS sets the number of parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=${PELMORA_JOBS:-$(nproc)}

# A Release build, the one README's from-source install makes: its optimiser
# sees warnings the others do not, and they are errors here too.
cmake -S . -B build -DPELMORA_TESTS=ON -DPELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

# The real XScreenSaver daemon, xscreensaver-settings and xsecurelock, each
# in an Xvfb of its own, running the program just built.
scripts/screensaver-hosts.sh build

# The sanitizers watch the threads too: the music devices' audio and CD
# threads run in the "device" tests.
cmake -S . -B build-asan -DPELMORA_TESTS=ON -DPELMORA_WERROR=ON -DPELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L '^(unit|device)$' -j "$jobs" --output-on-failure --timeout 300

# The Windows build, cross-compiled with the same warnings as errors, and its
# tests under Wine: the portable core's unit tests as Windows programs, and
# the program itself on Xvfb. The artwork comes from the Linux build above;
# the Wine prefix is made afresh, once, by the first test that needs it.
rm -rf build-windows/wineprefix
PELMORA_HOST_BUILD=build PELMORA_JOBS=$jobs scripts/build-windows.sh --tests
ctest --test-dir build-windows -j "$jobs" --output-on-failure --timeout 300

# The two files users install, from this tree, and what they do once
# installed.
PELMORA_HOST_BUILD=build PELMORA_JOBS=$jobs scripts/package.sh
scripts/package-checks.sh
