#!/usr/bin/env bash
# Checks the two files scripts/package.sh made in dist/ as their users meet
# them:
#   1. lintian finds no error in the Debian package (its warnings are shown);
#   2. the Windows zip holds Pelmora.scr carrying the version, README.txt and
#      LICENSE.txt;
#   3. the package installs with dpkg -i; then the program answers
#      --version, man finds its manual, the menu entry and its icons are
#      there and valid, and so is the software-centre description;
#   4. as a user with a home of their own, "pelmora --xscreensaver-add"
#      adds the installed program, the XScreenSaver daemon runs it and it
#      draws; MATE's screen saver, on a session bus of its own, finds the
#      package's entry among its themes, runs it when activated with that
#      theme chosen and ends it when it deactivates; and the menu entry,
#      launched as a desktop launches it, opens the settings dialog;
#   5. dpkg -r removes every file of the package, and the user's files stay.
# Installing changes this machine's /usr: the package stays installed only
# while step 3 and 4 run and is removed however they end. A pelmora package
# installed before is left alone, and the checks do not run.
#
# Usage: scripts/package-checks.sh   (after scripts/package.sh)
# Screenshots and logs go to build-package/checks/. Exits 1 when a check fails.
set -uo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(Pelmora VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
deb=dist/pelmora_${version}-1_$(dpkg --print-architecture).deb
zip=dist/Pelmora-${version}-windows.zip
for file in "$deb" "$zip"; do
  [[ -f $file ]] || { echo "missing: $file (scripts/package.sh makes it)"; exit 1; }
done
for tool in lintian desktop-file-validate appstreamcli gtk-launch wrestool strings unzip man Xvfb xdotool xprop import convert \
  xscreensaver xscreensaver-command setpriv mate-screensaver mate-screensaver-command gsettings dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
if dpkg-query -W -f='${Status}' pelmora 2>/dev/null | grep -q installed; then
  echo "a pelmora package is installed already; it is not this check's to replace or remove"
  exit 1
fi

out=$(realpath -m build-package/checks)
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d /tmp/pelmora-package-XXXXXX)
chmod 755 "$work"

source scripts/checks-common.sh

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
# dpkg waits for no lock of its own; apt-get runs of other jobs on this
# machine may hold it for a while.
dpkg_locked() { # dpkg_locked ARGUMENTS...: dpkg, retried while another holds its lock
  local log="$out/dpkg.log"
  for _ in $(seq 120); do
    "${sudo[@]}" dpkg "$@" >>"$log" 2>&1 && return 0
    grep -q 'lock' <(tail -n 3 "$log") || { tail -n 20 "$log"; return 1; }
    sleep 5
  done
  return 1
}

installed=false
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  if $installed; then dpkg_locked -r pelmora; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== lintian"
lintian --info --display-info "$deb" >"$out/lintian.log" 2>&1
lintian_status=$?
sed 's/^/  /' "$out/lintian.log"
check "lintian: no error" eval "((lintian_status == 0)) && ! grep -q '^E:' '$out/lintian.log'"

echo "== the Windows zip"
unzip -q "$zip" -d "$work/zip"
top=$work/zip/Pelmora-$version
check "the zip holds Pelmora.scr, README.txt and LICENSE.txt, nothing else" \
  eval "[[ \$(cd '$top' && ls | tr '\n' ' ') == 'LICENSE.txt Pelmora.scr README.txt ' ]]"
# In the version information (UTF-16 text) and in the manifest.
carries_version() {
  wrestool --raw -x -t 16 "$top/Pelmora.scr" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -d '\0' |
    grep -aq "ProductVersion.*$version" &&
    wrestool --raw -x -t 24 "$top/Pelmora.scr" | grep -aq "name=\"Pelmora\" version=\"$version.0\""
}
check "Pelmora.scr carries version $version" carries_version
# The metafile child's fault switch is for the tests' copies only.
check "Pelmora.scr heeds no test switch" eval "! strings -a -e l '$top/Pelmora.scr' | grep -q PELMORA_WMF_CHILD_FAULT"
check "README.txt: UTF-8 with a byte-order mark, CR LF, both languages, version $version" \
  eval "head -c 3 '$top/README.txt' | cmp -s - <(printf '\xef\xbb\xbf') &&
        ! grep -qv \$'\r\$' '$top/README.txt' && grep -q 'インストール' '$top/README.txt' &&
        grep -q 'Uninstalling' '$top/README.txt' && grep -q 'Pelmora $version' '$top/README.txt'"

echo "== installed with dpkg -i"
installed=true
check "dpkg -i installs the package" dpkg_locked -i "$deb" || installed=false
if ! $installed; then
  echo "the package did not install; nothing further to check"
  exit 1
