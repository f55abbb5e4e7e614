# GoogleTest for the test programs: the host's installed package, or, when cross-compiling (no
# GoogleTest is installed for the target), Debian's googletest sources (/usr/src/googletest)
# built for the target as part of the build. Either way the targets are GTest::gtest and
# GTest::gtest_main.
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
    set(VELMOR_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources, built for a cross target")
    if(NOT EXISTS "${VELMOR_GOOGLETEST_SOURCES}/CMakeLists.txt")
        message(FATAL_ERROR "GoogleTest's sources are not at ${VELMOR_GOOGLETEST_SOURCES} (Debian package googletest)")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory("${VELMOR_GOOGLETEST_SOURCES}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main) # GoogleTest's own build names them from 1.11 on
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Under Wine every program start costs a second or more: the Windows build runs each test program
# once, as one test, instead of listing its tests at build time and starting it once for each.
if(CMAKE_CROSSCOMPILING AND WIN32)
    function(gtest_discover_tests target)
        cmake_parse_arguments(DISCOVER "" "TEST_SUFFIX;TEST_PREFIX;DISCOVERY_TIMEOUT;DISCOVERY_MODE" "PROPERTIES;EXTRA_ARGS" ${ARGN})
        set(name "${DISCOVER_TEST_PREFIX}${target}${DISCOVER_TEST_SUFFIX}")
        add_test(NAME ${name} COMMAND ${target} ${DISCOVER_EXTRA_ARGS})
        if(DISCOVER_PROPERTIES)
            set_tests_properties(${name} PROPERTIES ${DISCOVER_PROPERTIES})
        endif()
    endfunction()
endif()

