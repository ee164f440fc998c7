#!/usr/bin/env bash
# A developer's check that Mailkeep builds for another processor and that
# the engine's tests pass on it:
#
#   scripts/cross-check.sh arm64|s390x [--compile-only]
#
# arm64 (64-bit ARM): Debian's cross compiler and the arm64 development
# packages installed beside the build machine's own (multiarch).
# s390x (IBM Z, big-endian, where a byte-order fault shows): Debian's cross
# compiler, and the s390x libraries unpacked into a root of their own (see
# make_root below).
#
# It builds every target in build/<target> and runs every test program of
# the engine (each one that needs no window) whole under qemu-user, but for
# the cases the emulator cannot run (leftOut below). It ends with a line
# per program, passed or failed and the cases it left out, and fails when
# one failed. With --compile-only it stops after the build (CI's check, in
# build/<target>-compile). JOBS sets how many compilers and test programs
# run at once (all processors if unset).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: $0 arm64|s390x [--compile-only]" >&2; exit 2; }
(($# >= 1 && $# <= 2)) || usage
target=$1
compileOnly=0
case ${2:-} in
  "") ;;
  --compile-only) compileOnly=1 ;;
  *) usage ;;
esac
case $target in
  arm64) triplet=aarch64-linux-gnu machine=AArch64 ;;
  s390x) triplet=s390x-linux-gnu machine='IBM S/390' ;;
  *) usage ;;
esac
# The cases that cannot pass under the emulator on this machine, each for a
# fault of the emulation, not of the program: GoogleTest patterns, and why.
# Every test entry leaves them out, those with a filter of their own too
# (MAILKEEP_TESTS_LEFT_OUT of tests/CMakeLists.txt).
leftOut=(ProcessTest.MissingProgramIsNotStarted)
why=("qemu-user makes the vfork under posix_spawn a fork, so a program that cannot be started reads as started (its child ends with 127)")
if [[ $target == s390x ]]; then
  leftOut+=('Sound.*')
  why+=("Qt's PulseAudio client locks a priority-inheritance mutex (FUTEX_LOCK_PI): the kernel reads the owner's thread number in the big-endian lock word byte-swapped, finds no such thread, and the C library then waits for ever")
fi
# The s390x libraries' root; cmake/s390x-linux-gnu.cmake names the same.
s390xRoot=/opt/mailkeep-cross/s390x-linux-gnu
jobs=${JOBS:-$(nproc)}

# The build machine's own tools first (cmake, ninja, Qt's moc, uic and rcc).
./scripts/install-packages.sh
source scripts/package-status.sh

libraries=(qt6-base-dev qt6-multimedia-dev libgmime-3.0-dev libglib2.0-dev
           libcurl4-openssl-dev nettle-dev libxcb1-dev
           libgtest-dev libgmock-dev libbenchmark-dev)

need_root() {  # what to run as root
  if [[ $(id -u) -ne 0 ]]; then
    echo "The $target check needs, as root: $*" >&2
    exit 1
  fi
}

apt_install() {  # packages...
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "$@" >/dev/null
}

# The s390x libraries cannot go beside the build machine's own: Debian's
# security archive for this release carries no s390x packages, so the
# build machine's copies that came from it (zlib, pcre2, ...) have no s390x
# copy of the same version, which multiarch requires. Instead apt, with
# lists and a package state of its own, fetches the libraries and what they
# need for s390x alone, and each package is unpacked into the root (no
# package scripts: nothing runs there but the tests). The compiler keeps
# its own C and C++ libraries; the root gives the rest, for the build and
# for qemu-s390x -L at run time.
make_root() {  # root, packages...
  local root=$1; shift
  local apt=$root.apt
  local options=(-o APT::Architecture=s390x -o APT::Architectures=s390x
                 -o Dir::State::Lists="$apt/lists" -o Dir::State::status="$apt/status"
                 -o Dir::Cache="$apt/cache" -o Debug::NoLocking=true)
  rm -rf "$root" "$apt/cache/archives"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  : > "$apt/status"
  apt-get "${options[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive apt-get "${options[@]}" install -y -qq --download-only \
    --no-install-recommends "$@" >/dev/null
  # The merged /usr of the release, so that /lib/ld64.so.1 and /lib's
  # libraries are where the packages put them.
  mkdir -p "$root/usr/bin" "$root/usr/sbin" "$root/usr/lib"
  ln -s usr/bin "$root/bin"; ln -s usr/sbin "$root/sbin"; ln -s usr/lib "$root/lib"
  local deb
  for deb in "$apt"/cache/archives/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$root" --keep-directory-symlink
  done
  # The root's own programs go: qemu -L would take them in place of the
  # build machine's for any program a test starts (python3, a server), and
  # the build machine cannot run them.
  rm -rf "$root/usr/bin" "$root/usr/sbin" "$root/usr/libexec"
  # Links to an absolute path point into the root, not the build machine.
  local link to
  while IFS= read -r -d '' link; do
    to=$(readlink "$link")
    ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$root$to")" "$link"
  done < <(find "$root" -type l -lname '/*' -print0)
  rm -rf "$apt/cache/archives"
  printf '%s\n' "$@" > "$root/.packages"
}

