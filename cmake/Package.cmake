# The Debian package: install rules for everything it holds, and CPack's settings.
# `cpack` in the build folder (`./velmor package`) writes package/velmor_<version>_<arch>.deb.
# The version is the project's; the newest entry of packaging/changelog must name it.
set(VELMOR_PACKAGING "${PROJECT_SOURCE_DIR}/packaging")
set(VELMOR_APP_ID "audio.kestrune.velmor")
set(VELMOR_PACKAGE_FILES "${CMAKE_BINARY_DIR}/package-files")

# The newest changelog entry gives the release date shown in the man pages and AppStream data.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMOR_PACKAGING}/changelog")
file(STRINGS "${VELMOR_PACKAGING}/changelog" VELMOR_CHANGELOG_TOP LIMIT_COUNT 1)
file(STRINGS "${VELMOR_PACKAGING}/changelog" VELMOR_CHANGELOG_SIGNATURE REGEX "^ -- " LIMIT_COUNT 1)
if(NOT VELMOR_CHANGELOG_TOP MATCHES "^velmor \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry is not for version ${PROJECT_VERSION}: add one")
endif()
set(VELMOR_MONTHS_OF_THE_YEAR Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT VELMOR_CHANGELOG_SIGNATURE MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: the newest entry has no date line")
endif()
set(VELMOR_DAY "${CMAKE_MATCH_1}")
set(VELMOR_MONTH_NAME "${CMAKE_MATCH_2}")
set(VELMOR_YEAR "${CMAKE_MATCH_3}")
list(FIND VELMOR_MONTHS_OF_THE_YEAR "${VELMOR_MONTH_NAME}" VELMOR_MONTH)
math(EXPR VELMOR_MONTH "${VELMOR_MONTH} + 1")
string(REGEX REPLACE "^(.)$" "0\\1" VELMOR_MONTH "${VELMOR_MONTH}")
string(REGEX REPLACE "^(.)$" "0\\1" VELMOR_DAY "${VELMOR_DAY}")
set(VELMOR_RELEASE_DATE "${VELMOR_YEAR}-${VELMOR_MONTH}-${VELMOR_DAY}")

configure_file("${VELMOR_PACKAGING}/${VELMOR_APP_ID}.metainfo.xml.in" "${VELMOR_PACKAGE_FILES}/${VELMOR_APP_ID}.metainfo.xml" @ONLY)
configure_file("${VELMOR_PACKAGING}/velmor.1.in" "${VELMOR_PACKAGE_FILES}/velmor.1" @ONLY)

# Man pages and the changelog compressed as Debian keeps them; velmor-render's page is made
# from its own --help, so the options are described in one place.
find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
# help2man runs the program it describes: in a cross build, under the emulator, by a script of the
# program's name (help2man names the page after it).
set(VELMOR_RENDER_FOR_HELP2MAN "$<TARGET_FILE:velmor-render>")
if(CMAKE_CROSSCOMPILING)
    set(VELMOR_RENDER_FOR_HELP2MAN "${VELMOR_PACKAGE_FILES}/emulated/velmor-render")
    file(GENERATE OUTPUT "${VELMOR_RENDER_FOR_HELP2MAN}"
        CONTENT "#!/bin/sh\nexec \"$<JOIN:${CMAKE_CROSSCOMPILING_EMULATOR},\" \">\" \"$<TARGET_FILE:velmor-render>\" \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
if(HELP2MAN)
    add_custom_command(OUTPUT "${VELMOR_PACKAGE_FILES}/velmor-render.1"
        COMMAND "${HELP2MAN}" --no-info --section 1 --source Kestrune --manual "User Commands"
                --include "${VELMOR_PACKAGING}/velmor-render.h2m"
                --output "${VELMOR_PACKAGE_FILES}/velmor-render.1" "${VELMOR_RENDER_FOR_HELP2MAN}"
        DEPENDS velmor-render "${VELMOR_PACKAGING}/velmor-render.h2m"
        COMMENT "Writing the velmor-render man page"
        VERBATIM)
else()
    add_custom_command(OUTPUT "${VELMOR_PACKAGE_FILES}/velmor-render.1"
        COMMAND "${CMAKE_COMMAND}" -E echo "help2man is needed for the velmor-render man page (Debian package help2man)"
        COMMAND "${CMAKE_COMMAND}" -E false
        VERBATIM)
endif()

set(VELMOR_COMPRESSED_DOCS)
foreach(source IN ITEMS "${VELMOR_PACKAGE_FILES}/velmor.1" "${VELMOR_PACKAGE_FILES}/velmor-render.1" "${VELMOR_PACKAGING}/changelog")
    get_filename_component(name "${source}" NAME)
    set(compressed "${VELMOR_PACKAGE_FILES}/${name}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND "${GZIP}" -9 -n -c "${source}" > "${compressed}"
        DEPENDS "${source}"
        VERBATIM)
    list(APPEND VELMOR_COMPRESSED_DOCS "${compressed}")
endforeach()

# Everything the package holds, built; `cpack` needs it first.
add_custom_target(velmor_package_contents DEPENDS ${VELMOR_COMPRESSED_DOCS})
add_dependencies(velmor_package_contents Velmor_VST3 Velmor_LV2 VelmorPedal Velmor_Standalone velmor-render)

# Where every host looks: /usr/lib/vst3 and /usr/lib/lv2, whatever the install prefix. The VST3
# binary's folder names its architecture, as the framework named it in the build.
set(VELMOR_VST3_BINARY_DIR "lib/vst3/Velmor.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
install(TARGETS Velmor_VST3 LIBRARY DESTINATION "${VELMOR_VST3_BINARY_DIR}")
install(TARGETS Velmor_LV2 LIBRARY DESTINATION lib/lv2/Velmor.lv2)
install(DIRECTORY "$<TARGET_FILE_DIR:Velmor_LV2>/" DESTINATION lib/lv2/Velmor.lv2 FILES_MATCHING PATTERN "*.ttl")
# The native LV2, for hosts that draw their own controls, in a bundle of its own.
install(TARGETS VelmorPedal LIBRARY DESTINATION lib/lv2/velmor-pedal.lv2)
install(DIRECTORY "${VELMOR_PEDAL_BUNDLE}/" DESTINATION lib/lv2/velmor-pedal.lv2 FILES_MATCHING PATTERN "*.ttl"
    PATTERN "modgui/*")
install(TARGETS velmor-render RUNTIME DESTINATION bin)
# The standalone app goes by the command's name, lower case like every other command.
install(PROGRAMS "$<TARGET_FILE:Velmor_Standalone>" DESTINATION bin RENAME velmor)
# Stripped as Debian strips: no symbols, and no compiler notes.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        foreach(binary bin/velmor bin/velmor-render ${VELMOR_VST3_BINARY_DIR}/Velmor.so lib/lv2/Velmor.lv2/$<TARGET_FILE_NAME:Velmor_LV2>
                lib/lv2/velmor-pedal.lv2/$<TARGET_FILE_NAME:VelmorPedal>)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                \"\${root}/\${binary}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")
install(FILES "${VELMOR_PACKAGING}/${VELMOR_APP_ID}.desktop" DESTINATION share/applications)
install(FILES "${VELMOR_PACKAGING}/${VELMOR_APP_ID}.svg" DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${VELMOR_PACKAGE_FILES}/${VELMOR_APP_ID}.metainfo.xml" DESTINATION share/metainfo)
install(FILES "${VELMOR_PACKAGE_FILES}/velmor.1.gz" "${VELMOR_PACKAGE_FILES}/velmor-render.1.gz" DESTINATION share/man/man1)
install(FILES "${VELMOR_PACKAGING}/copyright" DESTINATION share/doc/velmor)
install(FILES "${VELMOR_PACKAGE_FILES}/changelog.gz" DESTINATION share/doc/velmor)
# The user's guide with the pictures it shows, beside each other as in docs/.
install(FILES "${PROJECT_SOURCE_DIR}/docs/guide.md" "${PROJECT_SOURCE_DIR}/docs/editor-parts.png"
    "${PROJECT_SOURCE_DIR}/docs/decay-large-hall.png" DESTINATION share/doc/velmor)

# The package's architecture is the binaries': this machine's, or the cross build's target.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(VELMOR_DEB_ARCHITECTURE arm64)
else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VELMOR_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmor)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(VELMOR_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package" CACHE PATH "Where cpack writes the Debian package")
set(CPACK_PACKAGE_DIRECTORY "${VELMOR_PACKAGE_DIR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo algorithmic reverb (VST3, LV2 and standalone)")
set(CPACK_DEBIAN_PACKAGE_NAME velmor)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${VELMOR_DEB_ARCHITECTURE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune <packages@kestrune.audio>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrune.audio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PROVIDES lv2-plugin)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary first and indents these lines as the control file wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmor is a stereo algorithmic reverb with five algorithm families, ten size
and density macros, fifty factory programs and a freeze switch.

This package holds the VST3 and LV2 plug-ins for audio workstations, the
standalone application velmor, which runs live audio through the reverb on
JACK (or PipeWire's JACK) when a JACK server runs and on ALSA otherwise, and
velmor-render, which renders audio files through it from the command line.")
include(CPack)
# The file CPack writes, for the tests.
set(VELMOR_DEB_FILE "${CPACK_PACKAGE_DIRECTORY}/velmor_${PROJECT_VERSION}_${VELMOR_DEB_ARCHITECTURE}.deb")
