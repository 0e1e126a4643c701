#pragma once

#include "widgets/TWListenerSet.h"
#include "widgets/TWMultiButtonListener.h"
#include "widgets/TWSlider.h"

#include <vector>

// A row of toggle buttons, each bound to one parameter of a numbered family. Reuses the slider's value
// constraint, change notification and drag hooks; a click toggles one button, a drag paints a run of
// buttons with one state.
class TWMultiButton : public TWSlider
{
public:
    enum ColourIds
    {
        onFillColourId = 0x1018000,
        offFillColourId = 0x1018001,
    };

    explicit TWMultiButton(const juce::String& name);
    ~TWMultiButton() override;

    // n <= 0 is ignored; existing states are kept, new buttons are off.
    void setNumButtons(int n);
    int getNumButtons() const { return (int)states.size(); }
    // 1 when button i is on, 0 when off or when there is no button i.
    double getButtonValue(int i) const;
    void setButtonValue(double newValue, int i, bool notify = true, bool synchronous = true);
    void setFillColour(const juce::Colour& colour) override;

    void addListener(TWMultiButtonListener* listener) { multiListeners.add(listener); }
    void removeListener(TWMultiButtonListener* listener) { multiListeners.remove(listener); }
    using TWSlider::addListener;
    using TWSlider::removeListener;

    // Button pitch: (width - 16) / N, at least 1.
    int getPitch() const;
    // Index of the button at a point, or -1; N or more also means no button.
    int getIndexAt(float x, float y) const;
    juce::Rectangle<float> getButtonBounds(int i) const;
    int getHoveredButton() const { return hovered; }

    void paint(juce::Graphics& g) override;
    void resized() override {}
    void modifierKeysChanged(const juce::ModifierKeys&) override {}
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void handleAsyncUpdate() override;

private:
    bool isButton(int i) const { return i >= 0 && i < getNumButtons(); }

    TWListenerSet<TWMultiButtonListener> multiListeners;
    std::vector<bool> states;
    int hovered = -1;
    int pressed = -1;
    double pressedState = 0.0;
    bool dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWMultiButton)
};
