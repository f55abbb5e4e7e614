/*
 * Loads a VST3 module once per process, enters it through the platform's entry point and keeps its
 * factory until the process exits. Plugin creates a component and its edit controller from that
 * factory, initializes both with its own host object, connects their connection points and
 * activates the main buses. Setup, activate and process pass the test's values straight to the
 * audio processor, while state and parameterIds read back through a Stream and the controller.
 * Teardown runs through four guarded methods that may be called in any order, each doing only what
 * has not already been done.
 */
#include "Vst3Host.h"

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace rawvst3
{
namespace
{
// Stops the test process at once, so a module that cannot load is never mistaken for a test
// result.
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "raw VST3 host: %s\n", what);
    std::abort();
}

#if defined(_WIN32)
using Library = HMODULE;
Library openLibrary (const char* path) { return LoadLibraryA (path); }
const char* libraryError() { return "the module does not load"; }

template <typename Function>
Function* entryPoint (Library library, const char* name)
{
    // Through the generic function type, which a cast from any function type may take.
    return reinterpret_cast<Function*> (reinterpret_cast<void (*)()> (GetProcAddress (library, name)));
}

// A Windows module is entered and left without arguments.
bool enterModule (Library library)
{
    auto* entry = entryPoint<bool()> (library, "InitDll");
    // A missing entry point counts as a refusal, so factoryOf fails the same way whether the
    // function is absent or returns false.
    return entry != nullptr && entry();
}
constexpr const char* moduleExitName = "ExitDll";
#else
using Library = void*;
// RTLD_NOW resolves every symbol at load, so an unresolved one is reported here by dlerror rather
// than on a later call. RTLD_LOCAL keeps the module's symbols out of later lookups.
Library openLibrary (const char* path) { return dlopen (path, RTLD_NOW | RTLD_LOCAL); }
const char* libraryError() { return dlerror(); }

template <typename Function>
Function* entryPoint (Library library, const char* name)
{
    return reinterpret_cast<Function*> (dlsym (library, name));
}

// A Linux module is entered with its library's handle.
bool enterModule (Library library)
{
    // Unlike the Windows entry, this one takes the handle dlopen returned.
    auto* entry = entryPoint<bool (void*)> (library, "ModuleEntry");
    return entry != nullptr && entry (library);
}
constexpr const char* moduleExitName = "ModuleExit";
#endif

template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    // A missing interface is fatal here, unlike the header's queryInterface, which returns
    // nullptr. The pointer returned holds a reference that the release methods give back.
    if (object->queryInterface (iid, &result) != kResultOk || result == nullptr)
        fail ("an interface the wrapper offers is missing");
    return static_cast<Interface*> (result);
}
}   // namespace

// The module is entered once per process, as a host enters it, and left when the process ends,
// after every instance has gone (each instance's component and controller are released).
IPluginFactory* factoryOf (const char* modulePath)
{
    // These statics outlive each call. A later call returns the first module's factory whatever
    // path it names.
    static IPluginFactory* factory = nullptr;
    static bool (*moduleExit)() = nullptr;
    if (factory != nullptr)
        return factory;

    const auto library = openLibrary (modulePath);
    if (library == nullptr)
        fail (libraryError());
    auto* getFactory = entryPoint<IPluginFactory*()> (library, "GetPluginFactory");
    moduleExit = entryPoint<bool()> (library, moduleExitName);
    if (getFactory == nullptr || moduleExit == nullptr || ! enterModule (library))
        fail ("the module has no entry points, or refuses to start");
    factory = getFactory();
    // The lambda captures nothing, which it may because it reads only function-local statics. It
    // releases the factory before calling the exit function, so no reference is held when the
    // module is left.
    std::atexit ([] {
        factory->release();
        moduleExit();
    });
    return factory;
}

