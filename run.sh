#!/usr/bin/env bash
# Installs what is missing, builds the program in the Release tree and starts
# Mailkeep with its data in the user's data folder.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-packages.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
# The program, its filter plug-in and the plug-in's probe; no tests or benchmarks.
cmake --build "$build" -j "$(nproc)" --target Mailkeep Filters FiltersProbe
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "Mailkeep is built ($build/bin/Mailkeep), but it needs a desktop session to show its window:"
  echo "run ./run.sh from a terminal inside your desktop (X11 or Wayland)."
  exit 1
fi
# The build tree is writable, so the program would keep its data there and a
# clean build would delete the user's mail: the data lives in the user's data
# folder instead, unless MAILKEEP_PROGRAM_FOLDER names another. The plug-in
# stays the one built beside the executable.
if [[ -z ${MAILKEEP_PROGRAM_FOLDER:-} ]]; then
  if [[ ${XDG_DATA_HOME:-} == /* ]]; then
    MAILKEEP_PROGRAM_FOLDER=$XDG_DATA_HOME/Mailkeep
  else
    MAILKEEP_PROGRAM_FOLDER=$HOME/.local/share/Mailkeep
  fi
fi
export MAILKEEP_PROGRAM_FOLDER
(umask 077 && mkdir -p "$MAILKEEP_PROGRAM_FOLDER")
# Data an earlier run.sh kept in the build tree moves along, once.
old=$build/bin/Data
if [[ -d $old && ! -e $MAILKEEP_PROGRAM_FOLDER/Data ]]; then
  mv "$old" "$MAILKEEP_PROGRAM_FOLDER/Data"
  echo "Moved the data kept in $old to $MAILKEEP_PROGRAM_FOLDER/Data."
fi
echo "Mailkeep keeps its data in $MAILKEEP_PROGRAM_FOLDER"
exec "$build/bin/Mailkeep" "$@"
