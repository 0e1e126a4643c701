#pragma once

#include "widgets/TWImageBank.h"
#include "widgets/TWSignalViewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A row (or column, or double row) of lamps showing which step of a step sequencer plays, driven by a
// published signal. In position mode each voice's value is the number of its current step; in gate
// mode voice i lights step i while its value is above 0.0001. Lamps are 16 pre-rendered stages; a tick
// repaints only the lamps whose stage changed. Message thread only.
class TWStepDisplay : public juce::Component, public TWSignalViewer
{
public:
    enum ColourIds
    {
        litColourId = 0x1018000,
        unlitColourId = 0x1018001,
        textColourId = 0x1018002, // kept for editors; the display does not read it
    };

    enum Mode
    {
        positionMode = 0,
        gateMode = 1
    };

    enum Layout
    {
        rowLayout = 0,
        columnLayout = 1,
        twoRowLayout = 2
    };

    static constexpr int numLampFrames = 16;

    explicit TWStepDisplay(const juce::String& name);
    ~TWStepDisplay() override = default;

    // n <= 0 is ignored. The lamps follow at the next resize.
    void setNumSteps(int n);
    int getNumSteps() const { return (int)steps.size(); }
    // Derives the lit and unlit colours; the lamps take them at the next resize.
    void setFillColour(const juce::Colour& base);
    void setMode(int m) { mode = m; }
    void setLayout(int l);

    float getStep(int i) const { return steps[(size_t)i]; }
    const TWImageBank& getLampBank() const { return lampBank; }
    int getStepWidth() const { return stepWidth; }
    int getStepHeight() const { return stepHeight; }

    void viewSignal(const TWSignal& signal, int voices) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::vector<float> steps;
    int mode = positionMode;
    int layout = rowLayout;
    int columns = 0;
    int rows = 0;
    int stepWidth = 0;
    int stepHeight = 0;
    TWImageBank lampBank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWStepDisplay)
};
