# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu); programs
# built for the target run under qemu-user (qemu-aarch64 with the target's libraries), so ctest and
# GoogleTest's test discovery work as on the host. scripts/arm64.sh uses it:
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVELMOR_ENGINE_ONLY=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(velmor_target_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${velmor_target_triple}-gcc)
set(CMAKE_CXX_COMPILER ${velmor_target_triple}-g++)

# The target's libraries and headers, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${velmor_target_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VELMOR_QEMU_AARCH64 qemu-aarch64)
if(VELMOR_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMOR_QEMU_AARCH64} -L /usr/${velmor_target_triple})
endif()
