#!/bin/bash
# Plays in a real window on a private Xvfb server: the window is titled with
# the file's name and opens at 960 x 720; the cleared screen is all black; a
# resized window shows the picture at 4:3 between black bars; a key and the
# close button end the player with status 0, Ctrl-C keeps its default action;
# standard input is never taken for keys, even one that never ends; with no
# window system and no terminal the player cannot set up a screen.
#
# Usage: window_test.sh PATH_TO_FLIPLAYER
set -u

player=$1
. "$(dirname "$0")/common.sh"
prepare_window_test

keep_going=1
start_xvfb

# One frame record without chunks: the picture stays the cleared screen.
black="$work/black.fli"
{
  # File header: size 144, magic AF11, frames 0 (one record), 320 x 200.
  printf '\x90\x00\x00\x00\x11\xaf\x00\x00\x40\x01\xc8\x00'
  head -c 116 /dev/zero
  # Frame header: size 16, magic F1FA, no chunks, 8 unused bytes.
  printf '\x10\x00\x00\x00\xfa\xf1\x00\x00'
  head -c 8 /dev/zero
} >"$black"

# The whole screen in palette entry 0, set to (255, 85, 170).
colour="$work/colour.fli"
write_colour_fli "$colour"

# Starts the player on a file with no standard input and waits for its window.
start_player() {
  "$player" "$1" </dev/null >"$work/stdout" 2>"$work/stderr" &
  player_pid=$!
  window=$(window_of "$player_pid" 10)
  [ -n "$window" ]
}

# Waits a few seconds for the player to end; sets `status`, or fails.
finish_player() {
  if wait_for not_running "$player_pid"; then
    wait "$player_pid"
    status=$?
  else
    fail "$1: the player is still running"
    kill -KILL "$player_pid"
    wait "$player_pid"
    status=killed
  fi
  player_pid=
}

# The screenshot's region WxH+X+Y is all one colour, given as r,g,b.
region_is() {
  local region=$1 expected=$2 found
  found=$(convert "$work/shot.png" -crop "$region" +repage \
    -format '%k %[fx:round(255*p{0,0}.r)],%[fx:round(255*p{0,0}.g)],%[fx:round(255*p{0,0}.b)]' info:)
  [ "$found" = "1 $expected" ]
}
black_window() {
  import -window "$window" "$work/shot.png" 2>/dev/null &&
    [ "$(identify -format '%wx%h' "$work/shot.png")" = "$1" ] && region_is "$1+0+0" 0,0,0
}
letterboxed() {
  import -window "$window" "$work/shot.png" 2>/dev/null &&
    [ "$(identify -format '%wx%h' "$work/shot.png")" = 1000x500 ] &&
    region_is 166x500+0+0 0,0,0 &&
    region_is 667x500+166+0 255,85,170 &&
    region_is 167x500+833+0 0,0,0
}

# 1. The cleared screen, ended by a key.
if start_player "$black"; then
  name=$(xdotool getwindowname "$window")
  [ "$name" = black.fli ] || fail "window title is '$name', not the file's name"
  wait_for black_window 960x720 || fail "the cleared screen is not an all black 960x720 window"
  xdotool windowfocus --sync "$window" && xdotool key space
  finish_player "after a key"
  [ "$status" = 0 ] || fail "after a key the status is $status, not 0"
  [ -s "$work/stderr" ] && fail "standard error: $(cat "$work/stderr")"
else
  fail "no window for black.fli"
fi

# 2. A picture in a resized window, ended by the close button.
if start_player "$colour"; then
  xdotool windowsize --sync "$window" 1000 500
  wait_for letterboxed || fail "the 1000x500 window does not show the picture at 667x500 between black bars"
  close_window "$window"
  finish_player "after the close button"
  [ "$status" = 0 ] || fail "after the close button the status is $status, not 0"
  [ -s "$work/stderr" ] && fail "standard error: $(cat "$work/stderr")"
else
  fail "no window for colour.fli"
fi

# 3. Ctrl-C keeps its default action: the player dies of SIGINT. Job control
# keeps the background player from starting with SIGINT ignored.
set -m
start_player "$black"
started=$?
set +m
if [ "$started" = 0 ]; then
  kill -INT "$player_pid"
  finish_player "after SIGINT"
  [ "$status" = 130 ] || fail "after SIGINT the status is $status, not 130 (killed by SIGINT)"
else
  fail "no window for the SIGINT run"
fi

# 4. Standard input is never read for keys, not even one that never ends (it
# may be the file played): the player plays on until a key in its window.
for source in zero yes; do
  if [ "$source" = zero ]; then
    "$player" "$black" </dev/zero >"$work/stdout" 2>"$work/stderr" &
  else
    yes | "$player" "$black" >"$work/stdout" 2>"$work/stderr" &
  fi
  player_pid=$!
  window=$(window_of "$player_pid" 10)
  if [ -n "$window" ] && running "$player_pid"; then
    xdotool windowfocus --sync "$window" && xdotool key space
    finish_player "with standard input from $source, after a key"
    [ "$status" = 0 ] || fail "with standard input from $source the status is $status, not 0"
    [ -s "$work/stderr" ] && fail "with standard input from $source standard error: $(cat "$work/stderr")"
  else
    fail "with standard input from $source the player did not play on"
    kill -KILL "$player_pid" 2>/dev/null
    wait "$player_pid"
  fi
done

# 5. No window system and no terminal: the screen cannot be set up.
env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR \
  "$player" "$black" </dev/null >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" = 255 ] || fail "with no display the status is $status, not 255"
printf '\n Unable to setup screen' >"$work/expected"
cmp -s "$work/stderr" "$work/expected" || fail "with no display standard error is '$(od -c "$work/stderr")'"
[ -s "$work/stdout" ] && fail "with no display standard output is '$(cat "$work/stdout")'"

passes "all window checks passed"
