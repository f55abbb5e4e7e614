#include "HostedSessions.h"

#include "render/ParameterControl.h"
#include "render/PluginLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Sessions handed to the built bundles through the framework's hosting classes, as a host hands
// them back: damaged component states must leave the host running and the plug-in as a sane load
// leaves it; sessions that earlier builds saved must load as they always did.
namespace
{
using hostedsessions::Bundle;
using hostedsessions::ParameterValues;

kestrune::render::LoadedPlugin load (Bundle bundle)
{
    auto loaded = kestrune::render::loadPlugin (hostedsessions::bundleFile (bundle), 48000.0, 512);
    EXPECT_NE (loaded.instance, nullptr) << loaded.error;
    return loaded;
}

// A VST3 component state: the plug-in's own blob, then the framework's trailer (eight zero bytes,
// the private section, its 64-bit size and the identifier).
const char trailerIdentifier[] = "JUCEPrivateData";
constexpr size_t identifierSize = sizeof (trailerIdentifier) - 1;

struct ComponentState
{
    juce::MemoryBlock pluginState;   // the processor's blob
    juce::MemoryBlock privateSection;   // the framework's own data
};

// Splits a component state the wrapper wrote itself at the end of the processor's blob, whose
// length its header gives.
ComponentState splitComponentState (const juce::MemoryBlock& component)
{
    const auto* bytes = static_cast<const char*> (component.getData());
    std::uint32_t xmlSize = 0;
    std::memcpy (&xmlSize, bytes + 4, sizeof (xmlSize));
    const size_t pluginSize = 8 + xmlSize + 1;
    const size_t privateStart = pluginSize + 8;
    const size_t privateEnd = component.getSize() - identifierSize - 8;
    return { juce::MemoryBlock (bytes, pluginSize), juce::MemoryBlock (bytes + privateStart, privateEnd - privateStart) };
}

void appendUint64 (juce::MemoryBlock& block, std::uint64_t value)
{
    block.append (&value, sizeof (value));   // little-endian, as the wrapper writes it
}

// The plug-in state, the eight zero bytes, `privateSection`, and a trailer that names `claimedSize`.
juce::MemoryBlock componentWithTrailer (const juce::MemoryBlock& pluginState, const juce::MemoryBlock& privateSection,
                                        std::uint64_t claimedSize)
{
    auto block = pluginState;
    appendUint64 (block, 0);
    block.append (privateSection.getData(), privateSection.getSize());
    appendUint64 (block, claimedSize);
    block.append (trailerIdentifier, identifierSize);
    return block;
}

juce::MemoryBlock componentWithTrailer (const juce::MemoryBlock& pluginState, const juce::MemoryBlock& privateSection)
{
    return componentWithTrailer (pluginState, privateSection, privateSection.getSize());
}

// The framework's binary value-tree format, written by hand so that it can be damaged.
struct TreeWriter
{
    juce::MemoryOutputStream out;

    TreeWriter& text (const char* s)
    {
        out.write (s, std::strlen (s) + 1);
        return *this;
    }
    TreeWriter& count (int n)
    {
        out.writeCompressedInt (n);
        return *this;
    }
    TreeWriter& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }
    juce::MemoryBlock block() const { return out.getMemoryBlock(); }
};

// Value-tree markers of the framework's variant format.
constexpr int binaryMarker = 8;
constexpr int arrayMarker = 7;

juce::MemoryBlock nestedChildren (int depth)
{
    TreeWriter tree;
    tree.text (trailerIdentifier).count (0).count (1);
    for (int level = 0; level < depth; ++level)
        tree.text ("c").count (0).count (1);
    return tree.text ("c").count (0).count (0).block();
}

juce::MemoryBlock nestedArrays (int depth)
{
    TreeWriter tree;
    tree.text (trailerIdentifier).count (1).text ("Bypass");
    for (int level = 0; level < depth; ++level)
        tree.count (2).byte (arrayMarker).count (1);
    return tree.count (0).count (0).block();
}

