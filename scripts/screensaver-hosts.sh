#!/usr/bin/env bash
# Runs the show under the real screen-saver hosts, each in an Xvfb of its own,
# and checks what a user would see:
#   1. the XScreenSaver daemon, with the show added to ~/.xscreensaver by
#      "pelmora --xscreensaver-add": the show draws in the daemon's window,
#      keeps running, and ends when the daemon deactivates;
#   2. the same with the settings dialog "pelmora /c" open;
#   3. two X screens: one process per screen, each drawing on its own;
#   4. xscreensaver-settings: its preview follows three resizes of its window;
#   5. xsecurelock with XSECURELOCK_SAVER naming the program, also with the
#      dialog open, and its saver_xscreensaver picking it from ~/.xscreensaver;
#   6. "pelmora --xscreensaver-remove" gives ~/.xscreensaver back as it was.
# The hosts run as a user of their own (XScreenSaver launches no display mode
# as root): as the caller, or as nobody when the caller is root. The program
# is a copy in a folder that user cannot write, as an installed one is, so
# its settings live in that user's ~/.config/pelmora.
#
# Usage: scripts/screensaver-hosts.sh [build folder, default build]
# Screenshots and the hosts' logs go to BUILD/hosts/. Exits 1 when a check fails.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [[ ! -x "$build/pelmora" ]]; then
  cmake -S . -B "$build" >/dev/null && cmake --build "$build" -j6 --target pelmora || exit 1
fi
for tool in xscreensaver xscreensaver-command xscreensaver-settings xsecurelock xrdb Xvfb xwininfo import convert \
  xdotool setpriv; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

out=$(realpath -m "$build/hosts")
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d /tmp/pelmora-hosts-XXXXXX)
chmod 755 "$work"
source scripts/checks-common.sh
mkdir -p "$work/bin"
cp "$build/pelmora" "$work/bin/pelmora"
show_home "$work/home"

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chown -R 65534:65534 "$work/home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
# No session bus: where dbus-x11 is installed (MATE's screen saver brings it)
# a GTK host such as xscreensaver-settings would start one of its own, and its
# portal and gvfs would leave mounts in the home and processes behind.
run() {
  HOME="$work/home" PATH="$work/bin:$PATH" SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: "${as_user[@]}" "$@"
}

cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# The pids of the display modes the daemon has launched, from its log.
launched() { sed -n 's/.*forked "pelmora --root" in pid \([0-9]*\).*/\1/p' "$1"; }
# Running, and not merely a zombie: the daemon's helper that started a
# display mode may exit first, and nothing here may reap what it leaves.
alive() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]; }
all_ended() { # all_ended PID...: within 1 s
  local pid
  for _ in $(seq 20); do
    local alive=0
    for pid in "$@"; do alive "$pid" && alive=1; done
    ((alive == 0)) && return 0
    sleep 0.05
  done
  echo "  still running after 1 s: $*"
  return 1
}
all_running() { local pid; for pid in "$@"; do alive "$pid" || return 1; done; }
count_is() { [[ $1 -eq $2 ]] || { echo "  $1 instead of $2"; return 1; }; }

daemon_run() { # daemon_run NAME SCREENS: activate, look, deactivate
  local name=$1 screens=$2 log="$out/$1-xscreensaver.log"
  DISPLAY=$xvfb_display run xscreensaver -no-splash -verbose >"$log" 2>&1 &
  started+=($!)
  for _ in $(seq 50); do
    DISPLAY=$xvfb_display run xscreensaver-command -time >/dev/null 2>&1 && break
    sleep 0.2
  done
  DISPLAY=$xvfb_display run xscreensaver-command -activate >/dev/null 2>&1
  local screen
  for ((screen = 0; screen < screens; screen++)); do
    check "$name: the show draws on screen $screen" shows_picture "$xvfb_display.$screen" "$name-screen$screen"
  done
  sleep 5
  local pids
  mapfile -t pids < <(launched "$log")
  check "$name: one process per screen, started once, still running after 5 s" \
    eval 'count_is ${#pids[@]} $screens && all_running "${pids[@]}"'
  DISPLAY=$xvfb_display run xscreensaver-command -deactivate >/dev/null 2>&1
  check "$name: deactivation ends the show within 1 s" all_ended "${pids[@]}"
  check "$name: no display mode ended abnormally" eval "! grep -E 'pelmora.*(abnormal|signal|crash)' '$log'"
  DISPLAY=$xvfb_display run xscreensaver-command -exit >/dev/null 2>&1
}

