// The LV2 bundle as LV2 hosts read it, through Debian's lilv: its tools
// (lv2ls, lv2info) and its library, pointed at the build's LV2 folder only.

#include "CommandLine.h"
#include "Lv2InfoPorts.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace lv2check
{
namespace
{
    const std::string uri = SPINDREL_LV2_URI;
    const std::string lv2Folder = SPINDREL_LV2_FOLDER;

    CommandResult runLilvTool (const std::string& tool, const std::string& arguments = {})
    {
        // LV2_PATH replaces the default search path, so an installed copy in ~/.lv2 cannot answer instead.
        return runCommand ("LV2_PATH='" + lv2Folder + "' " + tool + " " + arguments);
    }

    const char* const divisionNames[] = {
        "1/64 T", "1/64", "1/64 D", "1/32 T", "1/32", "1/32 D", "1/16 T", "1/16", "1/16 D", "1/8 T",
        "1/8",    "1/8 D", "1/4 T", "1/4",    "1/4 D", "1/2 T", "1/2",    "1/2 D", "1 BAR", "2 BARS",
    };

    struct DescribedParameter
    {
        const char* id;
        const char* label;
        float minimum, maximum, defaultValue;
        std::vector<std::string> scalePointLabels; // in order of value; empty where there are none
    };

    const DescribedParameter parameterTable[] = {
        { "on", "On", 0.0f, 1.0f, 1.0f, { "Off", "On" } },
        { "speed", "Speed", 0.0f, 19.0f, 7.0f, { std::begin (divisionNames), std::end (divisionNames) } },
        { "refresh", "Refresh", 0.0f, 19.0f, 16.0f, { std::begin (divisionNames), std::end (divisionNames) } },
        { "depth", "Depth", 0.0f, 100.0f, 100.0f, {} },
        { "shape", "Shape", 0.0f, 100.0f, 50.0f, {} },
        { "offset", "Offset", 0.0f, 100.0f, 0.0f, {} },
        { "slice", "Slice", -100.0f, 100.0f, 0.0f, {} },
        { "input", "Input", -24.0f, 24.0f, 0.0f, {} },
        { "mix", "Mix", 0.0f, 100.0f, 100.0f, {} },
        { "output", "Output", -24.0f, 24.0f, 0.0f, {} },
    };

    struct NodeFree { void operator() (LilvNode* n) const { lilv_node_free (n); } };
    using Node = std::unique_ptr<LilvNode, NodeFree>;
} // namespace

TEST (Lv2Tools, Lv2lsListsThePluginOnceAndNothingElseFromTheBuild)
{
    const auto ls = runLilvTool ("lv2ls");

    EXPECT_EQ (ls.status, 0);
    EXPECT_EQ (ls.err, "") << "lv2ls complained";
    EXPECT_EQ (ls.out, uri + "\n") << "lv2ls with LV2_PATH=" << lv2Folder;
}

TEST (Lv2Tools, Lv2infoReadsTheBundleWithoutAWarning)
{
    const auto info = runLilvTool ("lv2info", "'" + uri + "'");

    EXPECT_EQ (info.status, 0);
    EXPECT_EQ (info.err, "") << "lv2info wrote to stderr while reading the bundle";
    EXPECT_NE (info.out.find ("\tName:              Spindrel\n"), std::string::npos) << info.out;
    EXPECT_NE (info.out.find ("\tAuthor:            Tarnlow\n"), std::string::npos) << info.out;
    // Without LV2's own descriptions in the path, the class falls back to the plain one.
    EXPECT_NE (info.out.find ("\tClass:             Plugin\n"), std::string::npos) << "not an effect: " << info.out;
}

// Hosts read the class names from LV2's own descriptions, installed beside
// every host; with them in the path lv2info names the class as hosts list it.
TEST (Lv2Tools, Lv2infoFilesItAsADelayPluginWithoutAnEmptyEmail)
{
    const auto info = runCommand ("LV2_PATH='" + lv2Folder + ":" SPINDREL_LV2_CORE_FOLDER "' lv2info '" + uri + "'");

    EXPECT_EQ (info.status, 0);
    EXPECT_EQ (info.err, "") << "lv2info wrote to stderr while reading the bundle";
    EXPECT_NE (info.out.find ("\tClass:             Delay Plugin\n"), std::string::npos)
        << "hosts would not list it with delay effects: " << info.out;
    EXPECT_EQ (info.out.find ("Author Email"), std::string::npos)
        << "an e-mail that is no address (an empty <> reads as a file path): " << info.out;
    EXPECT_NE (info.out.find ("\tAuthor Homepage:   https://tarnlow.com\n"), std::string::npos) << info.out;
}

// The factory presets, by name, and no unnamed one (JUCE writes one for its
// program 0, which hosts show as an empty entry).
TEST (Lv2Tools, Lv2infoListsTheNamedPresetsAndNoEmptyOne)
{
    const auto info = runLilvTool ("lv2info", "'" + uri + "'");
    const auto at = info.out.find ("\tPresets: \n");
    ASSERT_NE (at, std::string::npos) << "lv2info lists no presets: " << info.out;

    std::vector<std::string> names;
    for (auto line = info.out.find ('\n', at) + 1; line < info.out.size();)
    {
        const auto end = info.out.find ('\n', line);
        const auto text = info.out.substr (line, end - line);
        if (text.rfind ("\t         ", 0) != 0)
            break;
        names.push_back (text.substr (10));
        line = end + 1;
    }

    EXPECT_EQ (names.size(), 12u) << info.out.substr (at, 600);
    for (const auto& name : names)
        EXPECT_FALSE (name.find_first_not_of (' ') == std::string::npos) << "an unnamed preset";
    for (const char* name : { "Half-Bar Brake", "Last-Beat Stop", "Spin-Up Into The One", "Driven Spin" })
        EXPECT_NE (std::find (names.begin(), names.end(), name), names.end()) << name;
}

// LV2's validator (lv2_validate: sord_validate over LV2's own schemas) on a
// bundle folder: the complaints that concern what the build adds to JUCE's
// description (the presets with their port values, the key their settings are
// stored under, the parameters' control ports, the optional atom ports and
// features) or the program preset it removes. JUCE's own description draws a
// few more (port properties on parameters, its UI's features, doap), which are
// not counted here.
std::vector<std::string> validatorComplaintsAboutWhatTheBuildAdds (const std::string& bundle)
{
    // The complaints come on standard error, the count on standard output.
    const auto result = runCommand ("lv2_validate '" + bundle + "'/*.ttl");
    const auto text = result.err + result.out;
    if (text.find ("Found ") == std::string::npos && text.find ("No errors") == std::string::npos)
        return { "lv2_validate did not run (is sordi installed?): " + text };

    // Each complaint is "error: ..." followed by indented lines naming the triple.
    std::vector<std::string> complaints;
    std::string complaint;
    std::istringstream lines (text);
    const auto keep = [&]
    {
        for (const char* ours : { ":preset", ":StateString", ":Program", "presets#", "state#",
                                  "connectionOptional", "scalePoint", "lv2core#symbol", "lv2core#index",
                                  "lv2core#default", "lv2core#minimum", "lv2core#maximum", "ControlPort",
                                  "lv2core#integer", "buf-size#" })
            if (complaint.find (ours) != std::string::npos)
                return complaints.push_back (complaint);
    };
    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("       ", 0) == 0 || line.empty())
        {
            complaint += "\n" + line;
            continue;
        }
        keep();
        complaint = line;
    }
    keep();
    return complaints;
}

