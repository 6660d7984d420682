#!/usr/bin/env bash
# Builds the Debian package (build/package/*.deb) and checks it: lintian, then
# installs it with apt, runs both programs from /usr, renders their man pages,
# asks bash completion for flitool's commands, validates the desktop entry,
# checks that gio finds FLI and FLC files by their content through the
# package's MIME definition and that its thumbnailer entry is in place, and
# removes it again. Needs
# root (or sudo): it installs packages. Not part of the test command.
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
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DFLI_BENCH=OFF >/dev/null
cmake --build build/package -j"$(nproc)"
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/fliplayer_*.deb)
echo "$deb" >&2
dpkg-deb --info "$deb" | sed -n '/Package:/,$p' >&2

echo "== lintian" >&2
# Errors fail the check; warnings are shown.
lintian --fail-on error "$deb" >&2

echo "== install" >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" </dev/null >/dev/null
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

echo "== remove" >&2
demo_copy=$(mktemp -d)/demo
cp /usr/share/fliplayer/demo.fli "$demo_copy"
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq fliplayer </dev/null >/dev/null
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