Plugin::Plugin (const char* modulePath)
{
    auto* factory = factoryOf (modulePath);
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        factory->getClassInfo (i, &info);
        // Only classes in the audio-effect category are created, each asked for IComponent.
        if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
    }
    // The component is null when no class matched or creation failed.
    if (component == nullptr || component->initialize (&host) != kResultOk)
        fail ("no audio component");
    processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);

    TUID controllerClass {};
    // The controller is created from the class the component names.
    component->getControllerClassId (controllerClass);
    factory->createInstance (controllerClass, Vst::IEditController_iid, reinterpret_cast<void**> (&controller));
    if (controller == nullptr || controller->initialize (&host) != kResultOk)
        fail ("no edit controller");

    componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    // Connected both ways so that either side can message the other; the flag lets disconnect run
    // only once.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
    connected = true;

    // The main buses stay inactive until the host activates them.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
}

Plugin::~Plugin()
{
    // Both are terminated before either is released, and each call does nothing if a test has
    // already made it.
    terminateController();
    terminateComponent();
    releaseController();
    releaseComponent();
}

void Plugin::disconnect()
{
    if (! connected)
        return;
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    connected = false;
}

void Plugin::terminateComponent()
{
    if (componentTerminated || component == nullptr)
        return;
    // Processing stops and the component deactivates before terminate, matching the reverse of
    // activate.
    processor->setProcessing (false);
    component->setActive (false);
    disconnect();
    component->terminate();
    componentTerminated = true;
}

void Plugin::releaseComponent()
{
    if (component == nullptr)
        return;
    terminateComponent();
    // Gives back the three references taken by createInstance and the two queries.
    for (FUnknown* reference : std::initializer_list<FUnknown*> { componentPoint, processor, component })
        reference->release();
    componentPoint = nullptr;
    processor = nullptr;
    component = nullptr;
}

void Plugin::terminateController()
{
    if (controllerTerminated || controller == nullptr)
        return;
    // When the controller goes first, the component still stops processing first. A null processor
    // means the component has already been released.
    if (processor != nullptr && ! componentTerminated)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }
    disconnect();
    controller->terminate();
    controllerTerminated = true;
}

void Plugin::releaseController()
{
    if (controller == nullptr)
        return;
    // Releasing always terminates first, so a test may release without terminating.
    terminateController();
    controllerPoint->release();
    controller->release();
    controllerPoint = nullptr;
    controller = nullptr;
}

tresult Plugin::setup (double sampleRate, int32 maxSamplesPerBlock, int32 sampleSize)
{
    // The fields are in ProcessSetup's order: mode, sample size, maximum block, rate.
    Vst::ProcessSetup setup { Vst::kRealtime, sampleSize, maxSamplesPerBlock, sampleRate };
    return processor->setupProcessing (setup);
}

void Plugin::activate()
{
    // Activation comes before processing, the reverse of the teardown order.
    component->setActive (true);
    processor->setProcessing (true);
}

tresult Plugin::process (float* const* inputs, float* const* outputs, int32 numSamples, Vst::IParameterChanges* changes)
{
    return process (inputs, 2, outputs, 2, numSamples, changes);
}

tresult Plugin::process (float* const* inputs, int32 inputChannels, float* const* outputs, int32 outputChannels,
                         int32 numSamples, Vst::IParameterChanges* changes, bool inputBusHandedOver)
{
    Vst::AudioBusBuffers input {};
    input.numChannels = inputChannels;
    // AudioBusBuffers takes non-const pointer arrays; the caller's arrays are passed unchanged.
    input.channelBuffers32 = const_cast<Vst::Sample32**> (inputs);
    Vst::AudioBusBuffers output {};
    output.numChannels = outputChannels;
    output.channelBuffers32 = const_cast<Vst::Sample32**> (outputs);

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    // Without the input bus, the call has no inputs and a null input array.
    data.numInputs = inputBusHandedOver ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = inputBusHandedOver ? &input : nullptr;
    data.outputs = &output;
    data.inputParameterChanges = changes;
    return processor->process (data);
}

std::vector<std::uint8_t> Plugin::state()
{
    // A default Stream is empty and offers its size.
    Stream stream;
    if (component->getState (&stream) != kResultOk)
        fail ("the component saves no state");
    return stream.contents();
}

std::vector<Vst::ParamID> Plugin::parameterIds()
{
    std::vector<Vst::ParamID> ids;
    // Each parameter's id is pushed in the controller's index order.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        ids.push_back (info.id);
    }
    return ids;
}
}   // namespace rawvst3