fi
dpkg -L pelmora | sort >"$out/files"
check "the installed program heeds no test switch" eval "! strings -a /usr/bin/pelmora | grep -q PELMORA_WMF_CHILD_FAULT"
check "pelmora --version says $version" eval "[[ \$(pelmora --version) == 'pelmora $version' && \$(command -v pelmora) == /usr/bin/pelmora ]]"
check "man -w pelmora finds the manual" eval "[[ \$(man -w pelmora) == /usr/share/man/man1/pelmora.1.gz ]]"
desktop=/usr/share/applications/pelmora-settings.desktop
check "the menu entry is valid and opens the settings" \
  eval "desktop-file-validate '$desktop' && grep -qx 'Exec=pelmora /c' '$desktop' && grep -qx 'Name\[ja\]=Pelmoraの設定' '$desktop'"
icons_at_every_size() {
  local size
  for size in 16 22 24 32 48 64 128 256; do
    [[ $(identify -format %wx%h "/usr/share/icons/hicolor/${size}x${size}/apps/pelmora.png" 2>&1) == "${size}x${size}" ]] ||
      { echo "  no ${size}x${size} icon"; return 1; }
  done
}
check "its icon lies in the hicolor theme at every size" icons_at_every_size
check "the software-centre description is valid" appstreamcli validate --no-net --no-color \
  /usr/share/metainfo/org.example.pelmora.metainfo.xml
check "XScreenSaver's description and link are there" \
  eval "[[ -f /usr/share/xscreensaver/config/pelmora.xml && \$(realpath /usr/libexec/xscreensaver/pelmora) == /usr/bin/pelmora ]]"
theme=/usr/share/applications/screensavers/pelmora.desktop
check "MATE's and Xfce's screen-saver entry is valid and runs the program from XScreenSaver's folder" \
  eval "desktop-file-validate '$theme' && grep -qx 'Exec=/usr/libexec/xscreensaver/pelmora --root' '$theme' &&
        grep -qx 'Categories=Screensaver;' '$theme'"

# A user of their own: the caller, or nobody when the caller is root (the
# daemon launches no display mode as root).
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
new_home() { # new_home NAME: an empty home for the user
  mkdir -p "$work/$1"
  [[ $(id -u) -eq 0 ]] && chown 65534:65534 "$work/$1"
  echo "$work/$1"
}
as_user_in() { # as_user_in HOME command...
  local home=$1
  shift
  # No session bus unless the command makes its own (dbus-run-session): with
  # dbus-x11 installed a GTK program would start one whose portal and gvfs
  # outlive the check.
  env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="${DISPLAY:-}" SDL_AUDIODRIVER=dummy \
    XDG_RUNTIME_DIR="$home" DBUS_SESSION_BUS_ADDRESS=disabled: "${as_user[@]}" "$@"
}
# The process of the user's that was started in HOME, found by its
# environment: other jobs on this machine may run pelmora as nobody too.
pelmora_in() { # pelmora_in HOME
  local pid
  for pid in $(pgrep -x pelmora); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$1" && echo "$pid"
  done
}

echo "== as a user: pelmora --xscreensaver-add with no ~/.xscreensaver of their own"
home=$(new_home fresh)
as_user_in "$home" pelmora --xscreensaver-add >"$out/xscreensaver-add.log" 2>&1
check "the system's list with the installed program added once" \
  eval "grep -c 'pelmora --root' '$home/.xscreensaver' | grep -qx 1 && grep -q '^programs:' '$home/.xscreensaver'"
as_user_in "$home" pelmora --xscreensaver-remove >>"$out/xscreensaver-add.log" 2>&1
check "pelmora --xscreensaver-remove takes out the file the add made" test ! -e "$home/.xscreensaver"

echo "== as a user: the XScreenSaver daemon runs the installed program"
home=$(new_home daemon)
show_home "$home"
[[ $(id -u) -eq 0 ]] && chown -R 65534:65534 "$home"
as_user_in "$home" pelmora --xscreensaver-add >>"$out/xscreensaver-add.log" 2>&1
start_xvfb -screen 0 1280x720x24
DISPLAY=$xvfb_display as_user_in "$home" xscreensaver -no-splash -verbose >"$out/xscreensaver.log" 2>&1 &
started+=($!)
for _ in $(seq 50); do
  DISPLAY=$xvfb_display as_user_in "$home" xscreensaver-command -time >/dev/null 2>&1 && break
  sleep 0.2
done
DISPLAY=$xvfb_display as_user_in "$home" xscreensaver-command -activate >/dev/null 2>&1
check "the daemon's show draws on the screen" shows_picture "$xvfb_display.0" xscreensaver
check "it is the installed program, started through XScreenSaver's folder" \
  eval "pid=\$(pelmora_in '$home' | head -n1); [[ -n \$pid && \$(readlink /proc/\$pid/exe) == /usr/bin/pelmora ]] &&
        tr '\0' '\n' </proc/\$pid/environ | grep -q '^PATH=.*/usr/libexec/xscreensaver'"
DISPLAY=$xvfb_display as_user_in "$home" xscreensaver-command -exit >/dev/null 2>&1

