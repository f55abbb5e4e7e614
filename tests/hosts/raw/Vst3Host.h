#pragma once

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// A VST3 host of our own, written against the SDK's interfaces alone: it sends what a host may
// send (blocks of any length, any setup, any parameter value), which the framework's hosting
// classes never do. Objects a host owns are owned here, so their references are not counted.
namespace rawvst3
{
using namespace Steinberg;

inline bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// A host's memory stream. A host may or may not offer the stream's size; the framework's wrapper
// takes a different path for each.
class Stream final : public IBStream, public ISizeableStream
{
public:
    Stream (const std::uint8_t* data, std::size_t size, bool knowsItsSize) : bytes (data, data + size), sizeable (knowsItsSize) {}
    Stream() = default;

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameIid (wanted, FUnknown_iid) || sameIid (wanted, IBStream_iid))
            *object = static_cast<IBStream*> (this);
        else if (sizeable && sameIid (wanted, ISizeableStream_iid))
            *object = static_cast<ISizeableStream*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = (std::size_t) std::clamp<int64> (numBytes, 0, (int64) (bytes.size() - position));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) count;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto* from = static_cast<const std::uint8_t*> (buffer);
        bytes.resize (std::max (bytes.size(), position + (std::size_t) numBytes));
        std::copy (from, from + numBytes, bytes.begin() + (std::ptrdiff_t) position);
        position += (std::size_t) numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                      : (int64) bytes.size();
        position = (std::size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = (int64) position;
        return kResultTrue;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;
        return kResultTrue;
    }
    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) bytes.size();
        return kResultTrue;
    }
    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        bytes.resize ((std::size_t) std::max<int64> (size, 0));
        position = std::min (position, bytes.size());
        return kResultTrue;
    }

    const std::vector<std::uint8_t>& contents() const { return bytes; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    bool sizeable = true;
};

class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        if (sameIid (wanted, FUnknown_iid) || sameIid (wanted, Vst::IHostApplication_iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char text[] = "Velmor test host";
        for (std::size_t i = 0; i < sizeof (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kResultFalse;
    }
};

// The points of one parameter in one process call.
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParameterQueue (Vst::ParamID parameter) : id (parameter) {}

    void add (int32 offset, double value) { points.emplace_back (offset, value); }

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        offset = points[(std::size_t) index].first;
        value = points[(std::size_t) index].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

// The parameter changes a host hands to one process call.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    void add (Vst::ParamID id, double value, int32 offset = 0)
    {
        auto queue = std::find_if (queues.begin(), queues.end(), [id] (auto& q) { return q.getParameterId() == id; });
        if (queue == queues.end())
            queue = queues.insert (queues.end(), ParameterQueue (id));
        queue->add (offset, value);
    }

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(std::size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

private:
    std::vector<ParameterQueue> queues;
};

// The object's interface, or nullptr where it offers none; a pointer the caller releases.
template <typename Interface>
Interface* queryInterface (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// The module's factory: the module is loaded and entered on first use, once per process.
IPluginFactory* factoryOf (const char* modulePath);

// One instance of the bundle's audio effect, its component and controller connected as a host
// connects them, with its main buses active. Failing to load stops the program with a message.
// A host may end the component and the controller in any order, and apart from releasing them;
// whatever a test has not ended goes when the instance does.
class Plugin
{
public:
    explicit Plugin (const char* modulePath);
    ~Plugin();

    void terminateComponent();
    void releaseComponent();
    void terminateController();
    void releaseController();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    tresult setup (double sampleRate, int32 maxSamplesPerBlock, int32 sampleSize = Vst::kSample32);
    void activate();

    // One process call on two channels (in place when the output pointers are the input's).
    tresult process (float* const* inputs, float* const* outputs, int32 numSamples, Vst::IParameterChanges* changes = nullptr);

    // One process call on any number of channels, 32-bit samples; without an input bus handed over
    // the call names none (as some hosts do for an effect whose input is inactive).
    tresult process (float* const* inputs, int32 inputChannels, float* const* outputs, int32 outputChannels,
                     int32 numSamples, Vst::IParameterChanges* changes, bool inputBusHandedOver = true);

    std::vector<std::uint8_t> state();

    // The controller's parameters in the host's order: the plug-in's own, then the wrapper's bypass.
    std::vector<Vst::ParamID> parameterIds();

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    HostApplication host;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    bool connected = false, componentTerminated = false, controllerTerminated = false;

    void disconnect();
};
}   // namespace rawvst3
