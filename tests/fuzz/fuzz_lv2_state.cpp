// libFuzzer target: arbitrary bytes as a saved LV2 state, handed to the built Velmor.lv2 through its
// state interface's restore, as a host restores a session. The first byte chooses how the host
// hands the rest: as the state's text (the framework's base64), as a program number, or under
// another atom type.
//
// Whatever the bytes, nothing may read outside them or allocate what they name (the bundle is built
// with the sanitizers), and the plug-in must still save a state of its own afterwards.

#include "BundleLibrary.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
// The host's URI map.
std::vector<std::string> uris;

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// What the host hands back for one key.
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

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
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

LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    const auto* bytes = static_cast<const std::uint8_t*> (value);
    static_cast<Session*> (handle)->properties.push_back ({ key, type, { bytes, bytes + size } });
    return LV2_STATE_SUCCESS;
}

struct Harness
{
    LV2_URID_Map map { nullptr, mapUri };
    LV2_URID_Unmap unmap { nullptr, unmapUri };
    int32_t maxBlockLength = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockLength, nullptr };

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    LV2_URID stateKey = mapUri (nullptr, VELMOR_LV2_URI ":StateString");
    LV2_URID programKey = mapUri (nullptr, VELMOR_LV2_URI ":Program");
    LV2_URID stringType = mapUri (nullptr, LV2_ATOM__String);
    LV2_URID intType = mapUri (nullptr, LV2_ATOM__Int);
    LV2_URID chunkType = mapUri (nullptr, LV2_ATOM__Chunk);
    Session initial;

    Harness()
    {
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockLength });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        optionsFeature.data = options.data();

        void* library = fuzzbundle::openLibrary ("fuzz_lv2_state", VELMOR_LV2_MODULE);
        auto lv2Descriptor = fuzzbundle::entryPoint<const LV2_Descriptor* (*) (uint32_t)> ("fuzz_lv2_state", library, "lv2_descriptor");
        descriptor = lv2Descriptor (0);
        if (descriptor == nullptr)
            fuzzbundle::fail ("fuzz_lv2_state", "the bundle describes no plug-in");

        instance = descriptor->instantiate (descriptor, 48000.0, VELMOR_LV2_BUNDLE "/", features);
        state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        if (instance == nullptr || state == nullptr)
            fuzzbundle::fail ("fuzz_lv2_state", "the plug-in does not start, or has no state interface");

        initial = save();
    }

    Session save()
    {
        Session saved;
        state->save (instance, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        return saved;
    }

    void restore (Session& session) { state->restore (instance, retrieve, &session, 0, features); }
};

Harness* harness = nullptr;
}   // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = *harness;
    if (size == 0)
        return 0;

    h.restore (h.initial);

    // The first byte: which key the rest goes under, and with which type.
    const auto how = data[0];
    const std::vector<std::uint8_t> rest (data + 1, data + size);
    const auto key = (how & 1) != 0 ? h.programKey : h.stateKey;
    const auto type = (how & 6) == 0 ? h.stringType : (how & 6) == 2 ? h.intType
                                                                     : h.chunkType;
    Session session;
    session.properties.push_back ({ key, type, rest });
    h.restore (session);

    const auto saved = h.save();
    if (saved.properties.size() != 1 || saved.properties[0].key != h.stateKey || saved.properties[0].value.empty())
        fuzzbundle::fail ("fuzz_lv2_state", "the plug-in saves no state afterwards");
    return 0;
}
