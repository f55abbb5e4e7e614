// libFuzzer target: arbitrary bytes as a VST3 component state, handed to the built Velmor.vst3 as a
// host hands back a session: the module is loaded through its entry points and the component's
// setState is called through both of the wrapper's stream paths (a stream that knows its size and
// one that does not), then the controller's component-state and state calls.
//
// Whatever the bytes, nothing may read outside them (the bundle is built with the sanitizers), and
// the component must still save a state that starts with the processor's own header.

#include "BundleLibrary.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
using namespace Steinberg;

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// A host's memory stream. A host may or may not offer the stream's size; the wrapper takes a
// different path for each.
class Stream final : public IBStream, public ISizeableStream
{
public:
    Stream (const std::uint8_t* data, std::size_t size, bool knowsItsSize) : bytes (data, data + size), sizeable (knowsItsSize) {}
    Stream() = default;

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, IBStream_iid))
            *object = static_cast<IBStream*> (this);
        else if (sizeable && sameIid (iid, ISizeableStream_iid))
            *object = static_cast<ISizeableStream*> (this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    // Owned by the harness: references are not counted.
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

class Host final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, FUnknown_iid) || sameIid (iid, Vst::IHostApplication_iid))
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
        const char text[] = "fuzz_vst3_state";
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

template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object->queryInterface (iid, &result) != kResultOk || result == nullptr)
        fuzzbundle::fail ("fuzz_vst3_state", "an interface the wrapper offers is missing");
    return static_cast<Interface*> (result);
}

struct Harness
{
    Host host;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    std::vector<std::uint8_t> initialState;

    Harness()
    {
        void* library = fuzzbundle::openLibrary ("fuzz_vst3_state", VELMOR_VST3_MODULE);
        auto moduleEntry = fuzzbundle::entryPoint<bool (*) (void*)> ("fuzz_vst3_state", library, "ModuleEntry");
        auto getFactory = fuzzbundle::entryPoint<IPluginFactory* (*) ()> ("fuzz_vst3_state", library, "GetPluginFactory");
        if (! moduleEntry (library))
            fuzzbundle::fail ("fuzz_vst3_state", "ModuleEntry refused");

        auto* factory = getFactory();
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            factory->getClassInfo (i, &info);
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (&host) != kResultOk)
            fuzzbundle::fail ("fuzz_vst3_state", "no audio component");

        TUID controllerClass {};
        component->getControllerClassId (controllerClass);
        factory->createInstance (controllerClass, Vst::IEditController_iid, reinterpret_cast<void**> (&controller));
        if (controller == nullptr || controller->initialize (&host) != kResultOk)
            fuzzbundle::fail ("fuzz_vst3_state", "no edit controller");

        // Connected as a host connects them, so the controller reaches the processor.
        auto* componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        auto* controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        initialState = save();
    }

    std::vector<std::uint8_t> save()
    {
        Stream stream;
        if (component->getState (&stream) != kResultOk)
            fuzzbundle::fail ("fuzz_vst3_state", "the component saves no state");
        return stream.contents();
    }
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

    Stream initial (h.initialState.data(), h.initialState.size(), true);
    h.component->setState (&initial);

    for (const bool knowsItsSize : { true, false })
    {
        Stream stream (data, size, knowsItsSize);
        h.component->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        h.controller->setComponentState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        h.controller->setState (&stream);
    }

    const auto saved = h.save();
    if (saved.size() < 4 || std::memcmp (saved.data(), "VC2!", 4) != 0)
        fuzzbundle::fail ("fuzz_vst3_state", "the state saved afterwards is not the processor's");
    return 0;
}
