#pragma once

#include "Lv2Bundle.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef struct LilvInstanceImpl LilvInstance;

// An LV2 host of our own: the URI map and the state store and retrieve functions a host offers,
// and (in Lv2Host.cpp, on lilv) an instance driven as a host drives it, which may run any number of
// samples and send any parameter value, as the framework's hosting classes never do.
namespace rawlv2
{
// The host's URI map, one for the process.
class UriMap
{
public:
    static LV2_URID map (const char* uri);
    static const char* unmap (LV2_URID urid);

    LV2_URID_Map mapFeature { nullptr, [] (LV2_URID_Map_Handle, const char* uri) { return map (uri); } };
    LV2_URID_Unmap unmapFeature { nullptr, [] (LV2_URID_Unmap_Handle, LV2_URID urid) { return unmap (urid); } };
};

inline std::vector<std::string>& mappedUris()
{
    static std::vector<std::string> uris;
    return uris;
}

inline LV2_URID UriMap::map (const char* uri)
{
    auto& uris = mappedUris();
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

inline const char* UriMap::unmap (LV2_URID urid)
{
    const auto& uris = mappedUris();
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// What a host keeps of a saved state: one value a key.
struct Property
{
    LV2_URID key = 0;
    LV2_URID type = 0;
    std::vector<std::uint8_t> value;
};

struct Session
{
    std::vector<Property> properties;
};

inline const void* retrieveProperty (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    for (const auto& property : static_cast<const Session*> (handle)->properties)
    {
        if (property.key == key)
        {
            *size = property.value.size();
            *type = property.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return property.value.data();
        }
    }
    return nullptr;
}

inline LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    const auto* bytes = static_cast<const std::uint8_t*> (value);
    static_cast<Session*> (handle)->properties.push_back ({ key, type, { bytes, bytes + size } });
    return LV2_STATE_SUCCESS;
}

// One instance of the plug-in, with every port connected; its two audio inputs and outputs are
// pointed at the caller's buffers for each run.
class Plugin
{
public:
    // A maximum block length is required by the plug-in; `instantiated` tells whether it agreed.
    Plugin (const Bundle& bundle, double sampleRate, std::int64_t maxBlockLength);
    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    bool instantiated() const { return instance != nullptr; }

    // patch:Set messages, by parameter ID, with values in the parameter's own range.
    using Changes = std::vector<std::pair<std::string, float>>;

    // The changes, at the first frame of the next run (which then clears them).
    void queue (const Changes& changes);

    // One run on two channels (in place when the output pointers are the input's). The host's side
    // of it allocates nothing.
    void run (const float* const* inputs, float* const* outputs, std::uint32_t numSamples);

    Session save();
    LV2_State_Status restore (Session& session);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // The processor's state as the plug-in saves it, decoded from the state string.
    std::vector<std::uint8_t> savedState();

    static std::string parameterUri (const std::string& id);

private:
    const Bundle& bundle;
    UriMap uriMap;
    std::int64_t maxBlockLength;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* state = nullptr;

    struct Ports
    {
        std::uint32_t audioIn[2] {}, audioOut[2] {}, eventsIn = 0, eventsOut = 0;
    } ports;

    std::vector<std::uint64_t> eventsIn, eventsOut;   // 8-byte aligned atom buffers
    LV2_URID outputType = UriMap::map (LV2_ATOM__Chunk);
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};
}   // namespace rawlv2