echo "== as a user: MATE's screen saver runs the installed program"
home=$(new_home mate)
show_home "$home"
[[ $(id -u) -eq 0 ]] && chown -R 65534:65534 "$home"
# Inside the user's own session bus (gsettings keeps its settings in dconf
# there): the theme chosen, the daemon started, the screen saver activated;
# then it waits for the word to deactivate and says whether the show ended.
cat >"$work/mate-session.sh" <<'SESSION'
gsettings set org.mate.screensaver mode single
gsettings set org.mate.screensaver themes "['screensavers-pelmora']"
gsettings set org.mate.screensaver lock-enabled false
mate-screensaver --no-daemon --debug >"$HOME/mate-screensaver.log" 2>&1 &
daemon=$!
for _ in $(seq 100); do mate-screensaver-command --query >/dev/null 2>&1 && break; sleep 0.1; done
mate-screensaver-command --activate
ours() {
  for pid in $(pgrep -x pelmora); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$HOME" && echo "$pid"
  done
}
for _ in $(seq 100); do [[ -n $(ours) ]] && break; sleep 0.1; done
ours >"$HOME/mate-show"
for _ in $(seq 300); do [[ -e $HOME/mate-deactivate ]] && break; sleep 0.1; done
mate-screensaver-command --deactivate
ended=no
for _ in $(seq 100); do [[ -z $(ours) ]] && { ended=yes; break; }; sleep 0.1; done
echo "$ended" >"$HOME/mate-ended"
mate-screensaver-command --exit >/dev/null 2>&1
kill "$daemon" 2>/dev/null
SESSION
start_xvfb -screen 0 1280x720x24
DISPLAY=$xvfb_display as_user_in "$home" dbus-run-session -- bash "$work/mate-session.sh" >"$out/mate-session.log" 2>&1 &
mate_session=$!
started+=("$mate_session")
for _ in $(seq 150); do [[ -e $home/mate-show ]] && break; sleep 0.1; done
check "MATE's screen saver finds Pelmora among its themes and starts its entry's command" \
  grep -q "Setting command for job: '/usr/libexec/xscreensaver/pelmora --root'" "$home/mate-screensaver.log"
check "activated, it runs the installed program through XScreenSaver's folder" \
  eval "pid=\$(head -n1 '$home/mate-show'); [[ -n \$pid && \$(readlink /proc/\$pid/exe) == /usr/bin/pelmora &&
        \$(tr '\0' ' ' </proc/\$pid/cmdline) == '/usr/libexec/xscreensaver/pelmora --root ' ]]"
check "the show draws in MATE's screen-saver window" shows_picture "$xvfb_display.0" mate-screensaver
touch "$home/mate-deactivate"
for _ in $(seq 150); do [[ -e $home/mate-ended ]] && break; sleep 0.1; done
check "the show ends when the screen saver deactivates" grep -qx yes "$home/mate-ended"
wait "$mate_session" 2>/dev/null

echo "== as a new user: the menu entry, launched as the desktop does"
home=$(new_home menu)
start_xvfb -screen 0 1280x720x24
DISPLAY=$xvfb_display as_user_in "$home" gtk-launch pelmora-settings >"$out/gtk-launch.log" 2>&1
# The dialog's caption, in UTF-8 (xdotool matches the Latin-1 caption only).
dialog_window() {
  local window
  for _ in $(seq 100); do
    for window in $(DISPLAY=$xvfb_display xdotool search --onlyvisible --name '^Pelmora' 2>/dev/null); do
      DISPLAY=$xvfb_display xprop -id "$window" _NET_WM_NAME | grep -q '= "Pelmoraの設定"$' && { echo "$window"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
window=$(dialog_window)
check "the settings dialog opens" test -n "$window"
if [[ -n $window ]]; then
  sleep 2 # the dialog zooms open
  DISPLAY=$xvfb_display import -window "$window" "$out/menu-dialog.png"
  check "the dialog is drawn (its marble and buttons, not one colour)" \
    eval "(( \$(convert '$out/menu-dialog.png' -format '%k' info:) > 50 ))"
  check "the dialog made the user's settings folder" test -d "$home/.config/pelmora"
fi
for pid in $(pelmora_in "$home"); do kill "$pid"; done

echo "== removed with dpkg -r"
check "dpkg -r removes the package" dpkg_locked -r pelmora && installed=false
none_left() {
  local path left=0
  while read -r path; do
    if [[ -L $path || -f $path ]]; then
      echo "  left: $path"
      left=1
    fi
  done <"$out/files"
  return $left
}
check "no file of the package is left" none_left
check "dpkg knows the package no more" eval "! dpkg-query -W -f='\${Status}' pelmora 2>/dev/null | grep -q 'installed\|config-files'"
check "the user's files stay" \
  test -f "$work/daemon/.xscreensaver" -a -f "$work/daemon/.config/pelmora/Pelmora.ini" -a -d "$work/menu/.config/pelmora"

echo
if ((failures > 0)); then
  echo "$failures checks failed; screenshots and logs in $out"
  exit 1
fi
echo "All checks passed; screenshots and logs in $out"
