# The plug-in, its shared code and the JUCE configuration every JUCE-facing target uses.
find_package(JUCE CONFIG REQUIRED)
# Mends for faults in the framework's own code, compiled in place of the modules they touch.
include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)
# Reads saved states and the settings file: XML from outside never reaches the framework's reader.
find_package(EXPAT REQUIRED)

# Debian's framework decodes images with the system's libpng and libjpeg. Its own build links them
# on Linux; for Windows they are static libraries of our own (scripts/windows-libs.sh), and so is
# expat.
set(VELMOR_SYSTEM_IMAGE_LIBRARIES "")
if(WIN32)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    set(VELMOR_SYSTEM_IMAGE_LIBRARIES PNG::PNG JPEG::JPEG)
    target_compile_definitions(EXPAT::EXPAT INTERFACE XML_STATIC)
endif()

set(VELMOR_LV2_URI "https://kestrune.audio/plugins/velmor")

if(APPLE)
    set(VELMOR_FORMATS AU VST3 Standalone)
elseif(WIN32)
    # No LV2 for Windows: the framework's build loads the built plug-in to write its description.
    set(VELMOR_FORMATS VST3 Standalone)
else()
    set(VELMOR_FORMATS VST3 LV2 Standalone)
endif()

juce_add_plugin(Velmor
    PRODUCT_NAME "Velmor"
    COMPANY_NAME "Kestrune"
    COMPANY_WEBSITE "https://kestrune.audio"
    BUNDLE_ID "audio.kestrune.velmor"
    DESCRIPTION "Stereo algorithmic reverb"
    PLUGIN_MANUFACTURER_CODE Kstr
    PLUGIN_CODE Vlmr
    FORMATS ${VELMOR_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    AU_EXPORT_PREFIX VelmorAU
    AU_MAIN_TYPE kAudioUnitType_Effect
    VST3_CATEGORIES Fx Reverb
    LV2URI "${VELMOR_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE)
velmor_compile_patched_juce(Velmor)

# Debian's JUCE drops the LV2URI argument; the wrapper reads this definition instead.
target_compile_definitions(Velmor PRIVATE JucePlugin_LV2URI="${VELMOR_LV2_URI}")
if(TARGET Velmor_LV2)
    target_compile_definitions(Velmor_LV2 PRIVATE JucePlugin_LV2URI="${VELMOR_LV2_URI}")
endif()

# The Standalone app is the framework's, with a settings file that a damaged copy cannot crash.
if(TARGET Velmor_Standalone)
    target_compile_definitions(Velmor_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    target_sources(Velmor_Standalone PRIVATE "${PROJECT_SOURCE_DIR}/source/Standalone/VelmorStandaloneApp.cpp")
endif()

# Each function and object of the shared code in a section of its own, so that the plug-ins keep
# only what they use: the framework's hosting code, compiled in for the tools, is left out of them.
if(NOT MSVC)
    target_compile_options(Velmor PUBLIC -ffunction-sections -fdata-sections)
    foreach(format IN ITEMS Velmor_VST3 Velmor_LV2 Velmor_Standalone)
        if(TARGET ${format})
            target_link_options(${format} PRIVATE $<IF:$<PLATFORM_ID:Darwin>,-Wl$<COMMA>-dead_strip,-Wl$<COMMA>--gc-sections>)
        endif()
    endforeach()
endif()

# The bundles export their format's entry points and nothing else.
if(UNIX AND NOT APPLE)
    target_link_options(Velmor_VST3 PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports/vst3.map")
    target_link_options(Velmor_LV2 PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/exports/lv2.map")
    set_property(TARGET Velmor_VST3 APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/exports/vst3.map")
    set_property(TARGET Velmor_LV2 APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/exports/lv2.map")
endif()

file(GLOB VELMOR_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/source/PluginProcessor/*.cpp"
    "${PROJECT_SOURCE_DIR}/source/PluginEditor/*.cpp"
    "${PROJECT_SOURCE_DIR}/source/support/*.cpp")
target_sources(Velmor PRIVATE ${VELMOR_SOURCES})
target_include_directories(Velmor PUBLIC "${PROJECT_SOURCE_DIR}/source")

# Module configuration. Debian's JUCE carries no bundled codecs, curl or web view.
target_compile_definitions(Velmor PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    # The Standalone app on JACK: jack.h at build time only, libjack opened when the app runs.
    JUCE_JACK=$<PLATFORM_ID:Linux>
    # The tools and host tests load plug-in bundles through the framework's hosting classes. They
    # share this one compiled copy of JUCE with the plug-in, so hosting is compiled in here too;
    # the bundles leave it out (below) and export nothing but their entry points.
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=$<NOT:$<BOOL:${WIN32}>>)

# The backplate image, compiled in so the plug-in needs no file beside it. Hidden
# visibility keeps the plug-in from exporting the data symbols.
set(VELMOR_BACKPLATE "${PROJECT_SOURCE_DIR}/resources/VelmorBackplate_v2_brushed_metal.png")
juce_add_binary_data(VelmorAssets
    NAMESPACE VintageDovrasenAssets
    HEADER_NAME VintageDovrasenAssets.h
    SOURCES "${VELMOR_BACKPLATE}")
set_target_properties(VelmorAssets PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
# JUCE's generator depends only on its list of inputs; regenerate when the image itself changes.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_VelmorAssets/JuceLibraryCode/BinaryData1.cpp"
    APPEND DEPENDS "${VELMOR_BACKPLATE}")

# The plug-in's own arithmetic (the knobs' printed scales, the record read from the parameters) is
# rounded operation by operation, as the engine's is: on 64-bit ARM the compiler would otherwise fuse
# multiplies and adds, and a parameter value would differ from x86-64's in its last bit. (x86-64's
# baseline has no fused instruction, so there this changes nothing.)
target_compile_options(Velmor PUBLIC ${VELMOR_ENGINE_FLOAT_FLAGS})

target_link_libraries(Velmor
    PRIVATE
        VelmorAssets
        EXPAT::EXPAT
        ${VELMOR_SYSTEM_IMAGE_LIBRARIES}
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        velmor_plugin_core
        velmor_engine
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The warning policy (cmake/Warnings.cmake): the project's sources of these targets fail the test
# build on a warning, the framework's are compiled quietly and its headers are system headers.
velmor_fail_on_warnings(Velmor)
if(TARGET Velmor_Standalone)
    velmor_fail_on_warnings(Velmor_Standalone)
endif()
velmor_quiet_framework_sources()
foreach(target IN ITEMS Velmor Velmor_VST3 Velmor_LV2 Velmor_Standalone Velmor_AU)
    if(TARGET ${target})
        velmor_framework_headers_as_system(${target})
    endif()
endforeach()

# Executables that use the processor (tests, tools) link the shared code once
# and see the same module headers and configuration, so JUCE compiles only once.
function(velmor_link_shared_code target)
    target_link_libraries(${target} PRIVATE Velmor)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Velmor,INCLUDE_DIRECTORIES>)
    velmor_framework_headers_as_system(${target})
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:Velmor,COMPILE_DEFINITIONS>,EXCLUDE,JUCE_SHARED_CODE>)
endfunction()
