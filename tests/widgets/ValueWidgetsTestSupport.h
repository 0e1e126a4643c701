/*
 * Shared fixtures for the value-widget tests: a fixture that installs the shared look-and-feel
 * with numbers drawn and animation off, a recorder of slider notifications, a configured rotary
 * dial, and a pixel diff of two renders.
 */
#pragma once

#include "widgets/TWLookAndFeel.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vwtest
{
// Widgets resolve their theme colours through the default look-and-feel.
class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lf = TWLookAndFeel::getInstance();
        juce::LookAndFeel::setDefaultLookAndFeel(lf);
        lf->setDrawNumbers(true);
        lf->setAnimate(false);
    }
    // The look-and-feel is one shared instance, so settings a test changed are reset before the
    // next test.
    void TearDown() override
    {
        lf->setDrawNumbers(true);
        lf->setAnimate(false);
    }
    TWLookAndFeel* lf = nullptr;
};

// Records a slider's notifications in order: 'v' value, 's' drag start, 'e' drag end.
struct SliderRecorder : TWSliderListener
{
    std::string log;
    std::vector<double> values;
    void sliderValueChanged(TWSlider* s) override
    {
        log += 'v';
        values.push_back(s->getValue());
    }
    void sliderDragStarted(TWSlider*) override { log += 's'; }
    void sliderDragEnded(TWSlider*) override { log += 'e'; }
    int count(char c) const { return (int)std::count(log.begin(), log.end(), c); }
    // Every start is closed by exactly one later end.
    bool gesturesBalanced() const
    {
        // Depth counts open gestures; an end before its start goes negative, so "es" fails at once
        // while "svve" ends at 0.
        int depth = 0;
        for (char c : log)
        {
            depth += c == 's' ? 1 : (c == 'e' ? -1 : 0);
            if (depth < 0)
                return false;
        }
        return depth == 0;
    }
    void clear()
    {
        log.clear();
        values.clear();
    }
};

// The product's dial: 51 x 51, diameter 35, glyph size 1, range 0 to 1 in steps of 0.01.
inline std::unique_ptr<TWSlider> makeProductDial(const juce::String& name = "dry")
{
    auto dial = std::make_unique<TWSlider>(name);
    dial->setStyle(TWSlider::rotary);
    dial->setRange(0.0, 1.0, 0.01);
    dial->dialDiameter = 35.0f;
    dial->setNumberSize(1);
    dial->setDialType(1);
    dial->setFillColour(juce::Colour(0xffdadef2));
    dial->setBounds(0, 0, 51, 51);
    return dial;
}

// Walks a's size, so b must be at least as large; bounds receives the box around all differing
// pixels, or an empty rectangle when none differ.
inline int countDifferentPixels(const juce::Image& a, const juce::Image& b,
                                juce::Rectangle<int>* bounds = nullptr)
{
    int n = 0;
    juce::Rectangle<int> box;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
            {
                box = n == 0 ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
                ++n;
            }
    if (bounds != nullptr)
        *bounds = box;
    return n;
}
} // namespace vwtest
