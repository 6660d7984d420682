#!/bin/bash
# flitool's outputs, interruptions and pipes, end to end, as a user meets
# them: what is left on disk, the exit status and the lines on standard error.
# Usage: outputs_test.sh FLITOOL DEMO.fli SANITIZED(0|1)
set -u
flitool=$1
demo=$2
sanitized=${3:-0}
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Runs flitool with standard error kept in err.txt; leaves its status in $status.
run() {
  "$flitool" "$@" 2>err.txt
  status=$?
}
expect() {  # STATUS LINE: the status and standard error as one exact line
  [ "$status" = "$1" ] || fail "status $status, wanted $1 (${FUNCNAME[1]}): $(cat err.txt)"
  [ "$(cat err.txt)" = "$2" ] || fail "standard error '$(cat err.txt)', wanted '$2' (${FUNCNAME[1]})"
}
leftovers() {  # any hidden temporary file under the folder
  find "${1:-.}" -name '.*.??????' | grep -q .
}

cp "$demo" a.fli
mkdir pictures && "$flitool" frames a.fli pictures >/dev/null 2>&1 || fail "frames of the demo"

outputs_over_what_is_not_a_plain_file() {
  "$flitool" gif a.fli /dev/stdout >stdout.gif 2>err.txt || fail "gif to /dev/stdout: $(cat err.txt)"
  [ "$(head -c 6 stdout.gif)" = GIF89a ] || fail "gif to /dev/stdout redirected wrote no GIF"
  [ -L /dev/stdout ] || fail "/dev/stdout is no longer a link"
  "$flitool" gif a.fli - 2>/dev/null | head -c 6 >piped.txt
  [ "$(cat piped.txt)" = GIF89a ] || fail "gif to - in a pipe wrote no GIF"
  # What was written is said on standard error when the output is standard output.
  "$flitool" make - pictures >made.fli 2>err.txt || fail "make to -: $(cat err.txt)"
  "$flitool" make /dev/stdout pictures 2>/dev/null | cat >piped.fli
  "$flitool" make /dev/stdout pictures >redirected.fli 2>/dev/null
  "$flitool" make plain.fli pictures >/dev/null 2>&1
  for made in made.fli piped.fli redirected.fli; do
    cmp -s $made plain.fli || fail "make to standard output wrote $made unlike a file"
  done
  # A symlink to an existing output: the file it points to is replaced, the link stays.
  echo old >real.gif && ln -s real.gif link.gif
  run gif a.fli link.gif >/dev/null
  [ -L link.gif ] || fail "link.gif is no longer a symlink"
  [ "$(head -c 6 real.gif)" = GIF89a ] || fail "the link's target was not replaced"
  # An output's permission bits are kept.
  echo old >private.gif && chmod 600 private.gif
  run gif a.fli private.gif >/dev/null
  [ "$(stat -c %a private.gif)" = 600 ] || fail "private.gif's mode became $(stat -c %a private.gif)"
  # A directory is refused before any work.
  mkdir folder.gif
  run gif a.fli folder.gif >/dev/null
  [ $status = 1 ] && [ "$(wc -l <err.txt)" = 1 ] && grep -q "folder.gif: Is a directory" err.txt ||
    fail "gif into a directory: status $status, $(cat err.txt)"
  leftovers . && fail "a temporary file was left after the outputs"
}

output_that_is_the_input() {
  cp a.fli keep.fli && ln -s keep.fli alias.fli
  for out in keep.fli alias.fli; do
    run gif keep.fli $out >/dev/null
    expect 1 "flitool: $out: is also an input; name another output"
    cmp -s keep.fli a.fli || fail "gif keep.fli $out changed the input"
  done
  run make pictures/frame_0003.png pictures >/dev/null
  expect 1 "flitool: pictures/frame_0003.png: names a PNG file; name the FLI file to make first"
  cp a.fli inside && mkdir -p own && cp a.fli own/frame_0000.png
  run frames own/frame_0000.png own --force >/dev/null
  expect 1 "flitool: own/frame_0000.png: is also an input; name another output"
  cmp -s own/frame_0000.png a.fli || fail "frames --force removed its own input"
}

