#!/usr/bin/env bash
# Installs what is missing, builds the Release tree and starts Mailkeep.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-packages.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
program="$build/bin/Mailkeep"
if [[ ! -x $program ]]; then
  echo "Mailkeep is built up to its libraries, but the program itself cannot start yet."
  exit 0
fi
cd "$build/bin"
exec ./Mailkeep "$@"
