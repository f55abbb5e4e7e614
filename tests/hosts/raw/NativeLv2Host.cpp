/*
 * Hosts one LV2 plug-in through lilv without offering it any host features. The constructor
 * instantiates it, sorts its ports by index into audio inputs and outputs, connects each control
 * input to a per-symbol value that starts at the port's default, and connects each control output
 * to `meterValue`. It then activates the plug-in. `control()` lets callers change those values
 * between runs. `run()` re-points the audio ports at the caller's buffers on every call, and the
 * destructor deactivates the plug-in before freeing it.
 */
#include "NativeLv2Host.h"

#include <lilv/lilv.h>

#include <cstdio>
#include <cstdlib>

namespace nativelv2host
{
namespace
{
[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "native LV2 host: %s\n", what.c_str());
    std::abort();
}
}   // namespace

Plugin::Plugin (const Bundle& bundleIn, double sampleRate) : bundle (bundleIn)
{
    const LV2_Feature* const noFeatures[] = { nullptr };
    // If lilv cannot instantiate the plug-in, the constructor returns with no ports sorted and the
    // plug-in never activated. `instantiated()` then reports false, and the destructor skips
    // teardown.
    instance = lilv_plugin_instantiate (bundle.plugin, sampleRate, noFeatures);
    if (instance == nullptr)
        return;

    auto* audio = lilv_new_uri (bundle.world, LILV_URI_AUDIO_PORT);
    auto* control = lilv_new_uri (bundle.world, LILV_URI_CONTROL_PORT);
    auto* input = lilv_new_uri (bundle.world, LILV_URI_INPUT_PORT);
    for (std::uint32_t i = 0; i < lilv_plugin_get_num_ports (bundle.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (bundle.plugin, i);
        const auto isInput = lilv_port_is_a (bundle.plugin, port, input);
        if (lilv_port_is_a (bundle.plugin, port, audio))
            (isInput ? audioIn : audioOut).push_back (i);
        else if (lilv_port_is_a (bundle.plugin, port, control) && isInput)
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (bundle.plugin, port, &defaultValue, nullptr, nullptr);
            // The map node's address stays fixed, so the plug-in keeps reading through the pointer
            // connected here. A later write through `control()` is seen at the next run.
            auto& value = controls[lilv_node_as_string (lilv_port_get_symbol (bundle.plugin, port))];
            // A port with no declared default starts at 0.
            value = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, i, &value);
        }
        else if (lilv_port_is_a (bundle.plugin, port, control))
            lilv_instance_connect_port (instance, i, &meterValue);
        else
            fail ("a port that is neither audio nor control");
    }
    for (auto* node : { audio, control, input })
        lilv_node_free (node);
    activate();
}

Plugin::~Plugin()
{
    if (instance != nullptr)
    {
        deactivate();
        lilv_instance_free (instance);
    }
}

float& Plugin::control (const std::string& symbol)
{
    const auto found = controls.find (symbol);
    if (found == controls.end())
        fail ("no control port " + symbol);
    return found->second;
}

void Plugin::activate()
{
    lilv_instance_activate (instance);
    active = true;
}

void Plugin::deactivate()
{
    // The `active` flag lets this be called repeatedly, including from the destructor, without
    // deactivating the instance twice.
    if (active)
        lilv_instance_deactivate (instance);
    active = false;
}

void Plugin::run (const float* const* inputs, float* const* outputs, std::uint32_t frames)
{
    for (std::size_t c = 0; c < audioIn.size(); ++c)
    {
        // `inputs` and `outputs` must hold at least one pointer per audio input. The `const_cast`
        // is needed because lilv's connect call takes a non-const pointer.
        lilv_instance_connect_port (instance, audioIn[c], const_cast<float*> (inputs[c]));
        lilv_instance_connect_port (instance, audioOut[c], outputs[c]);
    }
    lilv_instance_run (instance, frames);
}
}   // namespace nativelv2host
