/*
 * Reads the native LV2 bundle's description through lilv, as a host would, and compares it against
 * the parameter table and the factory program table, once for each entry of nativelv2::variants.
 * World owns the lilv world and every URI node made through uri(), and frees them all when the
 * fixture ends, so tests can pass uri() results inline without freeing them. Each test first finds
 * its variant's plug-in, then checks in turn its metadata, every port row by row, or each preset's
 * stored port values. Presets are read through a process-wide URID table and a callback that
 * collects the float value of each port.
 */
#include "NativeLv2/Ports.h"
#include "PluginCore/FactoryProgramTable.h"
#include "PluginCore/ParameterTable.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kestrune::nativelv2
{
// Lets googletest print a Variant by its URI in failure messages.
void PrintTo (const Variant& variant, std::ostream* out) { *out << variant.uri; }
}   // namespace kestrune::nativelv2

// The native LV2's description, read with lilv as a host reads it, against the parameter table
// and the factory program table: ports, ranges, units, scale points, and the presets' values.
namespace
{
using namespace kestrune;
using nativelv2::Variant;

struct World
{
    World() : world (lilv_world_new())
    {
        // Turns the bundle's directory into a file URI; the trailing slash marks it as a
        // directory.
        auto* bundle = lilv_new_file_uri (world, nullptr, VELMOR_PEDAL_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
    }
    ~World()
    {
        for (auto* node : nodes)
            lilv_node_free (node);
        lilv_world_free (world);
    }

    World (const World&) = delete;
    World& operator= (const World&) = delete;

    // Each node is kept in nodes and freed by the destructor, so the vector grows with every call
    // during a test.
    LilvNode* uri (const std::string& text) { return nodes.emplace_back (lilv_new_uri (world, text.c_str())); }

    const LilvPlugin* plugin (const Variant& variant)
    {
        // Looks the variant up among the plug-ins in the loaded bundle, then loads the plug-in's
        // own resource so its port and preset data are available to later queries.
        const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (variant.uri));
        if (found != nullptr)
            lilv_world_load_resource (world, lilv_plugin_get_uri (found));
        return found;
    }

    // The one value of a subject's property, as text ("" when there is none).
    std::string value (const LilvNode* subject, const std::string& property)
    {
        // lilv_world_get returns a node the caller owns, or null. The text is copied before that
        // node is freed.
        auto* node = lilv_world_get (world, subject, uri (property), nullptr);
        std::string text = node != nullptr ? lilv_node_as_string (node) : "";
        lilv_node_free (node);
        return text;
    }

    LilvWorld* world;
    std::vector<LilvNode*> nodes;
};

// Namespace prefixes that are joined to local names to build property URIs.
const std::string lv2 = LILV_NS_LV2, rdfs = LILV_NS_RDFS, mod = "http://moddevices.com/ns/mod#",
                  units = "http://lv2plug.in/ns/extensions/units#";

// Gives the local name within the units namespace for a row's unit. A null result, for choice,
// toggle and plain rows, means the port must carry no unit.
const char* unitOf (ValueText text)
{
    switch (text)
    {
        case ValueText::milliseconds: return "ms";
        case ValueText::seconds: return "s";
        case ValueText::percent: return "pc";
        case ValueText::frequency: return "hz";
        case ValueText::decibels: return "db";
        case ValueText::choice:
        case ValueText::toggle:
        case ValueText::plain: break;
    }
    return nullptr;
}

class NativeLv2Description : public testing::TestWithParam<Variant>
{
protected:
    World world;
};

TEST_P (NativeLv2Description, NamesTheReverbForPedalboardHosts)
{
    const auto* plugin = world.plugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto* uri = lilv_plugin_get_uri (plugin);

    EXPECT_TRUE (lilv_world_ask (world.world, uri, world.uri (LILV_NS_RDF "type"), world.uri (lv2 + "ReverbPlugin")));
    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_EQ (std::string (lilv_node_as_string (name)), GetParam().name);
    lilv_node_free (name);
    EXPECT_FALSE (world.value (uri, "http://usefulinc.com/ns/doap#license").empty());

    const auto brand = world.value (uri, mod + "brand"), label = world.value (uri, mod + "label");
    // Brand and label text must be present and no longer than 11 and 16 characters respectively.
    EXPECT_TRUE (! brand.empty() && brand.size() <= 11) << brand;
    EXPECT_TRUE (! label.empty() && label.size() <= 16) << label;
    for (const auto* version : { "minorVersion", "microVersion" })
    {
        const auto number = world.value (uri, lv2 + version);
        ASSERT_FALSE (number.empty()) << version;
        // Minor and micro versions must both be even, and the minor version must be above 0.
        EXPECT_EQ (std::stoi (number) % 2, 0) << version << " of a stable release";
        if (std::string (version) == "minorVersion")
            EXPECT_GT (std::stoi (number), 0) << "minor version 0 is an experimental plug-in, which hosts hide";
    }

    auto* required = lilv_plugin_get_required_features (plugin);
    // No required features, so a host that offers none can still instantiate the plug-in; hard
    // real-time capability must be declared.
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);
    EXPECT_TRUE (lilv_plugin_has_feature (plugin, world.uri (lv2 + "hardRTCapable")));
}

