#!/bin/bash
# flitool play and fliplayer in a terminal that shows sixel images (xterm as
# a VT340 with 256 colour registers, on a private Xvfb server), the programs
# given no window system: a still picture of 1-pixel vertical stripes shows
# every stripe, the status line under it, and again larger when the terminal
# grows; q ends play with status 0, a key
# ends fliplayer, and the terminal is left as it was (normal screen, the same
# modes).
#
# Usage: sixel_terminal_test.sh PATH_TO_FLITOOL PATH_TO_FLIPLAYER
set -u

flitool=$(realpath "$1")
player=$(realpath "$2")
. "$(dirname "$0")/common.sh"
prepare_window_test xterm
start_xvfb
xterm_pid=
trap 'kill "$xterm_pid" 2>/dev/null; end_window_test' EXIT

write_stripes_fli "$flitool" "$work/stripes.fli"

# Runs $1 in an xterm of 120 x 50 cells of 6 x 13 pixels (720 x 650 pixels)
# with DISPLAY unset, saving the terminal's modes before and after and the
# program's status.
run_in_xterm() {
  cat >"$work/run.sh" <<SCRIPT
#!/bin/sh
cd "$work"
stty -g >modes.before
env -u DISPLAY -u WAYLAND_DISPLAY $1 2>stderr
echo \$? >status
stty -g >modes.after
exec sleep 60
SCRIPT
  chmod +x "$work/run.sh"
  rm -f "$work/status"
  xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -geometry 120x50+0+0 -fn fixed \
    -e "$work/run.sh" &
  xterm_pid=$!
  window=$(window_of "$xterm_pid" 10)
  [ -n "$window" ] || fail "$1: no xterm window"
}

# The terminal's pixels as RGB bytes in $work/shot.rgb, and their width and
# height in $shot_size: the window inside its frame, which is the text area
# and xterm's white inner border around it.
screenshot() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window")"
  shot_size="$WIDTH $HEIGHT"
  import -window root -crop "${WIDTH}x$HEIGHT+1+1" "$work/shot.png" &&
    convert "$work/shot.png" -depth 8 rgb:"$work/shot.rgb"
}

# Checks the screenshot: the row of pixels through the middle of the picture
# changes colour between red and blue as many times as the picture does
# (319), and a line of text (black on white) lies below the picture
# when $1 is "status".
check_picture() {
  python3 - "$work/shot.rgb" $shot_size "$1" <<'PYTHON'
import sys
data = open(sys.argv[1], 'rb').read()
width, height, status = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "status"
red, blue, black, white = b'\xff\x00\x00', b'\x00\x00\xff', b'\x00\x00\x00', b'\xff\xff\xff'
pixels = [data[i:i + 3] for i in range(0, len(data), 3)]
def row(y):
    return pixels[y * width:(y + 1) * width]
striped = [y for y in range(height) if red in row(y)]
if not striped:
    sys.exit("no red pixel on the screen")
middle = row((striped[0] + striped[-1]) // 2)
stripes = [p for p in middle if p in (red, blue)]
changes = sum(1 for a, b in zip(stripes, stripes[1:]) if a != b)
if changes != 319:
    sys.exit(f"{changes} colour changes along the row, not 319")
def changes_along(y):
    return sum(1 for a, b in zip(row(y), row(y)[1:]) if a != b)
# Text changes between black and white many times along a row; the black
# border between the white inner borders only twice.
if status and not any(changes_along(y) > 10 for y in range(striped[-1] + 1, height)):
    sys.exit("no line of text under the picture")
print(len(stripes))
PYTHON
}

finished_in_xterm() {
  local what=$1 status=$2
  has_status() { [ -s "$work/status" ]; }
  wait_for has_status || { fail "$what: the program did not end"; return; }
  [ "$(cat "$work/status")" = "$status" ] || fail "$what: status $(cat "$work/status"), not $status"
  cmp -s "$work/modes.before" "$work/modes.after" || fail "$what: terminal modes not restored"
  [ ! -s "$work/stderr" ] || fail "$what: wrote $(cat "$work/stderr")"
  # Back on the normal screen, which shows nothing: no picture is left.
  screenshot
  python3 -c "import sys; d = open(sys.argv[1], 'rb').read()
sys.exit(any(d[i:i + 3] == b'\xff\x00\x00' for i in range(0, len(d), 3)))" "$work/shot.rgb" ||
    fail "$what: the picture is still shown"
  kill "$xterm_pid"
  wait "$xterm_pid" 2>/dev/null
  xterm_pid=
}

keep_going=1
# Keeps the width of the picture, in pixels, in $work/width.
shows_picture() { screenshot && check_picture "$1" 2>"$work/check" >"$work/width"; }

# 1. flitool play: every stripe, the status line below; q ends it.
run_in_xterm "'$flitool' play stripes.fli"
wait_for shows_picture status || fail "play: $(cat "$work/check")"
# A larger terminal: the picture is drawn again, larger, every stripe shown.
small=$(cat "$work/width")
xdotool windowsize "$window" 900 700
larger() { shows_picture status && [ "$(cat "$work/width")" -gt "$small" ]; }
wait_for larger || fail "resized: $(cat "$work/check"), $(cat "$work/width") pixels wide, was $small"
xdotool windowfocus --sync "$window" key q
finished_in_xterm "play" 0

# 2. fliplayer chooses sixel by itself; a key ends it.
run_in_xterm "'$player' stripes.fli"
wait_for shows_picture none || fail "fliplayer: $(cat "$work/check")"
xdotool windowfocus --sync "$window" key x
finished_in_xterm "fliplayer" 0

passes PASS
