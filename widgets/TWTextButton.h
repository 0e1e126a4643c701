#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text button that remembers where it was last pressed, in its parent's coordinates, so that a menu
// can open at that point.
class TWTextButton : public juce::TextButton
{
public:
    explicit TWTextButton(const juce::String& name) : juce::TextButton(name) {}

    int getPressX() const { return pressX; }
    int getPressY() const { return pressY; }

    void mouseDown(const juce::MouseEvent& e) override;

private:
    int pressX = 0;
    int pressY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWTextButton)
};