open_dialog() {
  DISPLAY=$xvfb_display run "$work/bin/pelmora" /c >"$out/dialog.log" 2>&1 &
  dialog=$!
  started+=("$dialog")
  for _ in $(seq 50); do
    DISPLAY=$xvfb_display xdotool search --name '^Pelmora' >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

echo "== the show added to XScreenSaver's list by pelmora --xscreensaver-add"
run "$work/bin/pelmora" --xscreensaver-add
check "~/.xscreensaver names the show once, as the selected entry" \
  eval "grep -c 'pelmora --root' '$work/home/.xscreensaver' | grep -qx 1 &&
        cmp -s <(grep -v 'pelmora --root' '$work/home/.xscreensaver') '$work/home/.xscreensaver.before-pelmora'"

echo "== XScreenSaver, one screen"
start_xvfb -screen 0 1280x720x24
daemon_run one-screen 1

echo "== XScreenSaver with the settings dialog open"
check "the settings dialog opens" open_dialog
daemon_run with-dialog 1
kill "$dialog" 2>/dev/null

echo "== XScreenSaver, two X screens"
start_xvfb -screen 0 1024x768x24 -screen 1 800x600x24
daemon_run two-screens 2

echo "== xscreensaver-settings: its preview of the show through three resizes of its window"
descendants() { local child; for child in $(ps -o pid= --ppid "$1"); do echo "$child"; descendants "$child"; done; }
preview_window() { # the window the settings tool's preview draws in
  local pid
  for pid in $(descendants "$settings"); do
    ps -o args= -p "$pid" | sed -n 's/^pelmora .*--window-id \(0x[0-9a-fA-F]*\).*/\1/p'
  done | tail -n1
}
# The show covers the preview: the picture is lit from its top row down to
# two thirds of its height, and a window of the show inside it, if any, lies
# at its corner at its size.
follows_preview() {
  local preview size child rows
  preview=$(preview_window)
  [[ -n $preview ]] || { echo "  no preview running"; return 1; }
  size=$(DISPLAY=$xvfb_display xwininfo -id "$preview" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  child=$(DISPLAY=$xvfb_display xwininfo -id "$preview" -children | awk '/^ +0x/ { print $(NF - 1); exit }')
  [[ -z $child || $child == "$size+0+0" ]] || { echo "  the show's window is at $child in a preview of $size"; return 1; }
  DISPLAY=$xvfb_display import -window "$preview" "$out/preview-$size.png"
  # The first and last lit row.
  rows=$(convert "$out/preview-$size.png" -colorspace HSB -channel B -separate +channel -threshold 25% \
    -scale "1x${size#*x}!" -threshold 0 -depth 8 txt:- |
    awk -F'[,:]' '/#FFFFFF/ { if (first == "") first = $2; last = $2 } END { print first, last }')
  read -r first last <<<"$rows"
  [[ $first == 0 && -n $last ]] && ((last >= ${size#*x} * 2 / 3 - 2)) ||
    { echo "  in a preview of $size the show covers rows ${first:-none} to ${last:-none}"; return 1; }
}
start_xvfb -screen 0 1400x1000x24
DISPLAY=$xvfb_display run xscreensaver -no-splash >"$out/settings-xscreensaver.log" 2>&1 &
started+=($!)
sleep 1
DISPLAY=$xvfb_display run xscreensaver-settings >"$out/xscreensaver-settings.log" 2>&1 &
settings=$!
started+=("$settings")
for _ in $(seq 50); do
  [[ -n $(preview_window) ]] && break
  sleep 0.2
done
sleep 2
check "xscreensaver-settings: the preview shows the show" follows_preview
tool=$(DISPLAY=$xvfb_display xdotool search --onlyvisible --classname xscreensaver-settings | head -n1)
for size in "1300 900" "1250 800" "1390 980"; do
  DISPLAY=$xvfb_display xdotool windowsize "$tool" $size
  sleep 2
  check "xscreensaver-settings: the preview follows its window resized to ${size/ /x}" follows_preview
done
kill "$settings" 2>/dev/null

echo "== xsecurelock with XSECURELOCK_SAVER=pelmora, the settings dialog open"
start_xvfb -screen 0 1280x720x24
check "the settings dialog opens" open_dialog
DISPLAY=$xvfb_display XSECURELOCK_SAVER="$work/bin/pelmora" run xsecurelock >"$out/xsecurelock.log" 2>&1 &
locker=$!
started+=("$locker")
check "xsecurelock: the show draws on the lock screen" shows_picture "$xvfb_display.0" xsecurelock
kill "$locker" 2>/dev/null
kill "$dialog" 2>/dev/null

echo "== xsecurelock's saver_xscreensaver, picking the show from ~/.xscreensaver"
start_xvfb -screen 0 1280x720x24
DISPLAY=$xvfb_display XSECURELOCK_SAVER=saver_xscreensaver XSECURELOCK_XSCREENSAVER_PATH="$work/bin" \
  run xsecurelock >"$out/xsecurelock-list.log" 2>&1 &
locker=$!
started+=("$locker")
check "xsecurelock: the show picked from ~/.xscreensaver draws on the lock screen" \
  shows_picture "$xvfb_display.0" xsecurelock-list
kill "$locker" 2>/dev/null

echo "== the show taken out of XScreenSaver's list again by pelmora --xscreensaver-remove"
cp "$work/home/.xscreensaver.before-pelmora" "$work/before-add"
run "$work/bin/pelmora" --xscreensaver-remove >"$out/xscreensaver-remove.log" 2>&1
check "~/.xscreensaver is the file as it was before the add, byte for byte, and the kept copy is gone" \
  eval "cmp -s '$work/home/.xscreensaver' '$work/before-add' && [[ ! -e '$work/home/.xscreensaver.before-pelmora' ]]"

echo
if ((failures > 0)); then
  echo "$failures checks failed; screenshots and logs in $out"
  exit 1
fi
echo "All checks passed; screenshots and logs in $out"
