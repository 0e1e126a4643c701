#pragma once

#include <juce_core/juce_core.h>

// Receiver of the processor's requests to load or save a preset file (a host face that has preset files).
class TWAudioProcessorListener
{
public:
    virtual ~TWAudioProcessorListener() = default;
    // Reads the preset file and restores the state it holds; true on success.
    virtual bool loadStateFromFile(const juce::File& file) = 0;
    // Writes the current state to the preset file; true on success.
    virtual bool saveStateToFile(const juce::File& file) = 0;
};
