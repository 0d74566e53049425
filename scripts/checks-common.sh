# What scripts/screensaver-hosts.sh and scripts/package-checks.sh share;
# sourced by both. They set $work (a scratch folder) and $out (screenshots
# and logs) first, and end the processes in $started when they end.

failures=0
started=()

check() { # check "what" command...: counts a failure, and says which
  local what=$1
  shift
  if "$@"; then
    echo "PASS: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
    return 1
  fi
}

xvfb_display=
start_xvfb() { # start_xvfb -screen 0 WxHxD ...: a server on a number no other uses
  local numberfile="$work/display.$RANDOM"
  Xvfb -displayfd 3 -noreset -nolisten tcp "$@" 3>"$numberfile" >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 100); do
    [[ -s "$numberfile" ]] && break
    sleep 0.1
  done
  xvfb_display=:$(head -n1 "$numberfile")
}

# The share of a screen's pixels that are lit (neither black nor white).
lit_share() { # lit_share DISPLAY.SCREEN NAME
  DISPLAY=$1 import -window root "$out/$2.png" 2>/dev/null || { echo 0; return; }
  convert "$out/$2.png" -fill black -opaque white -colorspace HSB -channel B -separate \
    -threshold 25% -format '%[fx:mean]' info:
}
shows_picture() { # shows_picture DISPLAY.SCREEN NAME: within 10 s
  local share
  for _ in $(seq 20); do
    share=$(lit_share "$1" "$2")
    awk -v s="$share" 'BEGIN { exit !(s > 0.01) }' && return 0
    sleep 0.5
  done
  echo "  $1: only $share of the screen lit (see $out/$2.png)"
  return 1
}

# A home for the show's user: three gliding pictures with bands of colour,
# settings that name them, and XScreenSaver's preferences as
# xscreensaver-settings writes them, cut to what matters here: one mode at a
# time, the one at index 1 of the programs list, which holds maze alone
# until "pelmora --xscreensaver-add" adds the show after it.
show_home() { # show_home HOME
  local home=$1
  mkdir -p "$home/pictures" "$home/.config/pelmora"
  convert -size 150x600 gradient:'#ff3030'-'#3030ff' BMP3:"$home/pictures/a.bmp"
  convert -size 200x500 gradient:'#30ff30'-'#ffd000' BMP3:"$home/pictures/b.bmp"
  convert -size 180x480 gradient:'#00d0d0'-'#d000d0' BMP3:"$home/pictures/c.bmp"
  printf '[Section]\r\n画像のﾌｫﾙﾀﾞ=%s\r\n画像種類_0= 1\r\n画像種類_2= 0\r\nｽﾗｲﾄﾞｽﾋﾟｰﾄﾞ= 10\r\n' "$home/pictures" |
    iconv -f UTF-8 -t CP932 >"$home/.config/pelmora/Pelmora.ini"
  printf 'mode:\t\tone\nselected:\t1\nlock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\n' \
    >"$home/.xscreensaver"
  printf 'timeout:\t0:30:00\ncycle:\t\t0:00:00\nprograms:\t\t\t\t\t\t\t\t      \\\n' >>"$home/.xscreensaver"
  printf '\t\t\t\tmaze --root\t\t\t\t    \\n\\\n\n' >>"$home/.xscreensaver"
}
