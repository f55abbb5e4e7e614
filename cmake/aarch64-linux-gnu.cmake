# Cross build for 64-bit ARM Linux with Debian's cross compiler (crossbuild-essential-arm64) and the
# target's libraries from Debian's multiarch packages (the `:arm64` development packages, in
# /usr/lib/aarch64-linux-gnu); programs built for the target run under qemu-user, so ctest,
# GoogleTest's test discovery and the framework's LV2 description step work as on the host.
# scripts/arm64.sh uses it:
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(velmor_target_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${velmor_target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${velmor_target_triple}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${velmor_target_triple})

# The target's libraries and headers, never the host's: the cross compiler's own C library, and the
# multiarch folders of the root (the library architecture above picks them).
set(CMAKE_FIND_ROOT_PATH /usr/${velmor_target_triple} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${velmor_target_triple}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs for the target run under qemu-user, called by name (scripts/run-arm64.sh says how).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/run-arm64.sh")
