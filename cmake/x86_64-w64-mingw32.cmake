# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: GCC with
# POSIX threads, which std::thread needs); programs built for the target run under Wine
# (tests/windows/wine.sh), so ctest and GoogleTest's test discovery work as on the host.
# scripts/windows.sh uses it:
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(velmor_target_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${velmor_target_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velmor_target_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${velmor_target_triple}-windres)

# The target's libraries and headers, never the host's: MinGW's own, and the libraries the
# framework takes from the system, cross-built by scripts/windows-libs.sh into VELMOR_WINDOWS_LIBS.
set(CMAKE_FIND_ROOT_PATH /usr/${velmor_target_triple} ${VELMOR_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

# Every binary carries its C and C++ runtimes, so it imports nothing but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release binaries ship without their symbol tables (a third of their size).
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine.sh")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMOR_WINDOWS_LIBS)
