#!/usr/bin/env bash
# Installs what is missing, builds the player and flitool, and plays the
# bundled demo animation (in a window, or in the terminal when there is no
# window system). Press any key to stop.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target fliplayer flitool
exec build/default/src/fliplayer assets/demo.fli