TEST (Lv2Tools, TheValidatorFindsNothingWrongWithThePresets)
{
    const auto bundle = lv2Folder + "/Spindrel.lv2";
    ASSERT_EQ (runCommand ("test -s '" + bundle + "/presets.ttl'").status, 0) << "no presets.ttl in " << bundle;
    for (const auto& complaint : validatorComplaintsAboutWhatTheBuildAdds (bundle))
        ADD_FAILURE() << "about what the build writes:\n" << complaint;
}

// The check above, proved on a copy of the bundle that still lists JUCE's
// program preset, whose state key no schema defines, and on one whose preset
// gives a port value of the wrong kind.
TEST (Lv2Tools, TheValidatorCheckCatchesJucesProgramPreset)
{
    const auto scratch = runCommand ("mktemp -d").out;
    const auto copy = scratch.substr (0, scratch.size() - 1) + "/Spindrel.lv2";
    ASSERT_EQ (runCommand ("cp -r '" + lv2Folder + "/Spindrel.lv2' '" + copy + "' && (printf '%s\\n' "
                           "'<" + uri + ":preset1> a pset:Preset ; lv2:appliesTo <" + uri + "> ; rdfs:label \"\" ;' "
                           "'  state:state [ <" + uri + ":Program> \"0\"^^xsd:int ; ] .' >> '" + copy + "/manifest.ttl')").status, 0);
    EXPECT_FALSE (validatorComplaintsAboutWhatTheBuildAdds (copy).empty()) << "the check missed the undefined Program key";
    runCommand ("rm -rf '" + scratch.substr (0, scratch.size() - 1) + "'");
}

