# The editor as a screen reader and a keyboard meet it (tests/access), in-process on a window peer of
# our own: natively on Linux, and under Wine in the Windows build, where the framework's accessibility
# classes are the ones a screen reader talks to.
#   velmor_add_access_tests([TEST_SUFFIX suffix] [EMULATOR command...])
function(velmor_add_access_tests)
    cmake_parse_arguments(ACCESS "" "TEST_SUFFIX" "EMULATOR" ${ARGN})
    set(access "${PROJECT_SOURCE_DIR}/tests/access")
    add_executable(velmor_access_tests "${access}/EditorAccessTest.cpp" "${access}/main.cpp")
    velmor_link_shared_code(velmor_access_tests)
    target_link_libraries(velmor_access_tests PRIVATE GTest::gtest)
    velmor_fail_on_warnings(velmor_access_tests)
    if(ACCESS_EMULATOR)
        set_target_properties(velmor_access_tests PROPERTIES CROSSCOMPILING_EMULATOR "${ACCESS_EMULATOR}")
    endif()
    gtest_discover_tests(velmor_access_tests DISCOVERY_TIMEOUT 300 TEST_SUFFIX "${ACCESS_TEST_SUFFIX}"
        PROPERTIES ENVIRONMENT "JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu")
endfunction()
