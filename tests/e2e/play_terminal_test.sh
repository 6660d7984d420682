#!/bin/bash
# flitool play in a real terminal (a tmux pane) with no window system: the
# status line under the picture shows the frame advancing; Space holds it,
# Right steps it, Left goes back; the picture is drawn in the 256-colour
# palette unless COLORTERM says 24-bit; q, Ctrl-C (as q), SIGPIPE and a fault
# end it with the terminal given back as the player gives it back, the fault's message on the
# normal screen. A burst of 1000 arrow keys is every key and no Esc; a picture
# in tmux is drawn with half blocks. Without the test data folder, the bundled
# demo plays as a.fli.
#
# Usage: play_terminal_test.sh PATH_TO_FLITOOL TESTDATA_DIR DEMO
set -u

flitool=$(realpath "$1")
testdata=${FLI_TESTDATA_DIR:-$2}
demo=$3
if [ -d "$testdata" ]; then
  source_fli=$(realpath "$testdata/real/a.fli") frames=384
else
  echo "no test data folder $testdata: playing the bundled demo"
  source_fli=$demo frames=120
fi
. "$(dirname "$0")/common.sh"

start_terminal_test

# The file cut inside its frame record 49: a fault while the picture is shown.
cut=$("$flitool" info "$source_fli" | awk '$1 == 49 { print $2 + 100 }')
[ -n "$cut" ] || fail "no record 49 in $source_fli"
head -c "$cut" "$source_fli" >"$work/cut.fli"
cp "$source_fli" "$work/a.fli"

# The status line, the pane's last: "a.fli  12/384  14 fps".
status_line() { pane_text | tail -n 1; }
frame() { status_line | sed -n "s|.*a\\.fli  \\([0-9]*\\)/$frames  .*|\\1|p"; }
has_frame() { [ -n "$(frame)" ]; }
at() { [ "$(frame)" = "$1" ]; }
paused() { [[ "$(status_line)" == *"  paused"* ]]; }

play() {
  tmux_ send-keys -t t "env -u DISPLAY -u WAYLAND_DISPLAY $1 '$flitool' play $2" Enter
}

# 1. 256 colours; the frame advances, Space holds it, Right and Left step it.
play "-u COLORTERM" a.fli
wait_for has_frame || fail "no status line"
[[ "$(status_line)" =~ a\.fli\ \ [0-9]+/$frames\ \ 14\ fps ]] || fail "status line is '$(status_line)'"
tmux_ capture-pane -e -p -t t >"$work/screen"
grep -q $'\e\\[[0-9;]*[34]8;5;' "$work/screen" || fail "no 256-colour escapes"
grep -q $'\e\\[[0-9;]*[34]8;2;' "$work/screen" && fail "24-bit escapes without COLORTERM"
first=$(frame)
sleep 1
second=$(frame)
advanced=$((second - first))
[ "$advanced" -ge 5 ] && [ "$advanced" -le 30 ] || fail "the frame went from $first to $second in a second"
tmux_ send-keys -t t Space
wait_for paused || fail "Space did not pause"
held=$(frame)
sleep 0.5
at "$held" || fail "paused at $held, the frame moved on to $(frame)"
tmux_ send-keys -t t Right
wait_for at $((held + 1)) || fail "Right went from $held to $(frame)"
tmux_ send-keys -t t Left
tmux_ send-keys -t t Left
wait_for at $((held - 1)) || fail "Left twice went from $((held + 1)) to $(frame)"
tmux_ send-keys -t t q
finished "q" 0

# 2. 24-bit colour when COLORTERM says so; Ctrl-C ends it as q does. SIGPIPE
# ends it by its signal, the terminal given back.
play "COLORTERM=truecolor" a.fli
wait_for has_frame || fail "truecolor: no status line"
tmux_ capture-pane -e -p -t t >"$work/screen"
grep -q $'\e\\[[0-9;]*[34]8;2;' "$work/screen" || fail "no 24-bit escapes with COLORTERM=truecolor"
tmux_ send-keys -t t C-c
finished "Ctrl-C" 0
play "" a.fli
wait_for has_frame || fail "SIGPIPE: no status line"
kill -PIPE "$(ps -o pid= --ppid "$(pane_value '#{pane_pid}')" | tr -d ' ')"
finished "SIGPIPE" 141

# 3. A burst of 1000 Up keys, which tmux passes on in reads that end inside
# their escape sequences: each is a key (Faster), none is taken for Esc.
play "" a.fli
wait_for has_frame || fail "burst: no status line"
tmux_ send-keys -t t $(printf 'Up %.0s' $(seq 1000))
sleep 1
has_frame || fail "1000 Up ended the player"
[[ "$(status_line)" =~ a\.fli\ \ [0-9]+/$frames\ \ 14\ fps ]] && fail "1000 Up left the speed at 14 fps"
tmux_ send-keys -t t q
finished "burst" 0

# 4. In tmux, which passes no pixels on, a picture is drawn with half blocks.
write_stripes_fli "$flitool" "$work/stripes.fli"
play "" stripes.fli
stripes_frame() { status_line | grep -q 'stripes\.fli  1/1'; }
wait_for stripes_frame || fail "stripes: no status line"
pane_text | grep -q '[▀▄]' || fail "stripes: no half blocks"
tmux_ send-keys -t t q
finished "stripes" 0

# 5. A fault's message comes after the terminal is given back.
play "" cut.fli
wait_for shows '^flitool: cut.fli: Unexpected end of file in frame 49$' || fail "fault: message not on the normal screen"
finished "fault" 255

echo PASS
