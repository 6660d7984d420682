# Shared by the end-to-end tests; sourced, not run.

# Reports a failed check: with the pane's text when a tmux pane is running.
# A test stops at the first failure, unless it sets keep_going=1 first: it
# then goes on to its other checks, and passes() tells at its end whether all
# of them held.
failures=0
keep_going=0
fail() {
  echo "FAIL: $*"
  if [ -n "${socket:-}" ] && [ -S "$socket" ]; then
    echo "--- pane:"
    tmux_ capture-pane -p -t t
  fi
  failures=$((failures + 1))
  [ "$keep_going" = 1 ] || exit 1
}
# Prints $1 when no check failed, and has the test's status.
passes() {
  [ "$failures" = 0 ] && echo "$1"
  [ "$failures" = 0 ]
}

# Waits up to `wait_tries` tenths of a second (default five seconds) for a
# command to succeed.
wait_for() {
  for _ in $(seq "${wait_tries:-50}"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Starts a private Xvfb server in $work, on a display number it picks itself,
# and exports DISPLAY. Sets xvfb_pid; the caller kills it (end_window_test
# does). A server that does not start ends the test; $1, when given, names
# the case in the failure.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  display_known() { grep -q '^[0-9]' "$work/display"; }
  if ! wait_for display_known; then
    cat "$work/xvfb.log"
    keep_going=0
    fail "${1:+$1: }Xvfb did not start"
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
}

# Writes a file of one frame record whose colour chunk sets palette entry 0,
# the colour of the whole cleared screen, to (63, 21, 42): (255, 85, 170) on
# the screen.
write_colour_fli() {
  {
    # File header: size 157, magic AF11, frames 0 (one record), 320 x 200.
    printf '\x9d\x00\x00\x00\x11\xaf\x00\x00\x40\x01\xc8\x00'
    head -c 116 /dev/zero
    # Frame header: size 16 + 13, magic F1FA, one chunk, 8 unused bytes.
    printf '\x1d\x00\x00\x00\xfa\xf1\x01\x00'
    head -c 8 /dev/zero
    # Colour chunk: size 13, type 11; one packet: skip 0, count 1, then r, g, b.
    printf '\x0d\x00\x00\x00\x0b\x00\x01\x00\x00\x01\x3f\x15\x2a'
  } >"$1"
}

# Writes $2, an FLI file of one still picture made with flitool ($1): 320 x
# 200 pixels, rows 40 to 159 of them vertical stripes one pixel wide, red
# (255, 0, 0) and blue (0, 0, 255) by turns, the rows above and below grey.
# Written as a PNG first, from the format's plain meaning.
write_stripes_fli() {
  python3 - "$2.png" <<'PYTHON'
import struct, sys, zlib
width, height = 320, 200
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\0' + (bytes(x % 2 for x in range(width)) if 40 <= y < 160 else bytes([2]) * width)
                for y in range(height))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 3, 0, 0, 0))
png += chunk(b'PLTE', bytes([252, 0, 0, 0, 0, 252, 128, 128, 128]))
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PYTHON
  "$1" make "$2" "$2.png" >/dev/null || fail "flitool make of the stripes failed"
}

# For the tests that play FLC files when the test data is absent: writes, with
# flitool ($1), $work/demo.flc of the first ten pictures of the demo ($2), 320
# x 200, and $work/square.flc of one picture of 128 x 128 (a PNG written from
# the format's plain meaning).
make_demo_flc_files() {
  "$1" frames "$2" "$work/demo-frames" >/dev/null || fail "flitool frames of the demo failed"
  "$1" make "$work/demo.flc" "$work"/demo-frames/frame_000[0-9].png >/dev/null ||
    fail "flitool make of the demo's FLC failed"
  python3 - "$work/square.png" <<'PYTHON'
import struct, sys, zlib
size = 128
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\0' + bytes((x // 16 + y // 16) % 2 for x in range(size)) for y in range(size))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 3, 0, 0, 0))
png += chunk(b'PLTE', bytes([255, 255, 255, 0, 0, 128]))
png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PYTHON
  "$1" make "$work/square.flc" "$work/square.png" >/dev/null || fail "flitool make of the square FLC failed"
}

