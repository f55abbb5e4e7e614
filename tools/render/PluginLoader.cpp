/*
 * Finds the plug-in inside a VST3 or LV2 bundle and starts one instance of it at the given rate
 * and block size. Each call builds its own format manager, adds the one format the bundle's
 * extension calls for, asks that format for the plug-in descriptions the bundle holds, and
 * instantiates the first of them. The manager goes back in the result next to the instance. Any
 * failure returns a result with no instance and a one-line error naming the path.
 */
#include "PluginLoader.h"

namespace kestrune::render
{
#if JUCE_PLUGINHOST_LV2
namespace
{
// The URIs of the plug-ins an LV2 bundle's manifest declares.
juce::StringArray lv2PluginUris (const juce::File& bundle)
{
    // Reads the manifest line by line: a line that is just "<uri>" sets the current subject, and a
    // later "a ..." line naming lv2:Plugin records it. For example, "<urn:x>" then "a lv2:Plugin
    // ;" gives urn:x. addIfNotAlreadyThere keeps a subject that is declared twice to one entry.
    juce::StringArray uris;
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    juce::String subject;

    for (const auto& rawLine : juce::StringArray::fromLines (manifest))
    {
        const auto line = rawLine.trim();
        if (line.startsWith ("<") && line.endsWith (">"))
            subject = line.substring (1, line.length() - 1);
        else if (line.startsWith ("a ") && line.contains ("lv2:Plugin") && subject.isNotEmpty())
            uris.addIfNotAlreadyThere (subject);
    }
    return uris;
}
}   // namespace
#endif

LoadedPlugin loadPlugin (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadedPlugin result;
    const auto path = bundle.getFullPathName();

    if (! bundle.exists())
    {
        result.error = "cannot load '" + path + "': no such file or folder";
        return result;
    }

    // The manager takes ownership of each format added to it, so the raw format pointers below
    // need no deleting.
    result.formats = std::make_unique<juce::AudioPluginFormatManager>();
    juce::AudioPluginFormat* format = nullptr;
    juce::OwnedArray<juce::PluginDescription> types;
    const auto extension = bundle.getFileExtension().toLowerCase();

    if (extension == ".vst3")
    {
        format = new juce::VST3PluginFormat();
        result.formats->addFormat (format);
#if JUCE_WINDOWS
        // The framework's hosting on Windows loads the module file, which a bundle keeps inside.
        if (bundle.isDirectory())
            format->findAllTypesForFile (types, bundle.getChildFile ("Contents/x86_64-win/" + bundle.getFileName()).getFullPathName());
        else
#endif
            format->findAllTypesForFile (types, path);
    }
#if JUCE_PLUGINHOST_LV2
    else if (extension == ".lv2")
    {
        // The LV2 host also scans the user's ~/.lv2, where an installed copy of the same plug-in
        // would shadow the bundle asked for: scan an empty home instead.
        const juce::TemporaryFile emptyHome;
        emptyHome.getFile().createDirectory();
        const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
        format = new juce::LV2PluginFormat();
        setenv ("HOME", home.toRawUTF8(), 1);
        result.formats->addFormat (format);

        // Scans the bundle's parent folder so the format knows this bundle. The URIs from the
        // manifest then pick out its plug-ins.
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        for (const auto& uri : lv2PluginUris (bundle))
            format->findAllTypesForFile (types, uri);
        emptyHome.getFile().deleteRecursively();
    }
#endif
    else
    {
        // Without LV2 hosting compiled in, a .lv2 bundle also ends up here.
        result.error = "cannot load '" + path + "': not a .vst3 or .lv2 bundle";
        return result;
    }

    if (types.isEmpty())
    {
        result.error = "cannot load '" + path + "': the bundle holds no plug-in";
        return result;
    }

    juce::String error;
    // Only the first description is instantiated, even when the bundle declares several plug-ins.
    result.instance = result.formats->createPluginInstance (*types[0], sampleRate, blockSize, error);
    if (result.instance == nullptr)
        result.error = "cannot load '" + path + "': " + (error.isNotEmpty() ? error : juce::String ("the plug-in refused to start"));

    return result;
}
#if JUCE_PLUGINHOST_LV2
// Unlike loadPlugin, this leaves HOME as it is, so the LV2 host searches the user's folders as
// well as the system's.
LoadedPlugin loadInstalledLv2Plugin (const juce::String& uri, double sampleRate, int blockSize)
{
    LoadedPlugin result;
    result.formats = std::make_unique<juce::AudioPluginFormatManager>();
    auto* format = new juce::LV2PluginFormat();
    result.formats->addFormat (format);

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        result.error = "cannot load '" + uri + "': no installed LV2 plug-in has this URI";
        return result;
    }

    juce::String error;
    result.instance = result.formats->createPluginInstance (*types[0], sampleRate, blockSize, error);
    if (result.instance == nullptr)
        result.error = "cannot load '" + uri + "': " + (error.isNotEmpty() ? error : juce::String ("the plug-in refused to start"));
    return result;
}
#endif
}   // namespace kestrune::render
