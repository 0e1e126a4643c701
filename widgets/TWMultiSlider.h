#pragma once

#include "widgets/TWListenerSet.h"
#include "widgets/TWMultiSliderListener.h"
#include "widgets/TWSlider.h"

#include <vector>

// A row of vertical value bars (a step-value editor), each bound to one parameter of a numbered family.
// Reuses the slider's value constraint, detent snapping, change notification and drag hooks; the bars
// map proportions through a range of their own.
class TWMultiSlider : public TWSlider
{
public:
    enum ColourIds
    {
        baseColourId = 0x1017000,
        variantColourId = 0x1017001,
        hoveredFillColourId = 0x1017003,
        fillColourId = 0x1017004,
        hoveredEmptyColourId = 0x1017005,
        emptyColourId = 0x1017006,
    };

    explicit TWMultiSlider(const juce::String& name);
    ~TWMultiSlider() override;

    // n <= 0 is ignored; new bars start at 0.
    void setNumSliders(int n);
    int getNumSliders() const { return (int)bars.size(); }
    // Bar i, or 0 when there is no bar i.
    float getSliderValue(int i) const;
    void setSliderValue(double newValue, int i, bool notify = true, bool synchronous = true);
    // The bars' own value range and the smallest wheel move.
    void setBarRange(float low, float high, float wheelStep);
    float getBarLow() const { return barLow; }
    float getBarHigh() const { return barHigh; }
    // Sets every bar with notification: 1 low then high halves, 2 one sine period, 3 a ramp from low to
    // high, anything else the middle of the range.
    void setShape(int kind);
    void setFillColour(const juce::Colour& colour) override;

    void addListener(TWMultiSliderListener* listener) { multiListeners.add(listener); }
    void removeListener(TWMultiSliderListener* listener) { multiListeners.remove(listener); }
    using TWSlider::addListener;
    using TWSlider::removeListener;

    // Bar pitch (width - 16) / N, at least 1; plot height height - 8.
    int getPitch() const;
    int getPlotHeight() const { return getHeight() - 8; }
    // Index of the bar at a point, or -1; N or more also means no bar.
    int getIndexAt(float x, float y) const;
    float getYOfValue(float v) const;
    int getHoveredBar() const { return hovered; }

    double proportionToValue(double p) const override;
    double valueToProportion(double v) const override;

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
    bool isBar(int i) const { return i >= 0 && i < getNumSliders(); }
    // Stores a constrained value; true when the bar changed (repainted and, with notify, notified).
    bool storeBar(int i, double v, bool notify, bool synchronous);

    TWListenerSet<TWMultiSliderListener> multiListeners;
    std::vector<float> bars;
    float barLow = 0.0f;
    float barHigh = 1.0f;
    float barWheelStep = 0.01f;
    int hovered = -1;
    int dragging = -1;
    double previousDragValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWMultiSlider)
};
