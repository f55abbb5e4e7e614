/*
 * Drives one plug-in instance through lilv as a host would. The constructor builds the options and
 * features, then instantiates the plug-in, connects the event and control ports once and activates
 * it. The audio ports are connected again on every run. queue forges patch:Set messages into the
 * input event buffer, and run delivers them and then empties that buffer, so each change arrives
 * only once. save and restore go through the plug-in's state interface, with a Session as the
 * store. savedState decodes the single state string that save returns.
 */
#include "Lv2Host.h"

#include "SavedState.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>

#include <cstdio>
#include <cstdlib>

namespace rawlv2
{
namespace
{
// Ends the test process, so a test that reaches this stops without any cleanup.
[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "raw LV2 host: %s\n", what.c_str());
    std::abort();
}

// Each event buffer is 8192 uint64 words, which gives 65536 bytes aligned to 8.
constexpr std::size_t eventBufferBytes = 65536;
}   // namespace

std::string Plugin::parameterUri (const std::string& id) { return std::string (VELMOR_LV2_URI) + ":" + id; }

Plugin::Plugin (const Bundle& bundleIn, double sampleRate, std::int64_t maxBlockLengthIn)
    : bundle (bundleIn), maxBlockLength (maxBlockLengthIn), eventsIn (eventBufferBytes / 8), eventsOut (eventBufferBytes / 8)
{
    // The option points at the member itself, so the plug-in reads maxBlockLength as an 8-byte
    // Atom Long.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, UriMap::map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlockLength),
                         UriMap::map (LV2_ATOM__Long), &maxBlockLength });
    // An all-zero option ends the options array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    // features stores the addresses of these elements, so featureList must not grow or be
    // reassigned afterwards.
    featureList = { { LV2_URID__map, &uriMap.mapFeature },
                    { LV2_URID__unmap, &uriMap.unmapFeature },
                    { LV2_OPTIONS__options, options.data() },
                    { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
    for (const auto& feature : featureList)
        features.push_back (&feature);
    features.push_back (nullptr);

    // Writes an empty sequence, so the first run finds a valid event buffer even when nothing was
    // queued.
    queue ({});
    instance = lilv_plugin_instantiate (bundle.plugin, sampleRate, features.data());
    // The plug-in may refuse to instantiate, for example over its maximum block length. In that
    // case the instance stays null and no port is looked up.
    if (instance == nullptr)
        return;
    state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    // Aborts the process when the description has no port with that symbol.
    auto portIndex = [this] (const char* symbol) {
        auto* node = lilv_new_string (bundle.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (bundle.plugin, node);
        lilv_node_free (node);
        if (port == nullptr)
            fail (std::string ("no port ") + symbol);
        return lilv_port_get_index (bundle.plugin, port);
    };
    ports.audioIn[0] = portIndex ("audio_in_1");
    ports.audioIn[1] = portIndex ("audio_in_2");
    ports.audioOut[0] = portIndex ("audio_out_1");
    ports.audioOut[1] = portIndex ("audio_out_2");
    ports.eventsIn = portIndex ("in");
    ports.eventsOut = portIndex ("out");
    // These buffers are members of a Plugin that cannot be copied, so the addresses stay valid for
    // the instance's lifetime.
    lilv_instance_connect_port (instance, ports.eventsIn, eventsIn.data());
    lilv_instance_connect_port (instance, ports.eventsOut, eventsOut.data());
    lilv_instance_connect_port (instance, portIndex ("latency"), &latency);
    lilv_instance_connect_port (instance, portIndex ("freeWheeling"), &freeWheeling);
    lilv_instance_connect_port (instance, portIndex ("enabled"), &enabled);
    lilv_instance_activate (instance);
}

Plugin::~Plugin()
{
    // A refused instantiation has nothing to deactivate or free.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void Plugin::queue (const Changes& changes)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &uriMap.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (eventsIn.data()), eventBufferBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [id, value] : changes)
    {
        LV2_Atom_Forge_Frame object;
        // Frame time 0 puts every change at the first frame of the next run.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, UriMap::map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, UriMap::map (LV2_PATCH__property));
        // For example, "mix" becomes VELMOR_LV2_URI followed by ":mix", which is then mapped to a
        // URID.
        lv2_atom_forge_urid (&forge, UriMap::map (parameterUri (id).c_str()));
        lv2_atom_forge_key (&forge, UriMap::map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
}

void Plugin::run (const float* const* inputs, float* const* outputs, std::uint32_t numSamples)
{
    // The output port's buffer: its size is the room the plug-in may fill.
    auto* out = reinterpret_cast<LV2_Atom*> (eventsOut.data());
    // Gives the plug-in 65536 − 8 = 65528 bytes of room for its output sequence.
    out->size = eventBufferBytes - sizeof (LV2_Atom);
    out->type = outputType;

    // Connected on every run, because callers pass different buffers each time, or the input
    // buffers themselves when processing in place.
    for (int channel = 0; channel < 2; ++channel)
    {
        lilv_instance_connect_port (instance, ports.audioIn[channel], const_cast<float*> (inputs[channel]));
        lilv_instance_connect_port (instance, ports.audioOut[channel], outputs[channel]);
    }
    lilv_instance_run (instance, numSamples);

    // The changes were delivered; the next run has none.
    reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data())->atom.size = sizeof (LV2_Atom_Sequence_Body);
}

Session Plugin::save()
{
    Session saved;
    // storeProperty appends each stored key to saved.properties.
    state->save (lilv_instance_get_handle (instance), storeProperty, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    return saved;
}

LV2_State_Status Plugin::restore (Session& session) { return restore (retrieveProperty, &session); }

LV2_State_Status Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    return state->restore (lilv_instance_get_handle (instance), retrieve, handle, 0, features.data());
}

std::vector<std::uint8_t> Plugin::savedState()
{
    const auto saved = save();
    // The plug-in is expected to save exactly one property, its state string.
    if (saved.properties.size() != 1)
        fail ("the plug-in saves no state string");
    const auto& text = saved.properties[0].value;
    return rawhost::decodeFrameworkBase64 (std::string (text.begin(), text.end()));
}
}   // namespace rawlv2
