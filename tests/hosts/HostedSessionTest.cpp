#include "HostedSessions.h"

#include "render/ParameterControl.h"
#include "render/PluginLoader.h"

#include <gtest/gtest.h>

// Sessions handed to the built bundles through the framework's hosting classes, as a host hands
// them back: sessions that earlier builds saved must load as they always did.
namespace
{
using hostedsessions::Bundle;

kestrune::render::LoadedPlugin load (Bundle bundle)
{
    auto loaded = kestrune::render::loadPlugin (hostedsessions::bundleFile (bundle), 48000.0, 512);
    EXPECT_NE (loaded.instance, nullptr) << loaded.error;
    return loaded;
}

// Sessions kept in tests/hosts/fixtures/sessions, saved through the framework's hosting classes by
// an earlier build (see HostedSessions.h): every one restores its parameters and the host's bypass,
// and saves back byte for byte.
TEST (HostedSessions, SessionsSavedByEarlierBuildsLoadAsBefore)
{
    for (const auto& fixture : hostedsessions::sessionFixtures())
    {
        SCOPED_TRACE (fixture.file);
        const auto file = juce::File (VELMOR_SESSION_FIXTURES).getChildFile (fixture.file);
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
