#pragma once

#include <string>
#include <vector>

typedef struct LilvWorldImpl LilvWorld;
typedef struct LilvPluginImpl LilvPlugin;

namespace rawlv2
{
// The LV2 description of a bundle, read with lilv as a host reads it: one plug-in of it, loaded
// with its description proper. Shared by our LV2 hosts.
class Bundle
{
public:
    Bundle (const char* bundlePath, const char* pluginUri);
    ~Bundle();

    Bundle (const Bundle&) = delete;
    Bundle& operator= (const Bundle&) = delete;

    struct ScalePoint
    {
        std::string label;
        float value;
    };

    // A parameter's scale points in the order the description lists them.
    std::vector<ScalePoint> scalePoints (const std::string& parameterUri) const;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};
}   // namespace rawlv2