juce::MemoryBlock randomBytes (int size, int seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block ((size_t) size);
    random.fillBitsRandomly (block.getData(), block.getSize());
    return block;
}

// What a damaged state leaves: the processor's blob before the trailer loads or is refused; the
// host's bypass stays as it was, comes from an intact trailer, or is whatever a damaged private
// section spells (a switch is on or off either way).
enum class PluginState
{
    refused,
    loads,
};

enum class HostBypass
{
    unchanged,
    fromTrailer,
    either,
};

struct DamagedComponent
{
    const char* what;
    juce::MemoryBlock bytes;
    PluginState pluginState;
    HostBypass hostBypass;
};

// A table of damaged component states, built around a plug-in state that a hosted instance saved.
std::vector<DamagedComponent> damagedComponents (const ComponentState& saved)
{
    const auto& plugin = saved.pluginState;
    const auto& privateSection = saved.privateSection;
    const auto whole = componentWithTrailer (plugin, privateSection);
    const auto sizeBeforeTrailer = (std::uint64_t) (whole.getSize() - identifierSize - 8);

    auto truncatedPlugin = plugin;
    truncatedPlugin.setSize (plugin.getSize() / 2);
    juce::MemoryBlock trailerOnly;
    appendUint64 (trailerOnly, 0);
    trailerOnly.append (trailerIdentifier, identifierSize);

    const auto loads = PluginState::loads;
    const auto refused = PluginState::refused;
    const auto unchanged = HostBypass::unchanged;
    const auto either = HostBypass::either;

    return {
        { "a trailer that names 0x7fffffffffff bytes", componentWithTrailer (plugin, {}, 0x7fffffffffffull), loads, unchanged },
        { "a trailer that names every byte before it", componentWithTrailer (plugin, privateSection, sizeBeforeTrailer), loads, unchanged },
        { "a trailer that runs one byte past the start", componentWithTrailer (plugin, privateSection, sizeBeforeTrailer + 1), loads, unchanged },
        { "a trailer that leaves no room for its zero bytes", componentWithTrailer (plugin, privateSection, sizeBeforeTrailer - 4), loads, unchanged },
        { "a trailer that names 2^64 - 1 bytes", componentWithTrailer (plugin, privateSection, ~0ull), loads, unchanged },
        { "a trailer that names 2^64 - 2^32 bytes", componentWithTrailer (plugin, privateSection, ~0ull << 32), loads, unchanged },
        { "a private section nested 100,000 children deep", componentWithTrailer (plugin, nestedChildren (100000)), loads, either },
        { "a private section with arrays nested 100,000 deep", componentWithTrailer (plugin, nestedArrays (100000)), loads, either },
        { "a private section that claims two billion children",
          componentWithTrailer (plugin, TreeWriter().text (trailerIdentifier).count (0).count (2000000000).block()), loads, either },
        { "a private section that claims two billion properties",
          componentWithTrailer (plugin, TreeWriter().text (trailerIdentifier).count (2000000000).block()), loads, either },
        { "a private section with a 2 GB binary property",
          componentWithTrailer (plugin, TreeWriter().text (trailerIdentifier).count (1).text ("Bypass").count (2000000000).byte (binaryMarker).block()),
          loads, either },
        { "a private section with an array of two billion elements",
          componentWithTrailer (plugin, TreeWriter().text (trailerIdentifier).count (1).text ("Bypass").count (5).byte (arrayMarker).count (2000000000).block()),
          loads, either },
        { "random bytes inside a correct size", componentWithTrailer (plugin, randomBytes (4000, 27)), loads, either },
        { "a truncated plug-in state", componentWithTrailer (truncatedPlugin, privateSection), refused, HostBypass::fromTrailer },
        { "the trailer alone", trailerOnly, refused, unchanged },
        { "random bytes", randomBytes (600, 28), refused, unchanged },
        { "nothing", {}, refused, unchanged },
    };
}

