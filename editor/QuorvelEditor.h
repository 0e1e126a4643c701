#pragma once

#include "editor/TWPluginEditor.h"

class TWButton;

// The product's window: 300 by 96 pixels with the masthead, a separator, dials for "dry_mix", "wet_mix"
// and "brightness" and a small scope of "out_to_scope", over a vertical gradient of the theme.
class QuorvelEditor : public TWPluginEditor
{
public:
    static constexpr int editorWidth = 300;
    static constexpr int editorHeight = 96;

    explicit QuorvelEditor(TWPluginProcessor* processor);

    void paint(juce::Graphics& g) override;

    // Colour of the dials and of the scope's trace.
    static juce::Colour dialColour() { return juce::Colour(0.64f, 0.10f, 0.95f, 1.0f); }
    // Sets the sixteen theme colours of the shared look-and-feel.
    static void applyTheme();

    TWButton* getAnimButton() const { return animButton; }

private:
    TWButton* animButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorvelEditor)
};

// Makes the product's editor for the processor.
juce::AudioProcessorEditor* createPluginEditor(TWPluginProcessor* processor);
