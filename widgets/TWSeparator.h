#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A thin line dividing areas of the editor: vertical when the component is narrower than it is high,
// else horizontal. Drawn in colour 0x1008a00, which the look-and-feel supplies unless set here.
class TWSeparator : public juce::Component, public juce::SettableTooltipClient
{
public:
    TWSeparator();

    void paint(juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWSeparator)
};
