#!/bin/bash
# Plays in a real terminal (a tmux pane) with no window system: the picture's
# colour fills the fitted picture area, resizing re-fits it, and a key, Ctrl-C,
# SIGQUIT, SIGPIPE, a fault or a stop leaves the shell usable with the cursor shown and the
# terminal's modes as they were. Ctrl-S is a key, and with output stopped a
# key or a signal still ends the player. With no terminal either, or one that
# cannot show colour (TERM dumb or unset), there is no screen. The picture is
# in 24-bit colour where COLORTERM says the terminal has it (truecolor), and in
# the 256-colour palette where it does not.
#
# Usage: terminal_test.sh PATH_TO_FLIPLAYER
set -u

player=$(realpath "$1")
. "$(dirname "$0")/common.sh"

start_terminal_test

# One frame record whose colour chunk sets palette entry 0, the colour of the
# whole cleared screen, to (63, 21, 42): 24-bit (255, 85, 170) on the terminal,
# and in the 256-colour palette the cube's (255, 95, 175), index 205.
fli="$work/colour.fli"
write_colour_fli "$fli"
colour='255;85;170'
black_24=$'\e\\[[0-9;]*48;2;0;0;0m'
pink_24=$'\e\\[[0-9;]*48;2;'"$colour"'m'
black_256=$'\e\\[[0-9;]*48;5;16m'
pink_256=$'\e\\[[0-9;]*48;5;205m'

# The same record followed by one whose frame magic is F1FB: a fault found
# while the picture is shown.
faulty="$work/faulty.fli"
{
  printf '\xad\x00\x00\x00\x11\xaf\x01\x00\x40\x01\xc8\x00'  # size 173, frames 1
  head -c 116 /dev/zero
  tail -c +129 "$fli"
  printf '\x10\x00\x00\x00\xfb\xf1\x00\x00'
  head -c 8 /dev/zero
} >"$faulty"

# With no window system and no terminal there is still no screen.
env -u DISPLAY -u WAYLAND_DISPLAY "$player" "$fli" >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" -eq 255 ] || fail "no terminal: status $status, not 255"
cmp -s "$work/err" <(printf '\n Unable to setup screen') || fail "no terminal: message $(od -c "$work/err")"
[ ! -s "$work/out" ] || fail "no terminal: something was written to standard output"

# Three records whose colour chunks set entry 0 to pink, green, pink: after
# the first pass the picture changes colour at every record, so that the
# player writes to the terminal all the time.
cycle="$work/cycle.fli"
{
  printf '\xd7\x00\x00\x00\x11\xaf\x02\x00\x40\x01\xc8\x00'  # size 215, frames 2
  head -c 116 /dev/zero
  for rgb in '\x3f\x15\x2a' '\x00\x3f\x00' '\x3f\x15\x2a'; do
    printf '\x1d\x00\x00\x00\xfa\xf1\x01\x00'
    head -c 8 /dev/zero
    printf '\x0d\x00\x00\x00\x0b\x00\x01\x00\x00\x01'
    printf "$rgb"
  done
} >"$cycle"

playing() { [ "$(pane_value '#{alternate_on}')" = 1 ] && tmux_ capture-pane -e -p -t t | grep -q "$colour"; }

