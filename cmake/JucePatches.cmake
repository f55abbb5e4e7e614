# The framework's modules that carry our patches (patches/juce/, one fault each) are compiled from
# patched copies in the build directory instead of the system's modules. The copies are made again
# only when a patch or the framework changes, so an unchanged tree rebuilds nothing. A patch that no
# longer applies stops the configuration.

find_program(VELMOR_PATCH_PROGRAM patch REQUIRED)

# The targets that compile a framework module's sources: the module's own, and for the plug-in
# client also one per plug-in format the build makes (VELMOR_FORMATS) and its utilities.
function(velmor_juce_module_targets module out)
    set(targets ${module})
    if(module STREQUAL "juce_audio_plugin_client")
        foreach(kind IN LISTS VELMOR_FORMATS)
            list(APPEND targets juce_audio_plugin_client_${kind})
        endforeach()
        list(APPEND targets juce_audio_plugin_client_utils)
    endif()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(VELMOR_JUCE_PATCHES_DIR "${PROJECT_SOURCE_DIR}/patches/juce")
set(VELMOR_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")
file(GLOB velmor_juce_patches CONFIGURE_DEPENDS "${VELMOR_JUCE_PATCHES_DIR}/*.patch")
list(SORT velmor_juce_patches)

# The modules the patches touch, from the files they name.
set(velmor_patched_modules)
set(velmor_patch_stamp "${JUCE_MODULES_DIR};${JUCE_VERSION}")
foreach(patch IN LISTS velmor_juce_patches)
    file(STRINGS "${patch}" originals REGEX "^--- a/")
    foreach(line IN LISTS originals)
        string(REGEX REPLACE "^--- a/([^\t\r]+).*$" "\\1" original "${line}")
        string(REGEX REPLACE "/.*$" "" module "${original}")
        list(APPEND velmor_patched_modules "${module}")
        file(SHA256 "${JUCE_MODULES_DIR}/${original}" digest)
        string(APPEND velmor_patch_stamp ";${original}=${digest}")
    endforeach()
    file(SHA256 "${patch}" digest)
    get_filename_component(name "${patch}" NAME)
    string(APPEND velmor_patch_stamp ";${name}=${digest}")
endforeach()
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${velmor_juce_patches})
list(REMOVE_DUPLICATES velmor_patched_modules)

set(stamp_file "${VELMOR_PATCHED_JUCE_DIR}/applied.txt")
set(applied "")
if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" applied)
endif()

if(NOT applied STREQUAL velmor_patch_stamp)
    file(REMOVE_RECURSE "${VELMOR_PATCHED_JUCE_DIR}")
    file(MAKE_DIRECTORY "${VELMOR_PATCHED_JUCE_DIR}")
    foreach(module IN LISTS velmor_patched_modules)
        file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${VELMOR_PATCHED_JUCE_DIR}")
    endforeach()
    foreach(patch IN LISTS velmor_juce_patches)
        # No fuzz: a patch applies to the very lines it was made against, or not at all.
        execute_process(
            COMMAND "${VELMOR_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -d "${VELMOR_PATCHED_JUCE_DIR}" -i "${patch}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${VELMOR_PATCHED_JUCE_DIR}")
            message(FATAL_ERROR "${patch} no longer applies to the framework in ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()
    file(WRITE "${stamp_file}" "${velmor_patch_stamp}")
endif()

# Every target that compiles a patched module's sources compiles the copy's instead, and the copy's
# folder comes first on the include path of the shared code and of everything that builds on it,
# so a patched module's files are read from the copy however they are included.
function(velmor_compile_patched_juce shared_code_target)
    target_include_directories(${shared_code_target} BEFORE PUBLIC "${VELMOR_PATCHED_JUCE_DIR}")
    foreach(module IN LISTS velmor_patched_modules)
        velmor_juce_module_targets(${module} targets)
        foreach(target IN LISTS targets)
            if(NOT TARGET ${target})
                continue()
            endif()
            get_target_property(sources ${target} INTERFACE_SOURCES)
            if(sources)
                string(REPLACE "${JUCE_MODULES_DIR}/${module}/" "${VELMOR_PATCHED_JUCE_DIR}/${module}/" sources "${sources}")
                set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
            endif()
        endforeach()
    endforeach()
endfunction()
