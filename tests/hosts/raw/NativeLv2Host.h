#pragma once

#include "Lv2Bundle.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct LilvInstanceImpl LilvInstance;

// A host of our own for the native LV2 (on lilv): no host features at all, as lilv's lv2apply
// offers, every control port connected to a value of the host's, and the audio ports pointed at
// the caller's buffers for each run.
namespace nativelv2host
{
using rawlv2::Bundle;

class Plugin
{
public:
    Plugin (const Bundle& bundle, double sampleRate);
    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    bool instantiated() const { return instance != nullptr; }
    std::uint32_t channels() const { return static_cast<std::uint32_t> (audioIn.size()); }

    // The value the host holds for a control input port, read by the plug-in at each run.
    float& control (const std::string& symbol);
    float meter() const { return meterValue; }

    // One run; the buffers' pointers are connected before it, one per channel. The host's side of
    // it allocates nothing.
    void run (const float* const* inputs, float* const* outputs, std::uint32_t frames);

    void activate();
    void deactivate();

private:
    const Bundle& bundle;
    LilvInstance* instance = nullptr;
    std::vector<std::uint32_t> audioIn, audioOut;
    std::map<std::string, float> controls;   // stable addresses: connected once
    float meterValue = -1.0f;
    bool active = false;
};
}   // namespace nativelv2host
