#!/usr/bin/env bash
# A developer's check that Mailkeep builds for 64-bit ARM: installs Debian's
# cross compiler and the arm64 development packages (multiarch), builds
# every target in build/arm64 and runs, under qemu-user, the engine tests
# that its user-mode emulation can run here (single-threaded cases: it hangs
# on fork and on threads). With --compile-only it stops after the build.
set -euo pipefail
cd "$(dirname "$0")/.."
compileOnly=0
[[ "${1:-}" == "--compile-only" ]] && compileOnly=1
# The build machine's own tools first (cmake, ninja, Qt's moc, uic and rcc).
./scripts/install-packages.sh
source scripts/package-status.sh

packages=(crossbuild-essential-arm64 qemu-user
          qt6-base-dev:arm64 qt6-multimedia-dev:arm64 libgmime-3.0-dev:arm64 libglib2.0-dev:arm64
          libcurl4-openssl-dev:arm64 nettle-dev:arm64 libxcb1-dev:arm64
          libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  package_installed "$p" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "The arm64 check needs, as root: dpkg --add-architecture arm64; apt-get install ${missing[*]}" >&2
    exit 1
  fi
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The compile-only check (CI's) builds without optimising, which is quicker;
# the tests run on an optimised build.
if ((compileOnly)); then
  build=build/arm64-compile
  type=(-DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_C_FLAGS=-O0)
else
  build=build/arm64
  type=(-DCMAKE_BUILD_TYPE=Release)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/arm64-linux-gnu.cmake" \
      "${type[@]}" -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
readelf -h "$build/bin/Mailkeep" | grep -q AArch64 || { echo "Mailkeep was not built for arm64" >&2; exit 1; }
echo "arm64: every target built"
((compileOnly)) && exit 0

# The engine's single-threaded cases, each binary under the emulator.
export QT_QPA_PLATFORM=offscreen
run() {
  local binary=$1 filter=$2
  echo "== $binary ($filter)"
  timeout 1800 qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/bin/$binary" --gtest_filter="$filter" --gtest_brief=1
}
status=0
run platform_text_test '*' || status=1
run filtering_test 'LowerCaseText.*:CompressHtmlText.*:MessageTextConversion.*:FilterMatch*:FilterKinds*:HeaderAnalysis*:Wildcard*' || status=1
run plugin_test 'HeaderFieldGetter*:Headers/*:ReadInteger*' || status=1
run records_settings_test '*' || status=1
exit $status