// ... and on a copy whose control port for Mix has a number for its symbol.
TEST (Lv2Tools, TheValidatorCheckCatchesABrokenControlPort)
{
    const auto scratch = runCommand ("mktemp -d").out;
    const auto copy = scratch.substr (0, scratch.size() - 1) + "/Spindrel.lv2";
    ASSERT_EQ (runCommand ("cp -r '" + lv2Folder + "/Spindrel.lv2' '" + copy + "' && "
                           "sed -i 's/lv2:symbol \"spindrel_mix\" ;/lv2:symbol 17 ;/' '" + copy + "/dsp.ttl' && "
                           "grep -q 'lv2:symbol 17 ;' '" + copy + "/dsp.ttl'").status, 0)
        << "the copy's dsp.ttl has no port spindrel_mix to break";
    EXPECT_FALSE (validatorComplaintsAboutWhatTheBuildAdds (copy).empty()) << "the check missed a symbol that is no string";
    runCommand ("rm -rf '" + scratch.substr (0, scratch.size() - 1) + "'");
}

TEST (Lv2Tools, Lv2infoShowsStereoAudioPortsALatencyPortAndNoMidi)
{
    const auto info = runLilvTool ("lv2info", "'" + uri + "'");
    const auto ports = portsListedBy (info.out);
    ASSERT_FALSE (ports.empty()) << "no ports in: " << info.out;

    std::vector<std::string> audioIn, audioOut;
    for (const auto& p : ports)
        if (p.isAudio)
            (p.isInput ? audioIn : audioOut).push_back (p.symbol);

    // The LV2 bundle is written from the default layout: stereo in, stereo out.
    EXPECT_EQ (audioIn, (std::vector<std::string> { "audio_in_1", "audio_in_2" }));
    EXPECT_EQ (audioOut, (std::vector<std::string> { "audio_out_1", "audio_out_2" }));

    // Zero latency is a value the plug-in writes to this port while running
    // (the hosted tests read it); statically the port must be the reporting one.
    const auto latencyIndex = latencyPortListedBy (info.out);
    const auto latencyPort = std::find_if (ports.begin(), ports.end(), [&] (auto& p) { return p.index == latencyIndex; });
    ASSERT_NE (latencyPort, ports.end()) << "lv2info names no latency port";
    EXPECT_EQ (latencyPort->symbol, "latency");
    EXPECT_TRUE (latencyPort->isControl && latencyPort->isOutput && latencyPort->reportsLatency);

    EXPECT_EQ (info.out.find ("midi#MidiEvent"), std::string::npos) << "the plug-in offers a MIDI port";
}

class Lv2Parameters : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        world = lilv_world_new();
        Node searchPath (lilv_new_string (world, lv2Folder.c_str()));
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, searchPath.get());
        lilv_world_load_all (world);
    }

    static void TearDownTestSuite() { lilv_world_free (world); }

    Node get (const LilvNode* subject, const char* predicate)
    {
        Node p (lilv_new_uri (world, predicate));
        return Node (lilv_world_get (world, subject, p.get(), nullptr));
    }

    static LilvWorld* world;
};

LilvWorld* Lv2Parameters::world = nullptr;