if [[ $target == arm64 ]]; then
  packages=(crossbuild-essential-arm64 qemu-user "${libraries[@]/%/:arm64}")
  missing=()
  for p in "${packages[@]}"; do
    package_installed "$p" || missing+=("$p")
  done
  if ((${#missing[@]} > 0)); then
    need_root "dpkg --add-architecture arm64; apt-get install ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
    apt_install "${missing[@]}"
  fi
else
  missing=()
  for p in crossbuild-essential-s390x qemu-user; do
    package_installed "$p" || missing+=("$p")
  done
  if ((${#missing[@]} > 0)); then
    need_root "apt-get install ${missing[*]}"
    apt_install "${missing[@]}"
  fi
  if [[ "$(cat "$s390xRoot/.packages" 2>/dev/null)" != "$(printf '%s\n' "${libraries[@]}")" ]]; then
    need_root "$0 $target (it unpacks the s390x libraries into $s390xRoot)"
    echo "$target: unpacking the s390x libraries into $s390xRoot"
    make_root "$s390xRoot" "${libraries[@]}"
  fi
fi

# The compile-only check (CI's) builds without optimising, which is quicker;
# the tests run on an optimised build.
if ((compileOnly)); then
  build=build/$target-compile
  type=(-DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_C_FLAGS=-O0)
else
  build=build/$target
  type=(-DCMAKE_BUILD_TYPE=Release)
fi
leftOutFilter=$(IFS=:; echo "${leftOut[*]}")
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/$target-linux-gnu.cmake" \
      "${type[@]}" -DBUILD_TESTING=ON -DMAILKEEP_TESTS_LEFT_OUT="$leftOutFilter" >/dev/null
cmake --build "$build" -j "$jobs"
readelf -h "$build/bin/Mailkeep" | grep -q "$machine" || { echo "Mailkeep was not built for $target" >&2; exit 1; }
echo "$target: every target built"
((compileOnly)) && exit 0

export QT_QPA_PLATFORM=offscreen
# The engine's test programs, each entry whole as CTest runs it, under the
# emulator the toolchain file names; the programs of this build that a test
# starts (the filter probe, a check to be killed) go through the same
# emulator (MAILKEEP_PROGRAM_LAUNCHER), as nothing is registered with the
# kernel to start them. Servers the tests start on loopback are the build
# machine's own.
selection=(-R '^(platform|records|filtering|plugin|netlib|checking)_' -E '_(widgets|dialog)_test$')
junit=$(pwd)/$build/engine-tests.xml
rm -f "$junit"
status=0
ctest --test-dir "$build" "${selection[@]}" --output-on-failure -j "$jobs" --timeout 1800 \
      --output-junit "$junit" || status=1

# The left-out cases each entry holds: its program's cases that a left-out
# pattern names, within the entry's own filter. A pattern that names no case
# of any entry is a stale entry of the list, and fails the check.
declare -A entryLeftOut=()
while IFS=$'\t' read -r name cases; do
  entryLeftOut[$name]=$cases
done < <(ctest --test-dir "$build" "${selection[@]}" --show-only=json-v1 |
         python3 -c '
import fnmatch, json, subprocess, sys
left_out = sys.argv[1].split(":")
for test in json.load(sys.stdin)["tests"]:
    command = test["command"]
    own = [a[len("--gtest_filter="):] for a in command if a.startswith("--gtest_filter=")]
    positive = (own[-1].split("-", 1)[0] if own else "*").split(":")
    listed = subprocess.run(command + ["--gtest_list_tests", "--gtest_filter=" + ":".join(left_out)],
                            capture_output=True, text=True, timeout=600, check=True).stdout
    cases, suite = [], ""
    for line in listed.splitlines():
        word = line.split("#")[0].strip()
        if not word:
            continue
        if not line.startswith(" "):
            suite = word
        elif any(fnmatch.fnmatchcase(suite + word, p) for p in positive):
            cases.append(suite + word)
    print(test["name"] + "\t" + " ".join(cases))
' "$leftOutFilter")
for ((i = 0; i < ${#leftOut[@]}; i++)); do
  found=0
  for name in "${!entryLeftOut[@]}"; do
    read -ra cases <<< "${entryLeftOut[$name]}"
    for one in "${cases[@]}"; do
      [[ $one == ${leftOut[i]} ]] && found=1
    done
  done
  ((found)) || { echo "$target: the left-out ${leftOut[i]} names no case of the engine's tests" >&2; status=1; }
done

# One line per program from CTest's report: name, verdict, time and the
# cases it left out.
results=()
while IFS=$'\t' read -r name verdict time; do
  line="$name $verdict ($(printf '%.1f' "$time") s)"
  read -ra cases <<< "${entryLeftOut[$name]:-}"
  ((${#cases[@]} == 0)) || line+=", ${#cases[@]} left out: ${cases[*]}"
  results+=("$line")
done < <(sed -nE 's/.*<testcase name="([^"]+)" classname="[^"]*" time="([0-9.]+)" status="([a-z]+)".*/\1\t\3\t\2/p' "$junit" |
         sed -E 's/\trun\t/\tpassed\t/; s/\t(fail|notrun|disabled)\t/\tfailed\t/')
((${#results[@]} > 0)) || { echo "$target: no engine test ran" >&2; exit 1; }
echo
for ((i = 0; i < ${#leftOut[@]}; i++)); do
  echo "$target: left out under the emulator: ${leftOut[i]}: ${why[i]}"
done
passed=0 failed=0
for line in "${results[@]}"; do
  echo "$target: $line"
  [[ $line == *" passed ("* ]] && passed=$((passed + 1)) || failed=$((failed + 1))
done
echo "$target: $passed passed, $failed failed"
((failed == 0)) || status=1
exit $status
