#!/usr/bin/env bash
# Builds the Debian packages (build/package/*.deb: fliplayer, libflic0,
# libflic-dev, python3-flic) and checks them: lintian, then installs all four
# with apt, runs both programs from /usr, renders their man pages, asks bash
# completion for flitool's commands, validates the desktop entry, checks that
# gio finds FLI and FLC files by their content through the package's MIME
# definition and that its thumbnailer entry is in place, compiles and runs the
# C example with pkg-config's flags, reads the demo with the Python module,
# and removes them again. Needs root (or sudo): it installs packages. Not
# part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
scripts/install-deps.sh
tools=(dpkg-dev lintian man-db bash-completion desktop-file-utils)
missing=()
for package in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2
fi

echo "== build" >&2
# /usr as the prefix, so that the library goes where Debian keeps the
# architecture's libraries and the Python module records that path.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DFLI_BENCH=OFF >/dev/null
cmake --build build/package -j"$(nproc)"
rm -f build/package/*.deb
(cd build/package && cpack -G DEB >/dev/null)
packages=(fliplayer libflic0 libflic-dev python3-flic)
debs=()
for package in "${packages[@]}"; do
  deb=$(ls build/package/"${package}"_*.deb)
  echo "$deb" >&2
  dpkg-deb --info "$deb" | sed -n '/Package:/,$p' >&2
  debs+=("./$deb")
done

echo "== lintian" >&2
# Errors fail the check; warnings are shown.
lintian --fail-on error "${debs[@]}" >&2

echo "== install" >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${debs[@]}" </dev/null >/dev/null
status=0
check() {
  if "$@"; then echo "ok: $*" >&2; else echo "FAILED: $*" >&2; status=1; fi
}
check test -x /usr/bin/fliplayer
check test -x /usr/bin/flitool
check sh -c '/usr/bin/flitool --version | grep -q "^flitool "'
check sh -c '/usr/bin/flitool check /usr/share/fliplayer/demo.fli >/dev/null'
# Video through the module beside the programs, which loads FFmpeg.
check test -f "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/flitool/flitool-video.so"
check sh -c 'out=$(mktemp -d); /usr/bin/flitool video /usr/share/fliplayer/demo.fli "$out/demo.mp4" >/dev/null &&
  test -s "$out/demo.mp4"; status=$?; rm -rf "$out"; exit $status'
check sh -c 'out=$(/usr/bin/fliplayer 2>&1 </dev/null); [ "$out" = "
 usage: /usr/bin/fliplayer filename" ]'
# Wide enough that the NAME line does not wrap, and justification's spaces squeezed.
check sh -c 'MANWIDTH=200 man -P cat fliplayer 2>/dev/null | tr -s " " | grep -q "play an FLI animation"'
check sh -c 'MANWIDTH=200 man -P cat flitool 2>/dev/null | tr -s " " | grep -q "inspect, check and export"'
check bash -c 'source /usr/share/bash-completion/bash_completion
  source /usr/share/bash-completion/completions/flitool
  COMP_WORDS=(flitool ""); COMP_CWORD=1; _flitool
  [[ " ${COMPREPLY[*]} " == *" frames "* ]] || exit 1
  COMP_WORDS=(flitool check x.fli --); COMP_CWORD=3; _flitool
  [[ " ${COMPREPLY[*]} " == *" --passes "* ]]'
check desktop-file-validate /usr/share/applications/flitool-play.desktop
check grep -qx 'MimeType=video/x-flic;' /usr/share/applications/flitool-play.desktop
check grep -qx 'Exec=flitool play %f' /usr/share/applications/flitool-play.desktop
# shared-mime-info's file trigger on /usr/share/mime/packages has updated the
# database: no script of ours does.
check test -f /usr/share/mime/packages/fliplayer.xml
check grep -q '<match type="little16" value="0xAF12" offset="4">' /usr/share/mime/packages/fliplayer.xml
check tests/desktop/mime_test.sh --installed /usr/share/fliplayer/demo.fli "${FLI_TESTDATA_DIR:-../shared/testdata}"
thumbnailer=/usr/share/thumbnailers/flitool.thumbnailer
check grep -qx '\[Thumbnailer Entry\]' $thumbnailer
check grep -qx 'TryExec=flitool' $thumbnailer
check grep -qx 'Exec=flitool thumbnail %i %o --size %s' $thumbnailer
check grep -qx 'MimeType=video/x-flic;' $thumbnailer

# The library: its soname link, the C example built as a program outside the
# project builds it, its man page, and the Python module over it.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# Each file in its own package.
owner() { dpkg -S "$2" 2>/dev/null | grep -q "^$1: "; }
check owner libflic0 "/usr/lib/$multiarch/libflic.so.0"
check owner libflic-dev "/usr/lib/$multiarch/libflic.so"
check owner libflic-dev /usr/include/flic.h
check owner libflic-dev "/usr/lib/$multiarch/pkgconfig/flic.pc"
check owner libflic-dev "/usr/lib/$multiarch/cmake/flic/flicConfig.cmake"
check owner libflic-dev /usr/share/man/man3/flic.3.gz
check owner python3-flic /usr/lib/python3/dist-packages/flic/__init__.py
check owner fliplayer /usr/bin/flitool
check sh -c 'MANWIDTH=200 man -P cat 3 flic 2>/dev/null | tr -s " " | grep -q "read and write FLI and FLC animations"'
example=$(mktemp -d)
check sh -c 'cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$1/flic_info" examples/flic_info.c \
  $(pkg-config --cflags --libs flic)' sh "$example"
check sh -c '"$1/flic_info" /usr/share/fliplayer/demo.fli 1 "$1/frame.ppm" >"$1/facts" &&
  grep -qx "variant FLI" "$1/facts" && head -c 16 "$1/frame.ppm" | grep -q "^P6$"' sh "$example"
check /usr/bin/python3 -c '
import flic, sys
assert flic.__file__ == "/usr/lib/python3/dist-packages/flic/__init__.py", flic.__file__
with flic.open("/usr/share/fliplayer/demo.fli") as f:
    frames = list(f)
    assert len(frames) == f.frame_count > 0 and (f.width, f.height) == (320, 200)
'
rm -rf "$example"

echo "== remove" >&2
demo_copy=$(mktemp -d)/demo
cp /usr/share/fliplayer/demo.fli "$demo_copy"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq "${packages[@]}" </dev/null >/dev/null
check test ! -e "/usr/lib/$multiarch/libflic.so.0"
check test ! -e /usr/include/flic.h
check test ! -e /usr/lib/python3/dist-packages/flic
check test ! -e /usr/bin/flitool
check test ! -e "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/flitool"
check test ! -e /usr/share/doc/fliplayer
check test ! -e /usr/share/mime/packages/fliplayer.xml
check test ! -e /usr/share/thumbnailers/flitool.thumbnailer
# The trigger has taken the content rule out of the database again: the
# demo's copy without an extension is no longer an animation.
check sh -c '! gio info -a standard::content-type "$0" | grep -q video/x-flic' "$demo_copy"
rm -rf "$(dirname "$demo_copy")"
exit $status
