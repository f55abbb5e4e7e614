// The native LV2 plug-ins: the plug-in core's block frame behind LV2's C interface, with the
// parameters as control ports. No host feature is needed; run takes any number of frames from 0.
#include "NativeLv2/Ports.h"
#include "PluginCore/BlockFrame.h"
#include "PluginCore/ParameterValues.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
using namespace kestrune;
using nativelv2::Variant;

// Runs are rendered through the instance's own buffers, this many frames at a time, so that a
// host's input and output buffers may be the same or overlap in any way.
constexpr std::uint32_t chunkFrames = 1024;

struct Instance
{
    Instance (const Variant& variantIn, double rateIn) : variant (variantIn), rate (rateIn)
    {
        for (std::size_t row = 0; row < parameterCount; ++row)
            held[row] = heldValue (parameterTable[row], row == bypassRow ? 1.0f : parameterTable[row].defaultValue);
        lastRead = held;
    }

    const Variant& variant;
    const double rate;

    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};
    std::array<const float*, parameterCount> controls {};   // the meter row's is unused
    float* meter = nullptr;

    // Each control's value as the processor's parameter would hold it; the bypass row holds the
    // `enabled` port's. A port's value is turned into it only when its bits change.
    std::array<float, parameterCount> held {};
    std::array<float, parameterCount> lastRead {};

    bool preparePending = true;
    BlockFrame frame;
    std::array<std::array<float, chunkFrames>, 2> chunk {};

    void readControls() noexcept
    {
        for (std::size_t row = 0; row < parameterCount; ++row)
        {
            if (controls[row] == nullptr || row == wetMeterRow)
                continue;
            const auto value = *controls[row];   // read once: the host may write it meanwhile
            if (! std::isfinite (value) || std::memcmp (&value, &lastRead[row], sizeof (value)) == 0)
                continue;   // a non-finite value changes nothing
            lastRead[row] = value;
            held[row] = heldValue (parameterTable[row], value);
        }
    }

    RecordSources recordSources() const noexcept
    {
        RecordSources sources {};
        for (std::size_t row = 0; row < parameterCount; ++row)
            if (isRecordSource (row))
                sources[row] = held[row];
        return sources;
    }

    void run (std::uint32_t frames) noexcept
    {
        readControls();
        const auto sources = recordSources();
        const auto bypass = ! (held[bypassRow] > 0.5f);

        // The engine is readied at the first run after activation, with that run's controls, as the
        // processor readies it with the parameters in force.
        if (preparePending)
        {
            frame.prepare (rate, sources);
            preparePending = false;
        }

        const auto channels = variant.channels;
        auto connected = true;
        for (std::uint32_t c = 0; c < channels; ++c)
            connected = connected && inputs[c] != nullptr && outputs[c] != nullptr;

        if (! connected || frames == 0)
        {
            const auto level = frame.process (nullptr, nullptr, 0, sources, bypass);
            if (meter != nullptr)
                *meter = level;
            return;
        }

        auto level = 0.0f;
        for (std::uint32_t start = 0; start < frames; start += chunkFrames)
        {
            const auto length = std::min (chunkFrames, frames - start);
            for (std::uint32_t c = 0; c < channels; ++c)
                std::memcpy (chunk[c].data(), inputs[c] + start, length * sizeof (float));
            level = std::max (level, frame.process (chunk[0].data(), channels > 1 ? chunk[1].data() : nullptr,
                                                    static_cast<int> (length), sources, bypass));
            for (std::uint32_t c = 0; c < channels; ++c)
                std::memcpy (outputs[c] + start, chunk[c].data(), length * sizeof (float));
        }
        if (meter != nullptr)
            *meter = level;
    }

    void connect (std::uint32_t port, void* data) noexcept
    {
        const auto channels = variant.channels;
        if (port < channels)
            inputs[port] = static_cast<const float*> (data);
        else if (port < 2 * channels)
            outputs[port - channels] = static_cast<float*> (data);
        else if (port < nativelv2::portCount (channels))
        {
            const auto row = port - 2 * channels;
            if (row == wetMeterRow)
                meter = static_cast<float*> (data);
            else
                controls[row] = static_cast<const float*> (data);
        }
    }
};

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

template <std::size_t index>
LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*)
{
    // A rate that is not a positive number is refused; any other is taken as the processor takes
    // it (the engine limits it to the range it renders at).
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return nullptr;
    try
    {
        return new Instance (nativelv2::variants[index], rate);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data) { instanceOf (handle).connect (port, data); }
void activate (LV2_Handle handle) { instanceOf (handle).preparePending = true; }
void run (LV2_Handle handle, uint32_t frames) { instanceOf (handle).run (frames); }
void deactivate (LV2_Handle) {}
void cleanup (LV2_Handle handle) { delete static_cast<Instance*> (handle); }
const void* extensionData (const char*) { return nullptr; }

template <std::size_t index>
constexpr LV2_Descriptor descriptorFor()
{
    return { nativelv2::variants[index].uri, instantiate<index>, connectPort, activate, run, deactivate, cleanup, extensionData };
}

constexpr std::array<LV2_Descriptor, 2> descriptors { descriptorFor<0>(), descriptorFor<1>() };
static_assert (descriptors.size() == nativelv2::variants.size());
}   // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < descriptors.size() ? &descriptors[index] : nullptr;
}
