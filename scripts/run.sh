#!/usr/bin/env bash
# Builds Pelmora and runs the show. Where no picture folder is configured yet,
# it shows the bundled sample pictures. Without a display it runs the show in
# Xvfb for a few seconds and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --run
cmake -S . -B build -DPELMORA_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target pelmora pelmora_sample_pictures

settings=build/Pelmora.ini
if [[ ! -e "$settings" ]]; then
  samples="$(pwd)/build/samples"
  echo "No settings yet: showing the sample pictures in $samples"
  # The settings file is CP932, like the ones the dialog writes.
  printf '[Section]\r\n画像のﾌｫﾙﾀﾞ=%s\r\n' "$samples" | iconv -f UTF-8 -t CP932 >"$settings"
fi

# A Wayland session: the show runs there natively.
wayland_socket="${WAYLAND_DISPLAY:-}"
[[ -n "$wayland_socket" && "$wayland_socket" != /* ]] && wayland_socket="${XDG_RUNTIME_DIR:-}/$wayland_socket"
if [[ -n "${WAYLAND_DISPLAY:-}" && -S "$wayland_socket" ]]; then
  echo "Press a key or click to end the show. Settings: build/pelmora /c (an X11 program: through Xwayland)"
  exec build/pelmora
fi
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  echo "Press a key or click to end the show. Settings: build/pelmora /c"
  exec build/pelmora
fi

echo "No X display here: running the show in Xvfb for ${PELMORA_SCREENSHOT_AFTER:-20} s and taking a screenshot."
# The server picks a display number no other server uses and tells it
# through -displayfd once it accepts connections.
numberfile=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1280x720x24 -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$numberfile"' EXIT
for _ in $(seq 100); do
  [[ -s "$numberfile" ]] && break
  sleep 0.1
done
display=:$(head -n1 "$numberfile")
DISPLAY=$display SDL_AUDIODRIVER=dummy build/pelmora &
show=$!
sleep "${PELMORA_SCREENSHOT_AFTER:-20}"
DISPLAY=$display import -window root build/screenshot.png
kill "$show" 2>/dev/null || true
wait "$show" 2>/dev/null || true
echo "Screenshot: $(pwd)/build/screenshot.png"