# For the window tests: checks the tools they need, and those named as
# arguments (exit 77, a skip, when one is missing), makes $work, and arranges
# that the player, Xvfb, a tmux server started with start_tmux_shell and
# $work are gone at exit.
prepare_window_test() {
  for tool in Xvfb xdotool import convert python3 "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  xvfb_pid=
  player_pid=
  trap end_window_test EXIT
}
end_window_test() {
  [ -n "${socket:-}" ] && tmux_ kill-server 2>/dev/null
  [ -n "$player_pid" ] && kill -KILL "$player_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

# Sends the close request a window manager sends for the close button.
close_window() {
  python3 - "$1" <<'EOF'
import ctypes, sys

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                            ctypes.POINTER(Event)]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
xlib.XCloseDisplay(display)
EOF
}

# The first visible window of process $1, waited for up to $2 seconds
# (default 10); nothing when none shows. xdotool's search walks the whole tree
# of windows and ends on an X error (BadWindow) when a window goes away under
# it, as windows do while a program starts or another ends: a search that
# ends so is made again.
window_of() {
  local found left end=$((SECONDS + ${2:-10}))
  while left=$((end - SECONDS)) && [ "$left" -gt 0 ]; do
    found=$(timeout "$left" xdotool search --sync --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && echo "$found" && return 0
    sleep 0.1
  done
  return 1
}

# The state of a process: running, or gone (a zombie counts as gone).
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}
not_running() { ! running "$1"; }

# For the terminal tests: makes $work and starts a private tmux shell there
# (start_tmux_shell); both are gone at exit.
start_terminal_test() {
  command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
  work=$(mktemp -d)
  trap 'tmux_ kill-server 2>/dev/null; rm -rf "$work"' EXIT
  start_tmux_shell
}

# Starts a private tmux server in $work with a plain interactive shell (prompt
# "ready$ ") in an 80 x 24 pane "t", no window system in its environment, its
# terminal modes saved in $work/modes.before. The caller ends the server.
start_tmux_shell() {
  socket="$work/tmux.socket"
  printf 'set -g status off\n' >"$work/tmux.conf"
  env -u DISPLAY -u WAYLAND_DISPLAY \
    tmux -S "$socket" -f "$work/tmux.conf" new-session -d -s t -c "$work" -x 80 -y 24 \
    "env PS1='ready\$ ' bash --norc --noprofile -i"
  # Waits up to ten seconds for a command to succeed.
  wait_tries=100
  wait_for last_line_is_prompt || fail "the shell did not start"
  tmux_ send-keys -t t 'stty -g >modes.before; clear' Enter
  wait_for last_line_is_prompt
}
tmux_() { tmux -S "$socket" "$@"; }
pane_value() { tmux_ display -p -t t "$1"; }
pane_text() { tmux_ capture-pane -p -t t; }
shows() { pane_text | grep -q -- "$1"; }
# A message without a final newline leaves the prompt at the end of its line.
last_line_is_prompt() { [[ "$(pane_text | sed '/^$/d' | tail -n 1)" == *'ready$' ]]; }

# Checks that the program run in the pane ended with status $2 and left the
# terminal as it found it: normal screen, cursor shown, the same terminal
# modes. $1 names the case in failures.
finished() {
  local what=$1 status=$2
  wait_for last_line_is_prompt || fail "$what: no prompt after the program ended"
  [ "$(pane_value '#{alternate_on}')" = 0 ] || fail "$what: still on the alternate screen"
  [ "$(pane_value '#{cursor_flag}')" = 1 ] || fail "$what: cursor hidden"
  tmux_ send-keys -t t 'echo status=$?' Enter
  wait_for shows "^status=$status\$" || fail "$what: exit status is not $status"
  modes_restored "$what"
}

# Checks that the pane's terminal modes are those saved in modes.before, then
# clears the pane for the next case. $1 names the case in failures.
modes_restored() {
  tmux_ send-keys -t t 'stty -g >modes.after; cmp -s modes.before modes.after && echo modes-same' Enter
  wait_for shows '^modes-same' || fail "$1: terminal modes not restored"
  tmux_ send-keys -t t 'clear' Enter
  wait_for last_line_is_prompt
}