# Every line of the pane: `border` black cells, then `width` cells of the
# picture's colour, then black border again (which the capture may leave out;
# -N keeps the trailing spaces that it trims otherwise). In 24-bit colour
# unless `black` and `pink` say otherwise.
picture_fills() {
  local border=$1 width=$2 rows=$3 black=${4:-$black_24} pink=${5:-$pink_24}
  local line count=0
  while IFS= read -r line; do
    line=${line//$'\e[39m'/}
    [[ $line =~ ^$black\ {$border}$pink\ {$width}($black|$) ]] || return 1
    count=$((count + 1))
  done < <(tmux_ capture-pane -N -e -p -t t)
  [ "$count" -eq "$rows" ]
}

run_player() {
  tmux_ send-keys -t t "env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor '$player' $1" Enter
}
start_player() {
  run_player colour.fli
  wait_for playing || fail "$1: the picture's colour never appeared"
}



# A key ends playback with status 0.
start_player "key"
# 24 rows are 48 half-rows: a picture 64 wide with 8 columns of border each side.
wait_for picture_fills 8 64 24 || fail "key: picture not fitted to 80 x 24"
[ "$(pane_value '#{cursor_flag}')" = 0 ] || fail "key: cursor shown while playing"
tmux_ resize-window -t t -x 100 -y 30
# 30 rows: 60 half-rows, a picture 80 wide with 10 columns of border each side.
wait_for picture_fills 10 80 30 || fail "resize: picture not re-fitted to 100 x 30"
tmux_ resize-window -t t -x 80 -y 24
wait_for picture_fills 8 64 24 || fail "resize: picture not re-fitted to 80 x 24"
tmux_ send-keys -t t q
finished "key" 0

# Without COLORTERM, or with one that names no 24-bit colour, the picture and
# its border are drawn in the 256-colour palette.
for colorterm in "-u COLORTERM" "COLORTERM=yes"; do
  tmux_ send-keys -t t "env -u DISPLAY -u WAYLAND_DISPLAY $colorterm '$player' colour.fli" Enter
  wait_for picture_fills 8 64 24 "$black_256" "$pink_256" || fail "$colorterm: no 256-colour picture"
  tmux_ capture-pane -e -p -t t | grep -q '48;2;' && fail "$colorterm: a 24-bit colour was drawn"
  tmux_ send-keys -t t q
  finished "$colorterm" 0
done

# Ctrl-C ends the program by its signal, with the terminal restored; so do
# SIGQUIT and SIGPIPE.
start_player "Ctrl-C"
tmux_ send-keys -t t C-c
finished "Ctrl-C" 130
for signal in QUIT:131 PIPE:141; do
  start_player "SIG${signal%:*}"
  kill -"${signal%:*}" "$(ps -o pid= --ppid "$(pane_value '#{pane_pid}')" | tr -d ' ')"
  finished "SIG${signal%:*}" "${signal#*:}"
done

# A fault's message comes after the restore, so it stays on the normal screen.
run_player faulty.fli
wait_for shows '^ Frame Magic number of f1fb not knownready\$$' || fail "fault: message not on the normal screen"
finished "fault" 255

# A terminal that says it cannot show colour, or says nothing, is no screen:
# the player stops before touching it.
for term in "TERM=dumb" "-u TERM"; do
  tmux_ send-keys -t t "env -u DISPLAY -u WAYLAND_DISPLAY $term COLORTERM=truecolor '$player' colour.fli" Enter
  wait_for shows '^ Unable to setup screenready\$$' || fail "$term: no message on the normal screen"
  finished "$term" 255
done

# Ctrl-S is a key like any other: output flow control is off while playing,
# so it cannot stop the terminal's output and the player with it.
start_player "Ctrl-S"
tmux_ send-keys -t t C-s
finished "Ctrl-S" 0

# Output stopped from elsewhere (as a terminal that stops reading would):
# a key, SIGTERM and SIGHUP still end the player, which gives up the bytes the
# terminal does not take. Once output resumes, the shell is back, with the
# terminal's modes restored; the screen's sequences were lost with the output.
output_flow() {
  python3 -c 'import os, sys, termios
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NOCTTY)
termios.tcflow(fd, termios.TCOOFF if sys.argv[2] == "off" else termios.TCOON)' "$(pane_value '#{pane_tty}')" "$1"
}
player_gone() { ! kill -0 "$player_pid" 2>/dev/null; }
for way_out in key TERM HUP; do
  case $way_out in key) status=0 ;; TERM) status=143 ;; HUP) status=129 ;; esac
  run_player cycle.fli
  wait_for playing || fail "stopped output, $way_out: the picture never appeared"
  player_pid=$(ps -o pid= --ppid "$(pane_value '#{pane_pid}')" | tr -d ' ')
  [ -n "$player_pid" ] || fail "stopped output, $way_out: no player process"
  output_flow off
  if [ "$way_out" = key ]; then tmux_ send-keys -t t q; else kill -"$way_out" "$player_pid"; fi
  wait_tries=150 wait_for player_gone
  ended=$?
  output_flow on
  if [ "$ended" != 0 ]; then
    kill -KILL "$player_pid" 2>/dev/null
    fail "stopped output, $way_out: the player did not end"
  fi
  tmux_ send-keys -t t "s=\$?; printf '\\033[?1049l\\033[?25h\\033[?7h'; clear; echo status=\$s" Enter
  wait_for shows "^status=$status\$" || fail "stopped output, $way_out: exit status is not $status"
  modes_restored "stopped output, $way_out"
done

# A stop gives the terminal back; resuming brings the whole picture back.
start_player "stop"
tmux_ send-keys -t t C-z
wait_for shows 'Stopped' || fail "stop: the shell did not report the stop"
finished "stop" 148
tmux_ send-keys -t t 'fg' Enter
wait_for playing || fail "resume: the picture did not come back"
wait_for picture_fills 8 64 24 || fail "resume: picture not redrawn in full"
tmux_ send-keys -t t q
finished "resume" 0

echo "all terminal checks passed"
