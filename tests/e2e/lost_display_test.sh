#!/bin/bash
# Plays in a window on a private Xvfb server, started from a real terminal (a
# tmux pane), and takes the display away while the picture is shown: the X
# server ends, or the player's connection is killed as `xdotool windowkill`
# does. Either way the terminal gets its modes back, one line names the lost
# display, and the status is 255, as for a fault. A window destroyed by
# another client, at any moment, is the window closed: status 0, the terminal
# restored, in fliplayer and in flitool play.
#
# Usage: lost_display_test.sh PATH_TO_FLIPLAYER [PATH_TO_FLITOOL]
set -u

player=$(realpath "$1")
flitool=${2:+$(realpath "$2")}
. "$(dirname "$0")/common.sh"
prepare_window_test tmux

write_colour_fli "$work/colour.fli"

start_tmux_shell

for way in server-ends windowkill; do
  start_xvfb "$way"
  tmux_ send-keys -t t "DISPLAY=$DISPLAY '$player' colour.fli" Enter
  player_running() { player_pid=$(ps -o pid= --ppid "$(tmux_ display -p -t t '#{pane_pid}')" | tr -d ' ') && [ -n "$player_pid" ]; }
  wait_for player_running || fail "$way: the player did not start"
  window=$(window_of "$player_pid" 20)
  [ -n "$window" ] || fail "$way: no window; $(xdotool search --name . 2>&1 | head -n 3)"
  if [ "$way" = server-ends ]; then
    kill "$xvfb_pid"
  else
    xdotool windowkill "$window"
  fi
  wait_for shows "^ Display $DISPLAY lostready\\$\$" || fail "$way: no one-line message naming $DISPLAY"
  tmux_ send-keys -t t 'echo status=$?' Enter
  wait_for shows '^status=255$' || fail "$way: exit status is not 255"
  modes_restored "$way"
  player_pid=
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
done

# A window destroyed by another client (`xdotool windowclose`) is the window
# closed, at whatever moment it comes: as soon as the window shows, while the
# first pictures are shown, or later. Status 0, the terminal restored, nothing
# from Xlib on the screen. Both programs that open a window.
start_xvfb windowclose
programs=("'$player' colour.fli")
[ -n "$flitool" ] && programs+=("'$flitool' play colour.fli")
for program in "${programs[@]}"; do
  for delay in 0 0 0.02 0.05 0.1 0.2 0.5 1; do
    case="$(basename "${program%% *}" | tr -d "'") windowclose after ${delay}s"
    tmux_ send-keys -t t "DISPLAY=$DISPLAY $program" Enter
    wait_for player_running || fail "$case: the player did not start"
    window=$(window_of "$player_pid" 20)
    [ -n "$window" ] || fail "$case: no window"
    sleep "$delay"
    xdotool windowclose "$window"
    wait_for last_line_is_prompt || fail "$case: the program did not end"
    shows "X Error" && fail "$case: Xlib wrote an error"
    finished "$case" 0
    player_pid=
  done
done
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=

echo "all lost display checks passed"