TEST (HostedSessions, DamagedVst3ComponentStatesLeaveTheHostRunningAndThePluginSane)
{
    auto loaded = load (Bundle::vst3);
    ASSERT_NE (loaded.instance, nullptr);
    auto& instance = *loaded.instance;

    // A session to damage, and one to start each case from; they differ in every parameter that
    // a host can set and in the host's bypass.
    const ParameterValues saved { { "predelay", "120" }, { "decay", "7.5" }, { "mix", "40" }, { "intensity", "8" }, { "freeze", "on" } };
    const ParameterValues before { { "predelay", "10" }, { "decay", "1.5" }, { "mix", "75" }, { "model", "3" } };
    const auto savedSession = hostedsessions::saveSession (instance, saved, true);
    const auto beforeSession = hostedsessions::saveSession (instance, before, false);
    const auto savedValues = hostedsessions::hostedValues (instance, savedSession);
    const auto beforeValues = hostedsessions::hostedValues (instance, beforeSession);
    ASSERT_NE (savedValues, beforeValues);

    const auto component = splitComponentState (hostedsessions::vst3ComponentState (savedSession));
    for (const auto& damaged : damagedComponents (component))
    {
        SCOPED_TRACE (damaged.what);
        instance.setStateInformation (beforeSession.getData(), (int) beforeSession.getSize());
        const auto session = hostedsessions::vst3SessionWithComponentState (damaged.bytes);
        instance.setStateInformation (session.getData(), (int) session.getSize());

        auto expected = damaged.pluginState == PluginState::loads ? savedValues : beforeValues;
        const auto actual = hostedsessions::currentValues (instance);
        if (damaged.hostBypass == HostBypass::unchanged)
            expected.back() = beforeValues.back();
        else if (damaged.hostBypass == HostBypass::fromTrailer)
            expected.back() = savedValues.back();
        else
        {
            EXPECT_TRUE (actual.back() == 0.0f || actual.back() == 1.0f) << actual.back();
            expected.back() = actual.back();
        }
        EXPECT_EQ (actual, expected);
    }

    // The same instance still saves and restores a session.
    instance.setStateInformation (savedSession.getData(), (int) savedSession.getSize());
    EXPECT_EQ (hostedsessions::currentValues (instance), savedValues);
}

// The kept sessions, or those in the folder VELMOR_SESSION_FIXTURES names (the Windows build's
// sessions, which the Linux build must load as its own).
juce::File sessionFixtureFolder()
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMOR_SESSION_FIXTURES", {});
    return folder.isNotEmpty() ? juce::File (folder) : juce::File (VELMOR_SESSION_FIXTURES);
}

// Sessions kept in tests/hosts/fixtures/sessions, saved through the framework's hosting classes by
// an earlier build (see HostedSessions.h): every one restores its parameters and the host's bypass,
// and saves back byte for byte.
TEST (HostedSessions, SessionsSavedByEarlierBuildsLoadAsBefore)
{
    for (const auto& fixture : hostedsessions::sessionFixtures())
    {
        SCOPED_TRACE (fixture.file);
        const auto file = sessionFixtureFolder().getChildFile (fixture.file);
        juce::MemoryBlock session;
        ASSERT_TRUE (file.loadFileAsData (session));

        // What the session was made from, set on a new instance of this build.
        auto reference = load (fixture.bundle);
        ASSERT_NE (reference.instance, nullptr);
        const auto defaults = hostedsessions::currentValues (*reference.instance);
        hostedsessions::saveSession (*reference.instance, fixture.values, fixture.hostBypass);
        const auto expected = hostedsessions::currentValues (*reference.instance);
        EXPECT_NE (expected, defaults);
        EXPECT_EQ (expected.back(), fixture.hostBypass ? 1.0f : 0.0f);

        auto loaded = load (fixture.bundle);
        ASSERT_NE (loaded.instance, nullptr);
        auto& instance = *loaded.instance;
        EXPECT_EQ (hostedsessions::hostedValues (instance, session), expected);

        juce::MemoryBlock resaved;
        instance.getStateInformation (resaved);
        EXPECT_EQ (resaved, session);
    }
}
}   // namespace
