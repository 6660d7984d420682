#!/bin/bash
# flitool's bash completion, called as bash calls it: COMP_WORDS and
# COMP_CWORD set, the answer read from COMPREPLY.
# Usage: completion_test.sh dist/flitool.bash-completion
set -u
# Patterns such as *.@(fli|FLI) need extglob, which bash turns on for completion.
shopt -s extglob
# shellcheck source=/dev/null
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch "my anim.fli" "my picture.png" other.fli "two  spaces.gif"
mkdir "my folder"
failures=0
# complete WANTED WORD...: the last word is the one being completed.
complete_as() {
  local wanted=$1
  shift
  COMP_WORDS=(flitool "$@")
  COMP_CWORD=$(($# ))
  COMPREPLY=()
  _flitool
  local got
  got=$(printf '[%s]' "${COMPREPLY[@]}")
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: flitool $* completed as $got, wanted $wanted"
    failures=$((failures + 1))
  fi
}
complete_as '[my anim.fli][my folder]' info my
complete_as '[my anim.fli]' play 'my\ a'
complete_as '[my anim.fli]' check '"my a'
complete_as '[two  spaces.gif]' gif other.fli tw
complete_as '[my picture.png][my folder]' make out.fli 'my'
complete_as '[my folder]' frames other.fli my
complete_as '[fli][flc]' make out.dat in/ --variant f
complete_as '[per-frame]' make out.dat in/ --palette p
complete_as '[my anim.fli][my picture.png][my folder]' make out.dat in/ --like my
complete_as '[my picture.png][my folder]' make out.dat --like other.fli 'my'
complete_as '[--force][--frames][--to][--jobs][--help]' frames -
complete_as '[my folder]' gif --to my
complete_as '[my anim.fli][my folder]' gif --to out other.fli my
complete_as '[my anim.fli][my folder]' frames --to=out other.fli my
complete_as '[]' webp --to out --jobs ''
complete_as '[my picture.png][my folder]' apng other.fli --frames 2- my
[ $failures = 0 ] || exit 1
echo "all passed"