# Whether process PID ("self": a command this shell starts) has SIGNAL
# ignored, as it is when whoever started this test ignored it.
ignored_in() {  # PID SIGNAL
  local mask number
  mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$1/status")
  number=$(kill -l "$2")
  (((16#$mask >> (number - 1)) & 1))
}

# Feeds the first records of the demo through a FIFO that stays open, so that
# the command is mid-run, waiting for more, when the signal comes. With IGNORED
# for STATUS, the run starts with the signal ignored (as under nohup), is fed
# the rest after it, and must finish.
interrupted() {  # SIGNAL STATUS PATH COMMAND...: PATH (a pattern under .) appears once the run is writing
  local signal=$1 wanted=$2 ready=$3
  shift 3
  rm -f in.fifo && mkfifo in.fifo
  # Job control, so that the run does not start with SIGINT and SIGQUIT
  # ignored, as a script's background commands otherwise do.
  set -m
  if [ "$wanted" = IGNORED ]; then
    (trap '' "$signal" && exec "$flitool" "$@") >/dev/null 2>err.txt &
  else
    "$flitool" "$@" >/dev/null 2>err.txt &
  fi
  local pid=$!
  set +m
  exec 3>in.fifo
  head -c 30000 a.fli >&3
  # Waits for the run to be writing, without a time limit of its own: ctest's ends a hang.
  # The whole path, so that a file of the same name from an earlier case does not count.
  until find . -path "./$ready" | grep -q . || ! kill -0 $pid 2>/dev/null; do :; done
  if [ "$wanted" != IGNORED ] && ignored_in $pid "$signal"; then
    echo "skipped SIG$signal to $1: this test was started with it ignored, and so was flitool"
    kill -KILL $pid
    wait $pid 2>/dev/null
    exec 3>&-
    find . -name '.*.??????' -delete
    return
  fi
  kill -s "$signal" $pid
  if [ "$wanted" = IGNORED ]; then
    wanted=0
    tail -c +30001 a.fli >&3 2>/dev/null
  fi
  exec 3>&-
  wait $pid 2>/dev/null  # bash would report the signal on standard error
  local status=$?
  [ $status = "$wanted" ] || fail "$* ended with $status after SIG$signal, wanted $wanted: $(cat err.txt)"
  if leftovers .; then
    fail "$* left a temporary file after SIG$signal"
    find . -name '.*.??????' -delete  # so that the next case is judged alone
  fi
}

temporary_files_after_an_interruption() {
  # SIGQUIT dumps no core here.
  ulimit -c 0
  interrupted INT 130 '.out.gif.*' gif in.fifo out.gif
  interrupted TERM 143 '.out.gif.*' gif in.fifo out.gif
  interrupted HUP 129 '.out.gif.*' gif in.fifo out.gif
  interrupted QUIT 131 '.out.gif.*' gif in.fifo out.gif
  interrupted PIPE 141 '.out.gif.*' gif in.fifo out.gif
  [ -e out.gif ] && fail "an interrupted gif left out.gif"
  interrupted QUIT 131 '.out.webp.*' webp in.fifo out.webp
  interrupted QUIT 131 '.out.mp4.*' video in.fifo out.mp4
  [ -e out.webp ] || [ -e out.mp4 ] && fail "an interrupted webp or video left its output"
  rm -rf fr && interrupted TERM 143 fr/frame_0000.png frames in.fifo fr
  [ -e fr/frame_0000.png ] || fail "an interrupted frames removed the pictures it had finished"
  rm -rf fr && interrupted QUIT 131 fr/frame_0000.png frames in.fifo fr
  # A reader that has gone before the first line of JSON: SIGPIPE while the
  # sheet is still a temporary file.
  rm -rf sp && mkdir sp
  "$flitool" sheet a.fli sp/s.png --json - 2>err.txt | (exec <&-; sleep 1)
  status=${PIPESTATUS[0]}
  if ignored_in self PIPE; then
    echo "skipped the status of sheet into a closed pipe: this test was started with SIGPIPE ignored"
  else
    [ "$status" = 141 ] || fail "sheet into a closed pipe ended with $status, wanted 141: $(cat err.txt)"
  fi
  leftovers sp && fail "sheet into a closed pipe left a temporary file: $(ls -A sp)"
  # A signal ignored from the start stays ignored: the run finishes.
  "$flitool" gif a.fli whole.gif >/dev/null 2>&1
  for signal in HUP INT TERM QUIT PIPE; do
    rm -f out.gif && interrupted $signal IGNORED '.out.gif.*' gif in.fifo out.gif
    cmp -s out.gif whole.gif || fail "gif with SIG$signal ignored did not finish the same file"
  done
  if [ "$sanitized" = 1 ]; then
    echo "skipped the allocation failure: the sanitizer's allocator reserves more address space than the limit allows"
  else
    prlimit --as=1200000000 "$flitool" gif a.fli big.gif --scale 64 >/dev/null 2>err.txt
    status=$?
    expect 1 "flitool: out of memory"
    [ -e big.gif ] && fail "the failed allocation left big.gif"
    leftovers . && fail "the failed allocation left a temporary file"
  fi
}

names_near_the_limit() {
  for length in 248 251 255; do
    local name
    name=$(printf 'n%.0s' $(seq $((length - 4)))).gif
    run gif a.fli "$name" >/dev/null
    [ $status = 0 ] || fail "a name of $length bytes: $(cat err.txt)"
    [ -f "$name" ] || fail "no file of a name of $length bytes"
  done
  name=$(printf 'm%.0s' $(seq 251)).fli
  run make "$name" pictures >/dev/null
  [ $status = 0 ] && [ -f "$name" ] || fail "make to a name of 255 bytes: $(cat err.txt)"
  leftovers . && fail "a temporary file was left by a long name"
}

a_folder_exported_into_twice() {
  rm -rf twice && mkdir twice && touch twice/frame_9999.png twice/notes.txt
  run frames a.fli twice >/dev/null
  expect 1 "flitool: twice: holds pictures frame_*.png already; give --force to replace them"
  [ -e twice/frame_0000.png ] && fail "frames wrote into a folder it refused"
  run frames a.fli twice --force >/dev/null
  [ $status = 0 ] || fail "frames --force: $(cat err.txt)"
  [ -e twice/frame_9999.png ] && fail "frames --force left a stale picture"
  [ -e twice/notes.txt ] || fail "frames --force removed a file that is not one of its pictures"
  [ "$(ls twice | grep -c '^frame_')" = 121 ] || fail "frames --force wrote $(ls twice | grep -c '^frame_') pictures"
}

what_is_not_a_regular_file() {
  rm -rf fifo_pictures && cp -r pictures fifo_pictures && mkfifo fifo_pictures/c.png
  run make fifo.fli fifo_pictures >/dev/null
  [ $status = 0 ] || fail "make with a FIFO among the pictures: $(cat err.txt)"
  for command in info check frames gif; do
    local out=()
    [ $command = frames ] && out=(dir_out)
    [ $command = gif ] && out=(dir.gif)
    run $command "$work" "${out[@]}" >/dev/null
    expect 1 "flitool: $work: Is a directory"
  done
}

reading_from_a_pipe() {
  yes | "$flitool" info /dev/stdin >/dev/null 2>err.txt
  status=$?
  expect 255 'flitool: /dev/stdin: FLI Magic number of a79 not known'
  (head -c 128 a.fli; cat /dev/zero) | "$flitool" info /dev/stdin >/dev/null 2>err.txt
  status=$?
  expect 255 'flitool: /dev/stdin: Frame Magic number of 0 not known'
  # An FLC header of 320 x 200 and nothing but zeros after it.
  (printf '\x80\0\0\0\x12\xaf\x01\0\x40\x01\xc8\0\x08\0'; head -c 114 /dev/zero; cat /dev/zero) |
    "$flitool" info /dev/stdin >/dev/null 2>err.txt
  status=$?
  expect 255 'flitool: /dev/stdin: Record size of 0 too small (min 16) at offset 128'
  # The same bytes from a pipe as from a file.
  for file in a.fli "$(dirname "$demo")/../tests/regressions/flc_61_megapixels_untouched.flc"; do
    [ -f "$file" ] || continue
    "$flitool" info "$file" 2>&1 | tail -n +2 >from_file.txt
    cat "$file" | "$flitool" info /dev/stdin 2>&1 | tail -n +2 >from_pipe.txt
    cmp -s from_file.txt from_pipe.txt || fail "info of $file from a pipe differs: $(diff from_file.txt from_pipe.txt | head -5)"
  done
  cat a.fli | "$flitool" gif /dev/stdin piped.gif >/dev/null 2>&1
  "$flitool" gif a.fli filed.gif >/dev/null 2>&1
  cmp -s piped.gif filed.gif || fail "gif from a pipe differs from gif from a file"
  cat a.fli | "$flitool" check /dev/stdin --passes 2 >/dev/null 2>err.txt
  status=$?
  expect 1 "flitool: /dev/stdin: a pipe is read once; give a file to read it again"
}

outputs_over_what_is_not_a_plain_file
output_that_is_the_input
temporary_files_after_an_interruption
names_near_the_limit
a_folder_exported_into_twice
what_is_not_a_regular_file
reading_from_a_pipe
[ $failures = 0 ] || exit 1
echo "all passed"
