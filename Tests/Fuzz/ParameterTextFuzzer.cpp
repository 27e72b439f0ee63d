// Parses arbitrary text as a value for one parameter, as a host does when a
// user types into its own parameter view. The first byte picks the parameter,
// the rest is the text. Whatever the text, the value handed to the host is a
// finite normalised value, setting it leaves the parameter in range and on its
// grid, and the parameter's own text for that value reads back to it exactly.

#include "FuzzSupport.h"
#include "ParameterChecks.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;

    const auto* text = reinterpret_cast<const char*> (data + 1);
    const auto length = size - 1;

    // Hosts hand over valid UTF-8; other bytes never reach a plug-in as text.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return 0;

    static auto* processor = []
    {
        auto* p = new TarnlowSpindrelAudioProcessor();
        p->prepareToPlay (1000.0, 16); // as in a host; a low rate keeps the capture small
        return p;
    }();
    const auto& ids = Parameters::idsInHostOrder();
    const auto& id = *ids[data[0] % ids.size()];
    auto* parameter = processor->treeState.getParameter (id);

    const auto typed = juce::String::fromUTF8 (text, (int) length);
    const float normalised = parameter->getValueForText (typed);
    fuzz::require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                   id + ": \"" + typed + "\" gave the normalised value " + juce::String (normalised));

    parameter->setValueNotifyingHost (normalised);
    const auto fault = checks::parameterFaults (*processor) + checks::engineFaultsAtTheNextBlock (*processor);
    fuzz::require (fault.isEmpty(), id + ": \"" + typed + "\": " + fault);

    const float value = parameter->getValue();
    const auto shown = parameter->getText (value, 1024);
    fuzz::require (parameter->getValueForText (shown) == value,
                   id + ": the text \"" + shown + "\" does not read back to the value it shows");
    return 0;
}