TEST_F (Lv2Parameters, TheDescriptionCarriesTheTenWithNamesRangesDefaultsAndChoiceLabels)
{
    Node pluginUri (lilv_new_uri (world, uri.c_str()));
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
    ASSERT_NE (plugin, nullptr) << "lilv found no " << uri << " in " << lv2Folder;

    // Loads the description behind the manifest, as hosts do before instantiating, and checks it is complete.
    EXPECT_TRUE (lilv_plugin_verify (plugin)) << "lilv finds the description invalid";

    Node patchWritable (lilv_new_uri (world, "http://lv2plug.in/ns/ext/patch#writable"));
    LilvNodes* parameters = lilv_world_find_nodes (world, pluginUri.get(), patchWritable.get(), nullptr);
    ASSERT_NE (parameters, nullptr);

    std::map<std::string, const LilvNode*> byIri;
    LILV_FOREACH (nodes, i, parameters)
    {
        const auto* node = lilv_nodes_get (parameters, i);
        byIri[lilv_node_as_uri (node)] = node;
    }

    EXPECT_EQ (byIri.size(), std::size (parameterTable)) << "writable parameters";

    Node parameterClass (lilv_new_uri (world, LILV_NS_LV2 "Parameter"));
    Node rdfType (lilv_new_uri (world, LILV_NS_RDF "type"));

    for (const auto& row : parameterTable)
    {
        // Hosts keep automation under this IRI, so it must stay tied to the identifier.
        const auto iri = uri + ":" + row.id;
        SCOPED_TRACE (iri);
        const auto found = byIri.find (iri);
        ASSERT_NE (found, byIri.end()) << "no writable parameter " << iri;
        const auto* parameter = found->second;

        EXPECT_TRUE (lilv_world_ask (world, parameter, rdfType.get(), parameterClass.get())) << "not an lv2:Parameter";

        const auto label = get (parameter, LILV_NS_RDFS "label");
        ASSERT_NE (label, nullptr);
        EXPECT_STREQ (lilv_node_as_string (label.get()), row.label);

        // The values are written with six significant digits; every one of ours is exact in that.
        for (const auto& [predicate, expected] : { std::pair { LILV_NS_LV2 "minimum", row.minimum },
                                                   std::pair { LILV_NS_LV2 "maximum", row.maximum },
                                                   std::pair { LILV_NS_LV2 "default", row.defaultValue } })
        {
            const auto value = get (parameter, predicate);
            ASSERT_NE (value, nullptr) << "no " << predicate;
            EXPECT_EQ (lilv_node_as_float (value.get()), expected) << predicate;
        }

        // Choices and switches list their labels as scale points at their
        // plain values, the values hosts send back for them.
        Node scalePoint (lilv_new_uri (world, LILV_NS_LV2 "scalePoint"));
        LilvNodes* points = lilv_world_find_nodes (world, parameter, scalePoint.get(), nullptr);
        std::vector<std::pair<float, std::string>> listed;
        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            const auto value = get (point, LILV_NS_RDF "value");
            const auto pointLabel = get (point, LILV_NS_RDFS "label");
            ASSERT_TRUE (value != nullptr && pointLabel != nullptr) << "scale point without a value or a label";
            listed.emplace_back (lilv_node_as_float (value.get()), lilv_node_as_string (pointLabel.get()));
        }
        lilv_nodes_free (points);
        std::sort (listed.begin(), listed.end());

        ASSERT_EQ (listed.size(), row.scalePointLabels.size()) << "scale points";
        for (size_t i = 0; i < listed.size(); ++i)
        {
            EXPECT_EQ (listed[i].second, row.scalePointLabels[i]) << "scale point " << i;
            EXPECT_EQ (listed[i].first, row.minimum + (float) i) << "value of scale point \"" << listed[i].second << "\"";
        }
    }

    lilv_nodes_free (parameters);
}

// The version, as hosts read it from the same description.
class Lv2Release : public Lv2Parameters
{
protected:
    // The plug-in's one value for the predicate, read as hosts read it (which
    // loads the description behind the manifest); null when it has none.
    Node pluginValue (const LilvPlugin* plugin, const char* predicate)
    {
        Node p (lilv_new_uri (world, predicate));
        LilvNodes* values = lilv_plugin_get_value (plugin, p.get());
        Node first (values != nullptr && lilv_nodes_size (values) == 1 ? lilv_node_duplicate (lilv_nodes_get_first (values))
                                                                        : nullptr);
        lilv_nodes_free (values);
        return first;
    }
};

// LV2 versions a plug-in by its minor and micro numbers (hosts load the
// higher of two bundles with one URI), and JUCE writes them and the release's
// name from the plug-in's version: the last two numbers of the version
// CMakeLists.txt sets, and the whole of it.
TEST_F (Lv2Release, TheDescriptionCarriesTheProjectsVersion)
{
    Node pluginUri (lilv_new_uri (world, uri.c_str()));
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
    ASSERT_NE (plugin, nullptr) << "lilv found no " << uri << " in " << lv2Folder;

    for (const auto& [predicate, expected] : { std::pair { LILV_NS_LV2 "minorVersion", SPINDREL_VERSION_MINOR },
                                               std::pair { LILV_NS_LV2 "microVersion", SPINDREL_VERSION_PATCH } })
    {
        const auto value = pluginValue (plugin, predicate);
        ASSERT_NE (value, nullptr) << "not one " << predicate;
        ASSERT_TRUE (lilv_node_is_int (value.get())) << predicate << " is not an integer";
        EXPECT_EQ (lilv_node_as_int (value.get()), expected) << predicate << " of version " << SPINDREL_VERSION;
    }

    const auto release = pluginValue (plugin, "http://usefulinc.com/ns/doap#release");
    ASSERT_NE (release, nullptr) << "not one doap:release";
    const auto revision = get (release.get(), "http://usefulinc.com/ns/doap#revision");
    ASSERT_NE (revision, nullptr) << "the release has no doap:revision";
    EXPECT_STREQ (lilv_node_as_string (revision.get()), SPINDREL_VERSION);
}
} // namespace lv2check
