#!/usr/bin/env bash
# The configure step for a 32-bit target stops at once, with one message
# saying Mailkeep is for 64-bit systems. The compiler's -m32 makes 32-bit
# objects without a 32-bit C library when CMake's probes build static
# libraries only, which is all the configure step needs to know the target.
set -uo pipefail
source=${1:?the source folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
            -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY 2>&1)
code=$?
flat=$(tr -s ' \n' '  ' <<< "$out")  # CMake folds a message's lines
passed=0 failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
check "the configure step fails (exit $code)" test "$code" -ne 0
check "it says why, once" test "$(grep -o 'Mailkeep is for 64-bit systems only' <<< "$flat" | wc -l)" -eq 1
check "it names the target's width" grep -q 'this compiler builds 32-bit programs' <<< "$flat"
check "it stops before looking for any library" test "$(grep -c -e 'Qt6' -e 'Could NOT find' -e 'Checking for module' <<< "$out")" -eq 0
check "one error only" test "$(grep -c 'CMake Error' <<< "$out")" -eq 1
((failed == 0)) || echo "$out"
echo "$passed passed, $failed failed"
((failed == 0))
