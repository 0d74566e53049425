#!/usr/bin/env bash
# Makes the two files users install, in dist/:
#   dist/pelmora_VERSION-1_ARCH.deb    the Debian package, by dpkg-buildpackage
#   dist/Pelmora-VERSION-windows.zip   Pelmora.scr, README.txt and LICENSE.txt
# VERSION is the one of project() in CMakeLists.txt. The Debian package is
# built from a copy of the tree in build-package/ (dpkg-buildpackage writes
# its results beside the tree it builds), so the tree itself stays clean.
# PELMORA_JOBS sets the number of parallel jobs (default: every processor).
#
#   scripts/package.sh --clean-room
# builds the Debian package alone, as Debian's builders do: in a minimal
# chroot that mmdebstrap makes from this machine's own apt sources (the
# buildd variant: build-essential and nothing else), with only what
# debian/control's Build-Depends names installed into it by apt-get build-dep.
# A package missing from that list fails the build there. Needs root (or
# mmdebstrap's unshare mode) and the network or a mirror the sources name.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
clean_room=false
[[ ${1:-} == --clean-room ]] && clean_room=true

if $clean_room; then
  command -v mmdebstrap >/dev/null || {
    echo "missing: mmdebstrap (scripts/install-deps.sh --package installs it)" >&2
    exit 1
  }
else
  scripts/install-deps.sh --package
fi
jobs=${PELMORA_JOBS:-$(nproc)}
version=$(sed -n 's/^project(Pelmora VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
debian_version=$(dpkg-parsechangelog -S Version)
if [[ -z $version || ${debian_version%-*} != "$version" ]]; then
  echo "debian/changelog is at $debian_version, CMakeLists.txt at ${version:-no version}:" \
    "add an entry for $version-1 (dch -v $version-1)" >&2
  exit 1
fi
if ! grep -q "<release version=\"$version\"" packaging/org.example.pelmora.metainfo.xml; then
  echo "packaging/org.example.pelmora.metainfo.xml lists no release $version: add it to <releases>" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
staging=$(realpath -m build-package)
rm -rf "$staging" dist
mkdir -p "$staging/pelmora-$version" dist

echo "== The Debian package"
# Every file of the tree that git would commit, the new ones included; a
# tree without git is copied as it is, without its build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -C "$staging/pelmora-$version" -xf -
else
  tar --exclude='./build*' --exclude=./dist -cf - . | tar -C "$staging/pelmora-$version" -xf -
fi
if $clean_room; then
  # The machine's own sources, as they are: a deb822 file or a one-line list.
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $file ]] && sources+=("$file")
  done
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  log=$staging/clean-room.log
  echo "   in a clean chroot of $suite from ${sources[*]}; log: $log"
  mmdebstrap --variant=buildd --mode="$([[ $(id -u) -eq 0 ]] && echo root || echo unshare)" \
    --customize-hook='mkdir -p "$1/build"' \
    --customize-hook="copy-in '$staging/pelmora-$version' /build" \
    --customize-hook="chroot \"\$1\" sh -c 'cd /build/pelmora-$version &&
      DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q ./ &&
      DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -b -us -uc'" \
    --customize-hook="copy-out /build/pelmora_${version}-1_${arch}.deb '$root/dist/'" \
    "$suite" /dev/null "${sources[@]}" >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    echo "the clean-room build failed; its whole log: $log" >&2
    exit 1
  }
  echo "Made in a clean chroot:"
  ls -l dist/
  exit 0
fi
(cd "$staging/pelmora-$version" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) \
  >"$staging/dpkg-buildpackage.log" 2>&1 || {
  tail -n 40 "$staging/dpkg-buildpackage.log" >&2
  echo "dpkg-buildpackage failed; its whole log: $staging/dpkg-buildpackage.log" >&2
  exit 1
}
cp "$staging/pelmora_${version}-1_${arch}.deb" dist/

echo "== The Windows zip"
PELMORA_JOBS=$jobs scripts/build-windows.sh
zipdir=$staging/zip/Pelmora-$version
mkdir -p "$zipdir"
cp "${PELMORA_WINDOWS_BUILD:-build-windows}/Pelmora.scr" "$zipdir/"
# Notepad reads both texts on every Windows with CR LF line ends; the byte
# order mark tells it the README's Japanese is UTF-8.
{
  printf '\xef\xbb\xbf'
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/windows/README.txt
} >"$zipdir/README.txt"
sed -e 's/$/\r/' LICENSE >"$zipdir/LICENSE.txt"
(cd "$staging/zip" && zip -q -X -r "$root/dist/Pelmora-$version-windows.zip" "Pelmora-$version")

echo "Made:"
ls -l dist/
