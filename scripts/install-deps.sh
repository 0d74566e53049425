#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs to build, run and test.
#   scripts/install-deps.sh          building, running and the tests
#   scripts/install-deps.sh --run    only what building and running need
#   scripts/install-deps.sh --bench  building, running and the benchmarks
set -euo pipefail

# libgtk2.0-0: FLTK 1.3 shows the desktop's file choosers through GTK 2 only.
build_and_run=(
  cmake g++ make pkg-config fluid
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libfltk1.3-dev libcdio-dev libjpeg-dev
  libwmf-dev libexpat1-dev libfreetype-dev libpng-dev zlib1g-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxfixes-dev
  gsfonts fonts-urw-base35 fonts-ipafont-gothic libgtk2.0-0
  xvfb x11-utils imagemagick
)
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xdotool x11-apps sox libsox-fmt-mp3 lame
  clang libclang-rt-14-dev
  xscreensaver xscreensaver-gl-extra xsecurelock
)

# xscreensaver-gl: glslideshow, which the show's benchmark runs beside it.
bench=(
  libbenchmark-dev libxdamage-dev xscreensaver-gl
)

wanted=("${build_and_run[@]}")
case "${1:-}" in
  --run) ;;
  --bench) wanted+=("${bench[@]}") ;;
  *) wanted+=("${tests[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
