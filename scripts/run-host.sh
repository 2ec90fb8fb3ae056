#!/usr/bin/env bash
# Builds Vornix and runs vornix-host, the message-board host, in the
# foreground.  Installs its own dependencies.  The host serves on the PORT
# of build/Vornix.ini (the file beside the built library); when there is no
# such file it writes a default one with PORT=8085.  Ctrl-C stops it.
#
# From another terminal:  ./build/tools/vornix-call/vornix-call hello
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs" --target vornix vornix-host vornix-call
exec ./build/tools/vornix-host/vornix-host "$@"
