// libFuzzer target: arbitrary bytes as a saved LV2 state, handed to the built Velmor.lv2 through its
// state interface's restore, as a host restores a session. The first byte chooses how the host
// hands the rest: as the state's text (the framework's base64), as a program number, or under
// another atom type.
//
// Whatever the bytes, nothing may read outside them or allocate what they name (the bundle is built
// with the sanitizers), and the plug-in must still save a state of its own afterwards.

#include "BundleLibrary.h"

#include "../hosts/raw/Lv2Host.h"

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
using rawlv2::Session;
using rawlv2::UriMap;

struct Harness
{
    UriMap uriMap;
    int32_t maxBlockLength = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &uriMap.mapFeature };
    LV2_Feature unmapFeature { LV2_URID__unmap, &uriMap.unmapFeature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedBlockLength, nullptr };

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    LV2_URID stateKey = UriMap::map (VELMOR_LV2_URI ":StateString");
    LV2_URID programKey = UriMap::map (VELMOR_LV2_URI ":Program");
    LV2_URID stringType = UriMap::map (LV2_ATOM__String);
    LV2_URID intType = UriMap::map (LV2_ATOM__Int);
    LV2_URID chunkType = UriMap::map (LV2_ATOM__Chunk);
    Session initial;

    Harness()
    {
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, UriMap::map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockLength });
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
        state->save (instance, rawlv2::storeProperty, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        return saved;
    }

    void restore (Session& session) { state->restore (instance, rawlv2::retrieveProperty, &session, 0, features); }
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
