#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows the shape of a delay-attack-decay-sustain-release envelope with an optional repeat: a filled
// outline of curved segments, marker lines at the segment boundaries and, when it repeats, a bracket
// spanning one repeat period. Display only; takes no mouse input.
class TWEnvelope : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Index
    {
        delayIndex = 0,
        attackIndex,
        decayIndex,
        sustainIndex,
        releaseIndex,
        repeatIndex,
        numValues
    };

    static constexpr int envelopeColourId = 0x10120a01; // kept for editors; drawing uses the outline colour

    // Where the parts of the drawing go, in component pixels (times in seconds).
    struct Layout
    {
        float graphWidth = 0, baseline = 0; // w and hh
        float total = 0;                    // seconds shown across the graph
        float x[7] = {};                    // segment boundaries x0..x4, end x5, end of first repeat x6
        float sustainY = 0;
        bool bracket = false;
        float timeToX(float t) const { return t * (graphWidth - 4.0f) / total + 4.0f; }
    };

    TWEnvelope();

    // index 0 delay, 1 attack, 2 decay, 3 sustain, 4 release (seconds, sustain 0 to 1), 5 repeat rate
    // (repeats per second; kept as its period). Other indices are ignored; a change repaints.
    void setEnvelopeValue(double value, int index);
    double getEnvelopeValue(int index) const;

    Layout computeLayout() const;

    void paint(juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void colourChanged() override { lookAndFeelChanged(); }

private:
    static constexpr double minRepeatRate = (double)0.0005f;

    double values[numValues] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWEnvelope)
};
