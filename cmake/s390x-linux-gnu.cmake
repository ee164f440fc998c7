# Cross build for IBM Z (s390x, big-endian) with Debian's cross compiler.
# The s390x libraries are unpacked into a root of their own
# (scripts/cross-check.sh makes it and says why); the compiler keeps its
# own C and C++ libraries. Qt's moc, uic and rcc are the build machine's
# own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(MAILKEEP_TARGET_ROOT /opt/mailkeep-cross/s390x-linux-gnu)
set(CMAKE_SYSROOT ${MAILKEEP_TARGET_ROOT})
# Libraries, headers and packages of the target only; programs of the build
# machine.
set(CMAKE_FIND_ROOT_PATH ${MAILKEEP_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${MAILKEEP_TARGET_ROOT}/usr/lib/s390x-linux-gnu/pkgconfig:${MAILKEEP_TARGET_ROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${MAILKEEP_TARGET_ROOT})
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
# Test programs run under the user-mode emulator, with the root's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L ${MAILKEEP_TARGET_ROOT})
