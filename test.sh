#!/usr/bin/env bash
# Installs what is missing, builds the Debug tree with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-packages.sh
build=build/debug
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAILKEEP_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null
echo "Free disk before the build: $(df -h --output=avail . | tail -1 | tr -d ' ')"
cmake --build "$build" -j "$jobs"
supp=$(pwd)/tests/sanitizer-suppressions
# A global built from another file's global (whose order of building is
# unspecified) fails the test that links both.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:suppressions=$supp/asan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600
