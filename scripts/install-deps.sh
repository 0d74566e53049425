#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs to build, run and test.
#   scripts/install-deps.sh          building, running and the tests
#   scripts/install-deps.sh --run    only what building and running need
#   scripts/install-deps.sh --bench  building, running and the benchmarks
#   scripts/install-deps.sh --package building and checking the packages
#                                    (also part of the first form)
#   scripts/install-deps.sh --windows only the cross compiler and Wine
#                                    (also part of the first form)
set -euo pipefail
cd "$(dirname "$0")/.."

# What building needs is debian/control's Build-Depends, the one list (a
# test checks that it names every package the configure needs); this adds
# the compilers every Debian build has and what running the program needs.
build_depends() {
  sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/p' debian/control | sed '1s/^Build-Depends://' |
    sed '/^[A-Z][A-Za-z-]*:/d' | tr ',' '\n' | sed 's/([^)]*)//g; s/\[[^]]*\]//g; s/|.*//' | tr -d ' \t' |
    sed '/^$/d; s/^debhelper-compat$/debhelper/'
}
mapfile -t build < <(build_depends)
# libgtk2.0-0: FLTK 1.3 shows the desktop's file choosers through GTK 2 only.
# fonts-ipafont-gothic, fonts-droid-fallback: the letters of Japanese and
# Chinese text in metafiles (and the dialog's Japanese).
build_and_run=(
  "${build[@]}" g++ make
  gsfonts fonts-urw-base35 fonts-ipafont-gothic fonts-droid-fallback libgtk2.0-0
  xvfb x11-utils
)
# sway, grim, wtype: the Wayland show's tests, under a headless sway;
# swayidle, swaylock: README's way to make it the screen saver there, run by
# its test.
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev libxdamage-dev
  xdotool x11-apps sox libsox-fmt-mp3 lame
  clang libclang-rt-14-dev
  xscreensaver xscreensaver-gl-extra xsecurelock
  sway grim wtype swayidle swaylock
)

# The Windows build and its tests: mingw-w64 with the posix thread model,
# 64-bit Wine. Without their recommendations (Wine's pull in dozens of
# libraries the tests never load).
windows=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine locales)

# The Debian package and the Windows zip (scripts/package.sh) and their checks
# (scripts/package-checks.sh): Debian's packaging tools, the validators of the
# menu entry and the software-centre description, a launcher of menu entries,
# the manual's index and icoutils to read Pelmora.scr's version resource.
# mate-screensaver and dbus (dbus-run-session): MATE's screen saver runs the
# installed package on a session bus of its own. mmdebstrap: the clean-room
# build (scripts/package.sh --clean-room).
package=(
  dpkg-dev debhelper lintian desktop-file-utils appstream dex man-db zip icoutils
  mate-screensaver dbus mmdebstrap
)

# xscreensaver-gl: glslideshow, which the show's benchmark runs beside it.
# webp, libheif-examples, libtiff-tools: the libraries' own tools, which the
# picture benchmark times beside the loader.
bench=(
  libbenchmark-dev libxdamage-dev xscreensaver-gl sway webp libheif-examples libtiff-tools
)

wanted=("${build_and_run[@]}")
bare=()
case "${1:-}" in
  --run) ;;
  --bench) wanted+=("${bench[@]}") ;;
  --windows) wanted=(); bare=("${windows[@]}") ;;
  --package) wanted+=("${package[@]}"); bare=("${windows[@]}") ;;
  *) wanted+=("${tests[@]}" "${package[@]}"); bare=("${windows[@]}") ;;
esac

missing_of() {
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}
mapfile -t missing < <(missing_of "${wanted[@]}")
mapfile -t missing_bare < <(missing_of "${bare[@]}")
# Wine takes the Windows code page from the locale (932 for Japanese), and
# reads file names and arguments in the locale's own character set: the Wine
# tests run in ja_JP.UTF-8, which the C library must know.
need_locale=false
if ((${#bare[@]} > 0)) && ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  need_locale=true
fi
if ((${#missing[@]} == 0 && ${#missing_bare[@]} == 0)) && ! $need_locale; then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
fi
if ((${#missing_bare[@]} > 0)); then
  echo "Installing: ${missing_bare[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing_bare[@]}"
fi
if $need_locale; then
  "${sudo[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
