# The Windows installer (`./velmor package --windows`): CPack's NSIS generator, 64-bit, into
# build/windows/Velmor-<version>-win64.exe. It puts the VST3 bundle into Common Files\VST3, where
# every Windows VST3 host looks, the app and velmor-render into Program Files\Kestrune\Velmor, the
# app into the Start menu and Velmor into the system's list of installed programs; its uninstaller
# removes all of it.
set(VELMOR_INSTALLER_NAME "Velmor-${PROJECT_VERSION}-win64")

install(TARGETS Velmor_Standalone velmor-render RUNTIME DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/windows/licence.txt" DESTINATION .)
# CPack's installer writes only below its install folder: the bundle goes there first and is
# moved to Common Files by the installer's own commands below.
install(DIRECTORY "$<TARGET_FILE_DIR:Velmor_VST3>/../../" DESTINATION "VST3/Velmor.vst3")

set(CPACK_GENERATOR NSIS)
# The values reach the installer's script as written here, quotes and backslashes included.
set(CPACK_VERBATIM_VARIABLES TRUE)
set(CPACK_PACKAGE_NAME "Velmor")
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velmor, a stereo algorithmic reverb (VST3 plug-in and standalone app)")
set(CPACK_PACKAGE_FILE_NAME "${VELMOR_INSTALLER_NAME}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kestrune\\Velmor")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Velmor")
set(CPACK_PACKAGE_EXECUTABLES "Velmor;Velmor")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/packaging/windows/licence.txt")
set(CPACK_NSIS_PACKAGE_NAME "Velmor")
set(CPACK_NSIS_DISPLAY_NAME "Velmor ${PROJECT_VERSION}")
set(CPACK_NSIS_URL_INFO_ABOUT "https://kestrune.audio")
set(CPACK_NSIS_INSTALLED_ICON_NAME "Velmor.exe")
install(FILES "${CPACK_RESOURCE_FILE_LICENSE}" DESTINATION .)
# 64-bit: the installer runs as a 64-bit program and installs below Program Files, not (x86).
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  RMDir /r "$COMMONFILES64\VST3\Velmor.vst3"
  CreateDirectory "$COMMONFILES64\VST3"
  Rename "$INSTDIR\VST3\Velmor.vst3" "$COMMONFILES64\VST3\Velmor.vst3"
  RMDir "$INSTDIR\VST3"
]=])
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  RMDir /r "$COMMONFILES64\VST3\Velmor.vst3"
  RMDir "$COMMONFILES64\VST3"
]=])
# After the uninstaller has removed its files and keys: the vendor's folder and key, when empty,
# and, at the next restart, the folder in %TEMP% that the uninstaller runs from (Windows deletes
# the uninstaller's copy there then).
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  RMDir "$INSTDIR\.."
  DeleteRegKey /ifempty SHCTX "Software\Kestrune"
  RMDir /REBOOTOK "$EXEDIR"
]=])
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")
include(CPack)
