#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The widget set's text label: ignores the mouse, centres its text by default, draws it in its own
// colour, and can draw an image over it: plain (mode 0), as a mask in the theme's text colour (1), or
// recoloured pixel by pixel by the theme's tint (2), where white turns transparent.
class TWLabel : public juce::Label
{
public:
    enum ColourIds
    {
        secondColourId = 0x1018001, // for callers; the label's own painting does not read it
        labelTextColourId = 0x1018002,
    };

    TWLabel(const juce::String& name, const juce::String& text);

    void setImage(const juce::Image& newImage);
    void setImageMode(int mode) { imageMode = mode; }
    int getImageMode() const { return imageMode; }
    void setJustification(juce::Justification justification) { setJustificationType(justification); }
    // Lines the text may take: as many as fit the height, at least one.
    int getMaximumLines() const;
    const juce::Image& getRecolouredImage() const { return recolouredImage; }

    void paint(juce::Graphics& g) override;

private:
    void recolourImage();

    bool imageOn = false;
    juce::Image image;
    int imageMode = 0;
    juce::Image recolouredImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWLabel)
};
