#!/usr/bin/env bash
# Checks that debian/control's Build-Depends names every package the
# package's own CMake configure needs: it configures a scratch build as
# debian/rules does, then finds the Debian package of each file it needed
# (the libraries and .pc files of the pkg-config modules it requires, the
# programs and libraries it looks for by name, the X11 parts it links, the
# FLTK it finds and the programs FLTK's description demands) and fails,
# naming them, on any package Build-Depends leaves out. What every Debian
# build has (build-essential: the C library, the compilers, make, dpkg-dev)
# counts as there, and so does a package that one Build-Depends names depends
# on directly.
#   scripts/check-build-depends.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(mktemp -d /tmp/pelmora-build-depends-XXXXXX)
trap 'rm -rf "$build"' EXIT
if ! cmake -S . -B "$build" -DPELMORA_TESTS=OFF -DPELMORA_BENCH=OFF -DPELMORA_FUZZ=OFF >"$build/configure.log" 2>&1; then
  tail -n 20 "$build/configure.log"
  echo "the configure failed here already"
  exit 1
fi
cache=$build/CMakeCache.txt
value() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }

# The packages debian/control's Build-Depends names, one a line.
build_depends() {
  sed -n '/^Build-Depends:/,/^[A-Z][A-Za-z-]*:/p' debian/control | sed '1s/^Build-Depends://' |
    sed '/^[A-Z][A-Za-z-]*:/d' | tr ',' '\n' | sed 's/([^)]*)//g; s/\[[^]]*\]//g; s/|.*//' | tr -d ' \t' |
    sed '/^$/d; s/^debhelper-compat$/debhelper/'
}

files=()
# The libraries of every pkg-config module it requires, and the modules' .pc files.
mapfile -t -O "${#files[@]}" files < <(sed -n 's/^pkgcfg_lib_[^:]*:FILEPATH=//p' "$cache")
modules=()
while read -r arguments; do
  [[ ";$arguments;" == *";QUIET;"* ]] && continue # looked for on the side, as FLTK's own finder does
  for module in ${arguments//;/ }; do
    case $module in REQUIRED | IMPORTED_TARGET | GLOBAL | NO_CMAKE_PATH | NO_CMAKE_ENVIRONMENT_PATH) continue ;; esac
    modules+=("$module")
  done
done < <(sed -n 's/^__pkg_config_arguments_[^:]*:INTERNAL=//p' "$cache")
# The modules it reads variables of.
mapfile -t -O "${#modules[@]}" modules < <(grep -rhoP 'pkg_get_variable\(\w+ \K[\w.+-]+' --include=CMakeLists.txt .)
for module in "${modules[@]}"; do
  pc=$(pkg-config --path "$module" 2>/dev/null) || { echo "pkg-config knows no module $module"; exit 1; }
  files+=("$pc")
done
# What it looks for by name (find_program, find_package's results it uses).
for entry in PKG_CONFIG_EXECUTABLE PELMORA_CONVERT WAYLAND_SCANNER JPEG_LIBRARY_RELEASE; do
  files+=("$(value "$entry")")
done
files+=("$(value JPEG_INCLUDE_DIR)/jpeglib.h")
# The X11 parts it links.
for part in $(grep -rhoP 'X11::\K\w+' --include=CMakeLists.txt . | sort -u); do
  files+=("$(value "X11_${part}_LIB")")
done
# FLTK's own description, and the programs it insists on.
fltk=$(value FLTK_DIR)
files+=("$fltk/FLTKConfig.cmake")
for program in $(sed -n 's/.*_cmake_import_check_files_for_\w* "${_IMPORT_PREFIX}\/bin\/\([^"]*\)".*/\1/p' "$fltk"/FLTK-Targets-*.cmake); do
  files+=("/usr/bin/$program")
done

# The package of a file: dpkg's name for it, its real path's (behind an
# alternative), or, for a program of no package (one in /usr/local), the one
# of its name in /usr/bin.
package_of() {
  local file=$1 candidate owner
  local program
  program=/usr/bin/$(basename "$file")
  for candidate in "$file" "$(realpath -m "$file")" "${file#/usr}" "$program" "$(realpath -m "$program")"; do
    owner=$(dpkg-query -S "$candidate" 2>/dev/null | grep -v '^diversion' | head -n1 | cut -d: -f1 | cut -d, -f1) || true
    [[ -n $owner ]] && { echo "$owner"; return 0; }
  done
  return 1
}
essential=" libc6-dev gcc g++ make dpkg-dev libstdc++-12-dev libgcc-12-dev linux-libc-dev "
# A package Build-Depends names, or one it depends on directly (libjpeg-dev
# brings libjpeg62-turbo-dev): apt installs both.
listed=" $(build_depends | tr '\n' ' ') "
for package in $(build_depends); do
  listed+="$(dpkg-query -W -f='${Depends}' "$package" 2>/dev/null | tr ',' '\n' | sed 's/([^)]*)//g; s/|.*//' |
    tr -d ' ' | sed 's/:any$//' | tr '\n' ' ') "
done
missing=0
checked=" "
for file in "${files[@]}"; do
  [[ -n $file ]] || continue
  if ! package=$(package_of "$file"); then
    echo "no package holds $file"
    missing=1
    continue
  fi
  [[ $checked == *" $package "* ]] && continue
  checked+="$package "
  if [[ $listed != *" $package "* && $essential != *" $package "* ]]; then
    echo "Build-Depends lacks $package (for $file)"
    missing=1
  fi
done
if ((missing)); then
  echo "debian/control's Build-Depends does not name every package the configure needs"
  exit 1
fi
echo "Build-Depends names all$(echo "$checked" | wc -w | sed 's/^/ /') packages the configure needs:$checked"
