#!/bin/bash
# flitool play in a real window on a private Xvfb server: the title names the
# file and the frame, which advances at the file's pace; Space holds it, Right
# steps it (twenty Right sent at once step twenty frames), Left goes back, q,
# Ctrl-C, the close button and the window destroyed by another client end
# with status 0; an FLC file of 320 x 200 opens a window of 4:3 shape, one of
# 128 x 128 a square, one of 20000 x 100 a window scaled down to fit;
# a file with no frame says so; --once ends by itself; with no window system
# and no terminal it says so. Without the test data folder, the bundled demo
# stands in for a.fli, and FLC files made of its pictures for the FLC files.
#
# Usage: play_window_test.sh PATH_TO_FLITOOL TESTDATA_DIR DEMO
set -u

flitool=$1
testdata=${FLI_TESTDATA_DIR:-$2}
demo=$3
. "$(dirname "$0")/common.sh"
prepare_window_test

if [ -d "$testdata" ]; then
  fli=$testdata/real/a.fli fli_frames=384
  flc_wide=$testdata/flc/2422.flc flc_square=$testdata/flc/hopper.fli
else
  echo "no test data folder $testdata: playing the bundled demo and FLC files made of it"
  fli=$demo fli_frames=120
  make_demo_flc_files "$flitool" "$demo"
  flc_wide=$work/demo.flc flc_square=$work/square.flc
fi
fli_name=$(basename "$fli")

keep_going=1
start_xvfb

start_play() {
  "$flitool" play "$@" </dev/null >"$work/stdout" 2>"$work/stderr" &
  player_pid=$!
  window=$(window_of "$player_pid" 10)
  [ -n "$window" ]
}

finish_play() {
  if wait_for not_running "$player_pid"; then
    wait "$player_pid"
    status=$?
  else
    fail "$1: flitool play is still running"
    kill -KILL "$player_pid"
    wait "$player_pid"
    status=killed
  fi
  player_pid=
}

title() { xdotool getwindowname "$window"; }
# The frame number in a title such as "a.fli  12/384  14 fps".
frame() { title | sed -n 's|.*  \([0-9]*\)/[0-9]*  .*|\1|p'; }
key() { xdotool key --window "$window" "$@"; }

# 1. a.fli (or the demo) at 14 frames a second, paused, stepped, stepped back, ended by q.
if start_play "$fli"; then
  has_frame() { [ -n "$(frame)" ]; }
  wait_for has_frame || fail "title is '$(title)'"
  first=$(frame)
  sleep 1
  second=$(frame)
  [[ "$(title)" =~ ^"$fli_name"\ \ [0-9]+/$fli_frames\ \ 14\ fps$ ]] || fail "title is '$(title)'"
  # About 14 frames in that second; the window's clock is the machine's, so
  # only a wide band is asked for.
  advanced=$((second - first))
  [ "$advanced" -ge 5 ] && [ "$advanced" -le 30 ] || fail "the frame went from $first to $second in a second"

  key space
  paused() { [[ "$(title)" == *"  paused" ]]; }
  wait_for paused || fail "Space did not pause: '$(title)'"
  held=$(frame)
  sleep 0.5
  [ "$(frame)" = "$held" ] || fail "paused at $held, the frame moved on to $(frame)"

  key Right
  at() { [ "$(frame)" = "$1" ]; }
  wait_for at $((held + 1)) || fail "Right went from $held to $(frame)"
  key Left Left
  wait_for at $((held - 1)) || fail "Left twice went from $((held + 1)) to $(frame)"
  paused || fail "stepping ended the pause: '$(title)'"
  # Up and Down double and halve the speed; Home goes back to the first frame.
  key Up
  speed() { [[ "$(title)" == *"  $1 fps  paused" ]]; }
  wait_for speed 28 || fail "Up did not double the speed: '$(title)'"
  key Down Down
  wait_for speed 7 || fail "Down twice did not halve it: '$(title)'"
  key Home
  wait_for at 1 || fail "Home went from $((held - 1)) to $(frame)"
  # Twenty Right as fast as they can be sent: twenty frames, none lost.
  xdotool key --window "$window" --delay 0 $(printf 'Right %.0s' $(seq 20))
  wait_for at 21 || fail "20 Right went from 1 to $(frame)"
  sleep 0.3
  at 21 || fail "20 Right went from 1 to $(frame)"

  key q
  finish_play "after q"
  [ "$status" = 0 ] || fail "after q the status is $status, not 0"
  [ -s "$work/stderr" ] && fail "standard error: $(cat "$work/stderr")"
else
  fail "no window for $fli_name"
fi

# Escape ends it too.
if start_play "$fli"; then
  wait_for has_frame || fail "title is '$(title)'"
  key Escape
  finish_play "after Escape"
  [ "$status" = 0 ] || fail "after Escape the status is $status, not 0"
else
  fail "no window for $fli_name"
fi

# Ctrl-C (SIGINT) ends it as q does: status 0, the window closed. Job control
# keeps the background run from starting with SIGINT ignored.
set -m
start_play "$fli"
started=$?
set +m
if [ "$started" = 0 ]; then
  wait_for has_frame || fail "title is '$(title)'"
  kill -INT "$player_pid"
  finish_play "after SIGINT"
  [ "$status" = 0 ] || fail "after SIGINT the status is $status, not 0"
  [ -s "$work/stderr" ] && fail "standard error after SIGINT: $(cat "$work/stderr")"
