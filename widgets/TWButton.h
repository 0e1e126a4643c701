#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The widget set's toggle button: a small shaded box at the bottom centre, lit in its on colour while
// the toggle is on, with an optional caption above it and an optional image drawn as a mask. Carries the
// parameter values it stands for in the properties "off_value" and "on_value".
class TWButton : public juce::Button
{
public:
    enum ColourIds
    {
        onColourId = 0x1009000,
        offColourId = 0x1009001,
        captionColourId = 0x1009002,
    };

    explicit TWButton(const juce::String& name);

    // On colour derived from the base colour; off colour the theme's track colour.
    virtual void setFillColour(const juce::Colour& colour);
    // Box size; the component becomes two pixels larger each way.
    void setBoxSize(int w, int h);
    void setSplitStyle(bool split) { splitStyle = split; }
    void setImage(const juce::Image& newImage) { image = newImage; }

    float getBoxWidth() const { return boxWidth; }
    float getBoxHeight() const { return boxHeight; }
    // The box in component coordinates.
    juce::Rectangle<int> getBoxBounds() const;

protected:
    void clicked() override;
    void paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    float boxWidth = 8.0f;
    float boxHeight = 8.0f;
    bool splitStyle = false;
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWButton)
};
