# Warnings. The project's own code keeps all of its warnings, and with VELMOR_WERROR (which the test
# builds turn on) any of them fails the build: every target of the project says so where it is
# defined, with velmor_fail_on_warnings. The framework's code is not ours to mend: its headers are
# included as system headers (velmor_framework_headers_as_system) and its own sources, which the
# plug-in's targets compile, are compiled without warnings (velmor_quiet_framework_sources). A clean
# build prints no warning.
include_guard(GLOBAL)

option(VELMOR_WERROR "Fail the build on any warning in the project's own code" OFF)

# Makes a warning in the targets' own sources (not generated ones, nor the framework's) an error
# when VELMOR_WERROR is on. It is a property of those sources rather than of the targets, so that a
# framework source that a target compiles too has the same command whether VELMOR_WERROR is on or
# off, and ccache keeps one compiled framework for both. Call it once the target has its sources.
function(velmor_fail_on_warnings)
    if(NOT VELMOR_WERROR)
        return()
    endif()
    set(fatal "$<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>")
    foreach(target IN LISTS ARGN)
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            string(FIND "${path}" "${PROJECT_SOURCE_DIR}/" in_project)
            string(FIND "${path}" "${PROJECT_BINARY_DIR}/" in_build)
            if(NOT in_project EQUAL 0 OR in_build EQUAL 0 OR NOT path MATCHES "\\.(c|cc|cpp|cxx|mm)$")
                continue()
            endif()
            get_property(options SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
            if(NOT "${fatal}" IN_LIST options)
                set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS "${fatal}")
            endif()
        endforeach()
    endforeach()
endfunction()

# The framework's include folders, as system folders of the targets: its headers' warnings are not
# shown. Every target that includes the framework's headers gets them this way (the shared code
# target, the plug-in's formats, and what links the shared code, through velmor_link_shared_code).
function(velmor_framework_headers_as_system)
    set(folders "${JUCE_MODULES_DIR}")
    if(VELMOR_PATCHED_JUCE_DIR)
        list(APPEND folders "${VELMOR_PATCHED_JUCE_DIR}")
    endif()
    foreach(headers IN ITEMS juce_vst3_headers juce_lilv_headers)
        if(TARGET ${headers})
            get_target_property(dirs ${headers} INTERFACE_INCLUDE_DIRECTORIES)
            list(APPEND folders ${dirs})
        endif()
    endforeach()
    foreach(target IN LISTS ARGN)
        target_include_directories(${target} SYSTEM PRIVATE ${folders})
    endforeach()
endfunction()

# The framework's own translation units (its modules' sources, in the system's folder and in our
# patched copies), compiled without warnings in the targets of this folder that compile them.
function(velmor_quiet_framework_sources)
    set(sources)
    foreach(modules IN ITEMS "${JUCE_MODULES_DIR}" "${VELMOR_PATCHED_JUCE_DIR}")
        if(modules)
            file(GLOB found "${modules}/juce_*/juce_*.c" "${modules}/juce_*/juce_*.cpp" "${modules}/juce_*/juce_*.mm"
                "${modules}/juce_audio_plugin_client/LV2/*.cpp")
            list(APPEND sources ${found})
        endif()
    endforeach()
    set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "$<IF:$<CXX_COMPILER_ID:MSVC>,/w,-w>")
endfunction()
