/*
 * Reads one plug-in's LV2 description with lilv, as a host does. The constructor loads the bundle,
 * finds the plug-in by its URI and loads that plug-in's own resource, aborting the process if the
 * plug-in is absent. scalePoints then asks the loaded world for a parameter's lv2:scalePoint nodes
 * and reads each one's rdfs:label and rdf:value. The world owns the plug-in pointer, so the
 * plug-in lives until the destructor frees the world.
 */
#include "Lv2Bundle.h"

#include <lilv/lilv.h>

#include <cstdio>
#include <cstdlib>

namespace rawlv2
{
namespace
{
// A value node's text, freed with the node.
std::string textOf (LilvNode* node)
{
    // Takes ownership of the node and frees it; an absent node gives empty text.
    std::string text = node != nullptr ? lilv_node_as_string (node) : "";
    lilv_node_free (node);
    return text;
}
}   // namespace

Bundle::Bundle (const char* bundlePath, const char* pluginUri) : world (lilv_world_new())
{
    // The trailing slash makes the file URI name the bundle's folder.
    auto* bundleUri = lilv_new_file_uri (world, nullptr, (std::string (bundlePath) + "/").c_str());
    lilv_world_load_bundle (world, bundleUri);
    lilv_node_free (bundleUri);

    auto* uri = lilv_new_uri (world, pluginUri);
    // Points into the world, so it stays valid only until the destructor frees the world.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    // The description proper (dsp.ttl), which lilv otherwise reads only when a port is asked for.
    lilv_world_load_resource (world, uri);
    lilv_node_free (uri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "raw LV2 host: no plug-in %s in %s\n", pluginUri, bundlePath);
        std::abort();
    }
}

Bundle::~Bundle() { lilv_world_free (world); }

std::vector<Bundle::ScalePoint> Bundle::scalePoints (const std::string& parameterUri) const
{
    auto* parameter = lilv_new_uri (world, parameterUri.c_str());
    auto* scalePoint = lilv_new_uri (world, LV2_CORE__scalePoint);
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* value = lilv_new_uri (world, LILV_NS_RDF "value");

    std::vector<ScalePoint> points;
    auto* nodes = lilv_world_find_nodes (world, parameter, scalePoint, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    {
        const auto* point = lilv_nodes_get (nodes, i);
        auto* pointValue = lilv_world_get (world, point, value, nullptr);
        // A point with no rdf:value is listed with -1. The label node's text is copied, and textOf
        // frees that node.
        points.push_back ({ textOf (lilv_world_get (world, point, label, nullptr)),
                            pointValue != nullptr ? lilv_node_as_float (pointValue) : -1.0f });
        lilv_node_free (pointValue);
    }
    lilv_nodes_free (nodes);

    // These are freed only after the loop, because every point's lookup still uses them.
    for (auto* node : { parameter, scalePoint, label, value })
        lilv_node_free (node);
    return points;
}
}   // namespace rawlv2
