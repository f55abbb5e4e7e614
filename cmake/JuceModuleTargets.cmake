include_guard(GLOBAL)

# The targets that compile a framework module's sources: the module's own, and for the plug-in
# client also one per plug-in format and its utilities.
function(velmor_juce_module_targets module out)
    set(targets ${module})
    if(module STREQUAL "juce_audio_plugin_client")
        _juce_get_all_plugin_kinds(kinds)
        foreach(kind IN LISTS kinds)
            list(APPEND targets juce_audio_plugin_client_${kind})
        endforeach()
        list(APPEND targets juce_audio_plugin_client_utils)
    endif()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()
