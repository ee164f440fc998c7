# Cross build for 64-bit ARM with Debian's cross compiler and the arm64
# development packages installed through multiarch
# (scripts/cross-check.sh installs them). Qt's moc, uic and rcc are
# the build machine's own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Libraries, headers and packages of the target only; programs of the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
# Test programs run under the user-mode emulator with one C library: the
# multiarch one, with its own loader, from the build machine's root. (The
# cross compiler's copy in /usr/aarch64-linux-gnu is another build of it:
# its loader beside the multiarch C library hangs threaded programs.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
