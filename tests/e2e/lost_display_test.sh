#!/bin/bash
# Plays in a window on a private Xvfb server, started from a real terminal (a
# tmux pane), and takes the display away while the picture is shown: the X
# server ends, or the player's connection is killed as `xdotool windowkill`
# does. Either way the terminal gets its modes back, one line names the lost
# display, and the status is 255, as for a fault. A window destroyed by
# another client is the window closed: status 0, the terminal restored.
#
# Usage: lost_display_test.sh PATH_TO_FLIPLAYER
set -u

player=$(realpath "$1")
. "$(dirname "$0")/common.sh"
prepare_window_test tmux

write_colour_fli "$work/colour.fli"

start_tmux_shell

for way in server-ends windowkill; do
  start_xvfb "$way"
  tmux_ send-keys -t t "DISPLAY=$DISPLAY '$player' colour.fli" Enter
  player_running() { player_pid=$(ps -o pid= --ppid "$(tmux_ display -p -t t '#{pane_pid}')" | tr -d ' ') && [ -n "$player_pid" ]; }
  wait_for player_running || fail "$way: the player did not start"
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$player_pid" | head -n 1)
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
# closed: status 0, the terminal restored, nothing from Xlib on the screen.
start_xvfb windowclose
tmux_ send-keys -t t "DISPLAY=$DISPLAY '$player' colour.fli" Enter
wait_for player_running || fail "windowclose: the player did not start"
window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$player_pid" | head -n 1)
[ -n "$window" ] || fail "windowclose: no window"
xdotool windowclose "$window"
finished windowclose 0
shows "X Error" && fail "windowclose: Xlib wrote an error"
player_pid=
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=

echo "all lost display checks passed"