else
  fail "no window for $fli_name"
fi

# 2. FLC files: 2422.flc (320 x 200) at 4:3, hopper.fli (128 x 128) square;
# the close button ends them.
for case in "$flc_wide 4 3" "$flc_square 1 1"; do
  read -r file across down <<<"$case"
  if start_play "$file"; then
    size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
    width=${size%x*}
    height=${size#*x}
    [ $((width * down)) = $((height * across)) ] || fail "$file: window $size is not $across:$down"
    titled() { [[ "$(title)" == "$(basename "$file")  "[0-9]*/* ]]; }
    wait_for titled || fail "$file: title is '$(title)'"
    close_window "$window"
    finish_play "$file after the close button"
    [ "$status" = 0 ] || fail "$file: after the close button the status is $status, not 0"
  else
    fail "no window for $file"
  fi
done

# A window destroyed by another client is the window closed: status 0, and
# nothing from Xlib on standard error.
if start_play "$fli"; then
  wait_for has_frame || fail "title is '$(title)'"
  xdotool windowclose "$window"
  finish_play "after windowclose"
  [ "$status" = 0 ] || fail "after windowclose the status is $status, not 0"
  [ -s "$work/stderr" ] && fail "after windowclose, standard error: $(cat "$work/stderr")"
else
  fail "no window for $fli_name"
fi

# An FLC picture wider than the renderer's textures (20000 x 100, one frame
# of colour 0 set to (255, 85, 170)) is shown, scaled down to fit.
python3 - "$work/wide.flc" <<'EOF'
import struct, sys
colour = struct.pack("<HBB", 1, 0, 1) + bytes([255, 85, 170])
chunk = struct.pack("<IH", 6 + len(colour), 4) + colour + b"\0"
record = struct.pack("<IHH", 16 + len(chunk), 0xF1FA, 1) + bytes(8) + chunk
header = bytearray(128)
struct.pack_into("<IHHHHHHI", header, 0, 128 + len(record), 0xAF12, 1, 20000, 100, 8, 3, 100)
open(sys.argv[1], "wb").write(bytes(header) + record)
EOF
if start_play "$work/wide.flc"; then
  wide_titled() { [[ "$(title)" == "wide.flc  1/1  "* ]]; }
  wait_for wide_titled || fail "wide.flc: title is '$(title)'"
  # The picture is 1/200 as tall as wide: a thin strip across the window's
  # middle, in the frame's colour once it has been presented.
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  centre_shown() {
    import -window "$window" "$work/wide.png" &&
      centre=$(convert "$work/wide.png" -format "%[pixel:p{$((${size%x*} / 2)),$((${size#*x} / 2))}]" info:) &&
      [ "$centre" = "srgb(255,85,170)" ]
  }
  wait_for centre_shown || fail "wide.flc: the window's centre is $centre"
  key q
  finish_play "wide.flc"
  [ "$status" = 0 ] || fail "wide.flc: status $status, not 0"
  [ -s "$work/stderr" ] && fail "wide.flc: standard error: $(cat "$work/stderr")"
else
  fail "no window for a picture of 20000 x 100: $(cat "$work/stderr")"
fi

# A file with no frame (an FLI header counting 5, then nothing) ends with one
# line and status 255.
{
  printf '\x80\x00\x00\x00\x11\xaf\x05\x00\x40\x01\xc8\x00'
  head -c 116 /dev/zero
} >"$work/empty.fli"
timeout 20 "$flitool" play "$work/empty.fli" </dev/null >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" = 255 ] || fail "empty.fli: status $status, not 255"
[ "$(cat "$work/stderr")" = "flitool: $work/empty.fli: no frames" ] || fail "empty.fli: '$(cat "$work/stderr")'"

# 3. --once ends by itself after the last frame's time: 27 frames (the
# demo's FLC: 10) at 10 a second.
if start_play "$flc_wide" --once --fps 10; then
  finish_play "--once"
  [ "$status" = 0 ] || fail "--once: status $status, not 0"
else
  fail "no window for --once"
fi

# 4. With no window system and no terminal, it says so: status 1.
env -u DISPLAY -u WAYLAND_DISPLAY "$flitool" play "$fli" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "no window and no terminal: status $status, not 1"
expected="flitool: $fli: no window system and no terminal to play it in"
[ "$(cat "$work/err")" = "$expected" ] || fail "no window and no terminal: '$(cat "$work/err")'"
[ -s "$work/out" ] && fail "no window and no terminal: standard output '$(cat "$work/out")'"

# 5. --terminal and a mode named play in the terminal alone, even where the
# window system answers: with no terminal either, the same message.
for option in --terminal "--terminal-graphics sixel"; do
  # shellcheck disable=SC2086 # the option and its value are two words
  timeout 20 "$flitool" play $option "$fli" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 1 ] || fail "$option with a window system: status $status, not 1 (124: a window was opened)"
  [ "$(cat "$work/err")" = "$expected" ] || fail "$option with a window system: '$(cat "$work/err")'"
done

passes "PASS"