// One control port per parameter row, with the row's symbol, range, default and unit; the bypass
// row as the `enabled` port and the meter as an output; and the audio ports, nothing else.
TEST_P (NativeLv2Description, HasAControlPortForEveryParameterRow)
{
    const auto* plugin = world.plugin (GetParam());
    ASSERT_NE (plugin, nullptr);
    const auto channels = GetParam().channels;
    // Two audio ports per channel plus one control port per parameter row. With 2 channels, for
    // example, that is 4 audio ports followed by parameterCount control ports.
    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), 2 * channels + parameterCount);

    auto* audio = world.uri (LILV_URI_AUDIO_PORT);
    auto* control = world.uri (LILV_URI_CONTROL_PORT);
    auto* input = world.uri (LILV_URI_INPUT_PORT);
    auto* output = world.uri (LILV_URI_OUTPUT_PORT);
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        // Port indices and symbols come from the same nativelv2 helpers the plug-in uses, so the
        // description must agree with the code's port layout.
        const auto* in = lilv_plugin_get_port_by_index (plugin, nativelv2::inputPort (channels, c));
        const auto* out = lilv_plugin_get_port_by_index (plugin, nativelv2::outputPort (channels, c));
        EXPECT_TRUE (lilv_port_is_a (plugin, in, audio) && lilv_port_is_a (plugin, in, input));
        EXPECT_TRUE (lilv_port_is_a (plugin, out, audio) && lilv_port_is_a (plugin, out, output));
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, in)), nativelv2::inputSymbol (channels, c));
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, out)), nativelv2::outputSymbol (channels, c));
    }

    for (std::size_t row = 0; row < parameterCount; ++row)
    {
        const auto& r = parameterTable[row];
        SCOPED_TRACE (r.id);
        // The bypass row is looked up under the symbol "enabled", and its default must be 1
        // whatever the row's own default. The meter row must be an output port.
        const auto isEnabled = row == parameterIndex (paramid::bypass);
        const auto isMeter = row == parameterIndex (paramid::wetMeter);

        // The string node is pushed into world.nodes, so the world frees it too.
        const auto* port = lilv_plugin_get_port_by_symbol (plugin, world.nodes.emplace_back (lilv_new_string (world.world, isEnabled ? "enabled" : r.id)));
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (lilv_port_get_index (plugin, port), nativelv2::controlPort (channels, row));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, control));
        EXPECT_TRUE (lilv_port_is_a (plugin, port, isMeter ? output : input));

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE (defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        // Exact float equality: each number in the description must parse back to exactly the
        // table's float.
        EXPECT_EQ (lilv_node_as_float (defaultValue), isEnabled ? 1.0f : r.defaultValue);
        EXPECT_EQ (lilv_node_as_float (minimum), r.start);
        EXPECT_EQ (lilv_node_as_float (maximum), r.end);
        for (auto* node : { defaultValue, minimum, maximum })
            lilv_node_free (node);

        auto* unitNodes = lilv_port_get_value (plugin, port, world.uri (units + "unit"));
        const auto* unit = unitOf (r.text);
        // Exactly one unit when unitOf names one and none otherwise. The URI is compared only when
        // one node is there to read.
        EXPECT_EQ (lilv_nodes_size (unitNodes), unit != nullptr ? 1u : 0u);
        if (unit != nullptr && lilv_nodes_size (unitNodes) == 1)
            EXPECT_EQ (std::string (lilv_node_as_uri (lilv_nodes_get_first (unitNodes))), units + unit);
        lilv_nodes_free (unitNodes);

        // toggled only on toggles and enumeration only on choices; integer on both of these and on
        // nothing else.
        EXPECT_EQ (lilv_port_has_property (plugin, port, world.uri (lv2 + "toggled")), r.text == ValueText::toggle);
        EXPECT_EQ (lilv_port_has_property (plugin, port, world.uri (lv2 + "enumeration")), r.text == ValueText::choice);
        EXPECT_EQ (lilv_port_has_property (plugin, port, world.uri (lv2 + "integer")),
                   r.text == ValueText::choice || r.text == ValueText::toggle);

        auto* designation = lilv_port_get_value (plugin, port, world.uri (lv2 + "designation"));
        // Only the bypass port may carry the lv2:enabled designation.
        EXPECT_EQ (lilv_nodes_size (designation) == 1 && lilv_node_equals (lilv_nodes_get_first (designation), world.uri (lv2 + "enabled")),
                   isEnabled);
        lilv_nodes_free (designation);

        // Scale points: the choices' names at their indices, and none elsewhere.
        std::map<float, std::string> points;
        auto* scalePoints = lilv_port_get_scale_points (plugin, port);
        // Points are keyed by value, so two points with one value collapse into one. Choice rows
        // expect labels at 0, 1, … choiceCount−1; other rows expect an empty map.
        LILV_FOREACH (scale_points, i, scalePoints)
        {
            const auto* point = lilv_scale_points_get (scalePoints, i);
            points[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (scalePoints);
        std::map<float, std::string> choices;
        for (std::size_t i = 0; i < r.choiceCount; ++i)
            choices[static_cast<float> (i)] = r.choices[i];
        EXPECT_EQ (points, choices);
    }
}

// A URID map for reading presets.
std::vector<std::string>& mapped()
{
    // A function-local static, so the table lives for the whole process and a URI keeps one ID
    // across tests and presets.
    static std::vector<std::string> uris;
    return uris;
}

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    auto& uris = mapped();
    const auto found = std::find (uris.begin(), uris.end(), uri);
    if (found != uris.end())
        return static_cast<LV2_URID> (found - uris.begin()) + 1;
    uris.emplace_back (uri);
    return static_cast<LV2_URID> (uris.size());
}

