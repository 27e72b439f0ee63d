#pragma once

#include "FactoryPresets.h"

#include <juce_core/juce_core.h>

// The settings block the plug-in saves when a fresh instance is set to the
// preset, as hosts would store it in a project.
juce::MemoryBlock presetState (const FactoryPresets::Preset&);
