#include "Lv2Presets.h"

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PresetState.h"

namespace Lv2Presets
{
namespace
{
    const juce::String pluginUri (SPINDREL_LV2_URI);
    // JUCE's LV2 wrapper keeps the settings as base64 text under this key.
    const juce::String stateKey (pluginUri + ":StateString");

    juce::String presetUri (const FactoryPresets::Preset& preset) { return pluginUri + ":preset-" + FactoryPresets::slug (preset); }

    // The LV2 build offers each parameter as a control port too, under the
    // plug-in's name and the parameter's ID: hosts that keep control ports
    // (jalv's console, Audacity) take a preset's values from these.
    juce::String portValues (const FactoryPresets::Preset& preset)
    {
        juce::String text;
        bool first = true;
        for (const auto* id : Parameters::idsInHostOrder())
        {
            text << (first ? "\tlv2:port " : " ,\n\t\t")
                 << "[ lv2:symbol \"spindrel_" << *id << "\" ; pset:value "
                 << juce::String (FactoryPresets::plainValue (preset, *id), 6) << " ]";
            first = false;
        }
        return text << " ;\n";
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    // JUCE lists one preset per program, as "<URI:presetN> a pset:Preset ..."
    // up to the blank line after it. Our single program has no name and
    // nothing to recall, so hosts would show an empty entry: it goes.
    bool dropProgramPresets (juce::String& manifest, juce::String& error)
    {
        const auto opening = "<" + pluginUri + ":preset";
        int found = 0;

        for (auto at = manifest.indexOf (opening); at >= 0; at = manifest.indexOf (opening))
        {
            const auto end = manifest.indexOf (at, "\n\n");
            if (end < 0 || ! manifest.substring (at, end).contains ("a pset:Preset"))
                break;
            manifest = manifest.substring (0, at) + manifest.substring (end + 2);
            ++found;
        }

        if (found == 0)
        {
            error = "found no program preset of JUCE's in the manifest to replace: "
                    "JUCE writes its LV2 description otherwise now (or it was rewritten already)";
            return false;
        }
        return true;
    }

    juce::String manifestEntries()
    {
        juce::String text;
        for (const auto& preset : FactoryPresets::all())
            text << "<" << presetUri (preset) << ">\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                 << "\trdfs:label " << quoted (preset.name) << " ;\n"
                 << "\trdfs:seeAlso <presets.ttl> .\n\n";
        return text;
    }

    juce::String presetsTtl()
    {
        juce::String text;
        text << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
             << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
             << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
             << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
             << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
             // Described, so that validators and hosts know what the key holds.
             << "<" << stateKey << ">\n"
             << "\ta rdf:Property ;\n"
             << "\trdfs:label \"Spindrel settings\" ;\n"
             << "\trdfs:comment \"Every parameter, as the plug-in saves them in a project, in base64.\" ;\n"
             << "\trdfs:range atom:String .\n\n";

        for (const auto& preset : FactoryPresets::all())
        {
            const auto state = presetState (preset).toBase64Encoding();
            text << "<" << presetUri (preset) << ">\n"
                 << "\ta pset:Preset ;\n"
                 << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                 << "\trdfs:label " << quoted (preset.name) << " ;\n"
                 << "\trdfs:comment " << quoted (preset.description) << " ;\n"
                 << portValues (preset)
                 << "\tstate:state [\n"
                 << "\t\t<" << stateKey << "> " << quoted (state) << "\n"
                 << "\t] .\n\n";
        }
        return text;
    }
} // namespace

bool writeInto (const juce::File& bundle, juce::String& error)
{
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    auto manifest = manifestFile.loadFileAsString();

    if (manifest.isEmpty())
    {
        error = "no manifest.ttl in " + bundle.getFullPathName();
        return false;
    }

    if (! dropProgramPresets (manifest, error))
        return false;

    manifest = manifest.trimEnd() + "\n\n" + manifestEntries();

    const auto presetsFile = bundle.getChildFile ("presets.ttl");
    if (! presetsFile.replaceWithText (presetsTtl(), false, false, "\n") || ! manifestFile.replaceWithText (manifest, false, false, "\n"))
    {
        error = "cannot write the presets into " + bundle.getFullPathName();
        return false;
    }
    return true;
}
} // namespace Lv2Presets