void collectPortValue (const char* symbol, void* values, const void* value, uint32_t size, uint32_t type)
{
    // Only 4-byte float atoms are recorded. A port value of any other type is left out of the map,
    // so the comparison with the expected settings fails on it.
    if (size == sizeof (float) && type == mapUri (nullptr, LV2_ATOM__Float))
        (*static_cast<std::map<std::string, float>*> (values))[symbol] = *static_cast<const float*> (value);
}

// The fifty factory programs, with their labels, sorting in program order, each setting what
// loading the program sets.
TEST_P (NativeLv2Description, OffersTheFactoryProgramsAsPresets)
{
    const auto* plugin = world.plugin (GetParam());
    ASSERT_NE (plugin, nullptr);

    // Presets are found as resources related to the plug-in. The URIs are sorted, and the test
    // counts on sorted order being program order when it pairs each URI with
    // factoryPrograms[program].
    auto* presets = lilv_plugin_get_related (plugin, world.uri (LV2_PRESETS__Preset));
    std::vector<std::string> uris;
    LILV_FOREACH (nodes, i, presets)
    {
        uris.emplace_back (lilv_node_as_uri (lilv_nodes_get (presets, i)));
    }
    lilv_nodes_free (presets);
    ASSERT_EQ (uris.size(), factoryPrograms.size());
    std::sort (uris.begin(), uris.end());

    LV2_URID_Map map { nullptr, mapUri };
    for (std::size_t program = 0; program < uris.size(); ++program)
    {
        SCOPED_TRACE (uris[program]);
        auto* preset = world.uri (uris[program]);
        EXPECT_EQ (world.value (preset, rdfs + "label"), factoryPrograms[program].name);

        // Loads the preset's own resource so its port values are available before the state is
        // built.
        lilv_world_load_resource (world.world, preset);
        auto* state = lilv_state_new_from_world (world.world, &map, preset);
        ASSERT_NE (state, nullptr);
        std::map<std::string, float> values;
        // Collects values keyed by port symbol. The expected map is keyed by parameterID, so the
        // two must match, and comparing whole maps means a preset must set exactly its program's
        // settings, no more and no fewer.
        lilv_state_emit_port_values (state, collectPortValue, &values);
        lilv_state_free (state);

        std::map<std::string, float> expected;
        for (const auto& setting : factoryProgramSettings (static_cast<int> (program)))
            expected[setting.parameterID] = setting.value;
        EXPECT_EQ (values, expected);
    }
}

// One instantiation per variant, each named after the variant's presetStem.
INSTANTIATE_TEST_SUITE_P (Pedal, NativeLv2Description, testing::ValuesIn (nativelv2::variants),
                          [] (const auto& row) { return std::string (row.param.presetStem); });
}   // namespace
