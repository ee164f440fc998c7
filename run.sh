#!/usr/bin/env bash
# Installs what is missing, builds the Release tree and starts Mailkeep.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-packages.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "Mailkeep is built ($build/bin/Mailkeep), but it needs a desktop session to show its window:"
  echo "run ./run.sh from a terminal inside your desktop (X11 or Wayland)."
  exit 1
fi
cd "$build/bin"
exec ./Mailkeep "$@"
