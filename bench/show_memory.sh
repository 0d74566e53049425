#!/usr/bin/env bash
# The show's peak memory (VmHWM) on a folder of pictures, the Linux build
# and the Windows build under Wine in turn, each on an Xvfb of its own at
# WIDTHxHEIGHT, for SECONDS after its window is up:
#
#   bench/show_memory.sh FOLDER [SECONDS] [WIDTHxHEIGHT]
#
# PELMORA_BUILD (default build) and PELMORA_WINDOWS_BUILD (default
# build-windows) name the builds; the Wine prefix is the Windows build's own.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$(realpath "$1")
seconds=${2:-15}
size=${3:-1920x1080}
linux=$(realpath "${PELMORA_BUILD:-build}")
windows=$(realpath "${PELMORA_WINDOWS_BUILD:-build-windows}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The settings: every kind, no music, the folder given ($1: the program's
# own spelling of it).
settings() {
  printf '\xEF\xBB\xBF[Section]\r\n画像ﾁｪﾝｼﾞ=0\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ=10\r\n波のｻｲｽﾞ=20\r\n波のｽﾋﾟｰﾄﾞ=100\r\n'
  printf '画像種類_0=1\r\n画像種類_1=1\r\n画像種類_2=1\r\n画像種類_3=1\r\n画像のﾌｫﾙﾀﾞ=%s\r\nBGM区分=0\r\n' "$1"
}

# Runs "$@" on a fresh Xvfb; prints the highest VmHWM of the process whose
# command line holds $marker, sampled every 0.2 s for $seconds.
measure() {
  local marker=$1
  shift
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" -noreset -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  local display
  read -r -t 20 display <&"$fd"
  DISPLAY=:$display "$@" >/dev/null 2>&1 &
  local runner=$!
  local peak=0 pid="" end=$((SECONDS + seconds + 20)) started=""
  while ((SECONDS < end)); do
    [[ -z $pid ]] && pid=$(pgrep -f -n -- "$marker" || true)
    if [[ -n $pid && -r /proc/$pid/status ]]; then
      [[ -z $started ]] && started=$SECONDS && end=$((SECONDS + seconds))
      local hwm
      hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      ((hwm > peak)) && peak=$hwm
    fi
    sleep 0.2
  done
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  kill "$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  echo "$((peak / 1000)) MB"
}

mkdir -p "$work/linux" "$work/windows"
cp "$linux/pelmora" "$work/linux/pelmora"
settings "$folder" >"$work/linux/Pelmora.ini"
echo "Linux show ($size, $seconds s): $(measure "$work/linux/pelmora" "$work/linux/pelmora" /s)"

cp "$windows/Pelmora.scr" "$work/windows/Pelmora.scr"
settings "Z:${folder//\//\\}" >"$work/windows/Pelmora.ini"
export WINEPREFIX=$windows/wineprefix WINEDEBUG=-all
echo "Windows show under Wine ($size, $seconds s): $(measure 'Pelmora.scr /s' wine "$work/windows/Pelmora.scr" /s)"
wineserver -k 2>/dev/null || true
