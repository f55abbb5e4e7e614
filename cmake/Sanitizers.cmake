# Sanitizer and fuzzing builds (clang; scripts/sanitize.sh configures them). Every target of the
# configuration is instrumented, the framework's modules included, so JUCE is compiled once per
# sanitizer build directory; the fuzzers' coverage feedback goes only where they need it
# (velmor_fuzz_coverage).
#   VELMOR_SANITIZE=address   AddressSanitizer and UndefinedBehaviorSanitizer, both fatal
#   VELMOR_SANITIZE=thread    ThreadSanitizer
#   VELMOR_FUZZ=ON            the libFuzzer targets in tests/fuzz (with VELMOR_SANITIZE=address)
set(VELMOR_SANITIZE "" CACHE STRING "Instrument every target: address (with undefined) or thread")
set_property(CACHE VELMOR_SANITIZE PROPERTY STRINGS "" address thread)
option(VELMOR_FUZZ "Build the libFuzzer targets (clang, VELMOR_SANITIZE=address)" OFF)

if(VELMOR_SANITIZE STREQUAL "")
    if(VELMOR_FUZZ)
        message(FATAL_ERROR "VELMOR_FUZZ needs VELMOR_SANITIZE=address")
    endif()
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMOR_SANITIZE needs clang (CC=clang-14 CXX=clang++-14)")
endif()

if(VELMOR_SANITIZE STREQUAL "address")
    # Every report stops the program: UBSan does not recover, and ASan halts on its first error.
    set(VELMOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(VELMOR_SANITIZE STREQUAL "thread")
    set(VELMOR_SANITIZER_FLAGS -fsanitize=thread)
else()
    message(FATAL_ERROR "VELMOR_SANITIZE must be address or thread, not '${VELMOR_SANITIZE}'")
endif()

if(VELMOR_FUZZ AND NOT VELMOR_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "VELMOR_FUZZ needs VELMOR_SANITIZE=address")
endif()

# Line tables are enough for symbolised reports and keep the objects small. They name the folder
# they were compiled in, from the checkout's root: ccache hashes that folder into every object that
# carries them, and so finds another clone's objects only when it is named the same.
add_compile_options(${VELMOR_SANITIZER_FLAGS} -fno-omit-frame-pointer -gline-tables-only
    "-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.")
add_link_options(${VELMOR_SANITIZER_FLAGS})

# Framework-internal reports that are not faults, left out at compile time (UBSan cannot suppress a
# check at run time once it does not recover). The file says why for each.
if(VELMOR_SANITIZE STREQUAL "address")
    # Named from the build folder, where every compile runs, so that the command is the same in any
    # clone and ccache finds what another clone compiled.
    file(RELATIVE_PATH ignorelist "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}/tests/reliability/sanitizer-suppressions/ubsan-ignorelist.txt")
    add_compile_options("-fsanitize-ignorelist=${ignorelist}")
endif()

# The plug-in modules are linked with --no-undefined, but an instrumented module calls into
# the sanitizer runtime. ASan's runtime can be a shared library that the modules link against (the
# executables find it by their rpath). ThreadSanitizer's shared runtime crashes at start-up, so its
# static one stays in the executables and the modules leave its symbols to be found when loaded.
if(VELMOR_SANITIZE STREQUAL "address")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
        OUTPUT_VARIABLE VELMOR_CLANG_RESOURCES OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan "-Wl,-rpath,${VELMOR_CLANG_RESOURCES}/lib/linux")
else()
    function(velmor_allow_undefined_in_plugin_modules)
        foreach(module Velmor_VST3 Velmor_LV2 VelmorPedal)
            if(TARGET ${module})
                target_link_options(${module} PRIVATE -Wl,-z,undefs)   # after the framework's --no-undefined
            endif()
        endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL velmor_allow_undefined_in_plugin_modules)
endif()

# The instrumented framework makes large objects; the default linker takes minutes over each plug-in.
find_program(VELMOR_LLD NAMES ld.lld-14 ld.lld)
if(VELMOR_LLD)
    add_link_options(--ld-path=${VELMOR_LLD})
endif()

# Coverage feedback for libFuzzer in a target's own code. Only the code the fuzzers explore gets it:
# the calls it adds to every comparison would slow the engine's loops for the rest of the suite.
function(velmor_fuzz_coverage target)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
endfunction()
