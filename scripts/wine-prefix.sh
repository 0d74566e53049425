#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once: later calls with the
# same folder return at once. Without a display, so that it needs no X server;
# without the browser and .NET installers a fresh prefix would offer.
#   scripts/wine-prefix.sh PREFIX
set -euo pipefail
prefix=${1:?usage: wine-prefix.sh PREFIX}
if [[ -f "$prefix/.pelmora-ready" ]]; then
  exit 0
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
timeout 150 wineboot --init >/dev/null 2>&1
# "ＭＳ Ｐゴシック", the dialog's font, is drawn with IPA P Gothic, its usual
# stand-in; Wine would otherwise pick a fallback without Latin letters.
timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
  /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
timeout 60 wineserver -w
touch "$prefix/.pelmora-ready"
