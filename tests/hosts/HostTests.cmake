# The built bundles in the framework's hosting classes (tests/hosts: hosted bundles and sessions), as
# every build runs them: x86-64's, arm64's under qemu and Windows' under Wine (the VST3 alone there).
#   velmor_add_host_tests([TEST_SUFFIX suffix] [EMULATOR command...])
function(velmor_add_host_tests)
    cmake_parse_arguments(HOST "" "TEST_SUFFIX" "EMULATOR" ${ARGN})
    set(hosts "${PROJECT_SOURCE_DIR}/tests/hosts")
    add_executable(velmor_host_tests "${hosts}/HostedBundleTest.cpp" "${hosts}/HostedSessionTest.cpp"
        "${hosts}/HostedSessions.cpp" "${hosts}/main.cpp")
    velmor_link_shared_code(velmor_host_tests)
    target_link_libraries(velmor_host_tests PRIVATE velmor_render_support GTest::gtest)
    velmor_fail_on_warnings(velmor_host_tests)
    target_compile_definitions(velmor_host_tests PRIVATE
        VELMOR_VST3_BINARY_FOLDER="$<TARGET_FILE_DIR:Velmor_VST3>"
        VELMOR_SESSION_FIXTURES="${hosts}/fixtures/sessions")
    add_dependencies(velmor_host_tests Velmor_VST3)
    if(TARGET Velmor_LV2)
        target_compile_definitions(velmor_host_tests PRIVATE VELMOR_LV2_BUNDLE="$<TARGET_FILE_DIR:Velmor_LV2>")
        add_dependencies(velmor_host_tests Velmor_LV2)
    endif()
    # A hosted editor opens a window: on a private X display.
    set_target_properties(velmor_host_tests PROPERTIES
        CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/with-display.sh;${HOST_EMULATOR}")
    if(NOT HOST_EMULATOR)
        set_target_properties(velmor_host_tests PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/with-display.sh")
    endif()
    gtest_discover_tests(velmor_host_tests DISCOVERY_TIMEOUT 300 TEST_SUFFIX "${HOST_TEST_SUFFIX}"
        PROPERTIES ENVIRONMENT "JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu")
endfunction()
