/*
 * Draws a set of step lamps from pre-rendered frames and lights them from a published signal. Step
 * count and colours take effect only when resized lays out one lamp view per cell and renders the
 * 16 lamp frames. Each viewSignal tick rewrites the step values, passes them to the lamp bank and
 * repaints only the lamps the bank reports dirty.
 */
#include "widgets/TWStepDisplay.h"

#include "foundation/TWSignal.h"
#include "widgets/TWLookAndFeel.h"

#include <algorithm>

TWStepDisplay::TWStepDisplay(const juce::String& name) : juce::Component(name)
{
    setColour(textColourId, TWLookAndFeel::getInstance()->findColour(TWLookAndFeel::textColourId));
    setBufferedToImage(true);
}

void TWStepDisplay::setNumSteps(int n)
{
    if (n <= 0)
        return;
    steps.resize((size_t)n, 0.0f);
}

void TWStepDisplay::setFillColour(const juce::Colour& base)
{
    const float g = base.getFloatGreen();
    // Less green in the base raises brightness more; a base with green 0.5 loses 0.1 saturation
    // and gains 2.0 brightness, which clamps to 1.
    setColour(litColourId,
              juce::Colour(base.getHue(), std::max(0.0f, base.getSaturation() - 0.2f * (1.0f - g)),
                           std::min(1.0f, base.getBrightness() + 4.0f * (1.0f - g)), base.getFloatAlpha()));
    setColour(unlitColourId, base.overlaidWith(juce::Colour(0xff555555).withAlpha(0.75f)));
}

void TWStepDisplay::setLayout(int l)
{
    layout = l;
    resized();
}

void TWStepDisplay::resized()
{
    const int n = (int)steps.size();
    switch (layout)
    {
    case columnLayout:
        columns = 1;
        rows = n;
        break;
    case twoRowLayout:
        columns = n / 2;
        rows = 2;
        break;
    default:
        columns = n;
        rows = 1;
        break;
    }
    // Integer division leaves spare pixels at the right and bottom; for example, 8 steps in two
    // rows on 160 by 20 give 40 by 10 cells, with the lamp offset by 17.5 and 2.5.
    stepWidth = columns != 0 ? getWidth() / columns : 1;
    stepHeight = rows != 0 ? getHeight() / rows : 1;
    // A cell narrower than a lamp puts the lamp at its corner rather than out of view.
    const float xOffset = std::max(0.0f, (float)(stepWidth - 5) * 0.5f);
    const float yOffset = std::max(0.0f, (float)(stepHeight - 5) * 0.5f);

    lampBank.setNumFrames(numLampFrames);
    lampBank.setFrameSize(stepWidth, stepHeight);
    lampBank.clearViews();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            lampBank.addView((int)((float)(j * stepWidth) + xOffset),
                             (int)((float)(i * stepHeight) + yOffset));

    const juce::Colour lit = findColour(litColourId);
    const juce::Colour unlit = findColour(unlitColourId);
    const juce::Colour edge = findColour(TWLookAndFeel::outlineColourId);
    const juce::Colour edgeLit = edge.overlaidWith(lit.withAlpha(0.5f));
    for (int i = 0; i < numLampFrames; ++i)
    {
        juce::Image frame = lampBank.getImage(i);
        if (!frame.isValid())
            continue;
        // Frame 0 is fully unlit and frame 15 fully lit, with the lit colour blended in even steps
        // in between.
        const float t = (float)i / 15.0f;
        juce::Graphics g(frame);
        TWLookAndFeel::drawShadedShape(g, 0.5f, 0.5f, 4.0f, 4.0f, 1.5f,
                                       unlit.overlaidWith(lit.withMultipliedAlpha(t)),
                                       edge.overlaidWith(edgeLit.withMultipliedAlpha(t)), 0.75f, 0);
    }
}

void TWStepDisplay::viewSignal(const TWSignal& signal, int voices)
{
    const int numSteps = (int)steps.size();
    // Voices past the step count are ignored. With no data nothing is read, so position mode
    // clears every lamp while gate mode keeps its last values.
    const int n = signal.data != nullptr ? std::max(0, std::min(voices, numSteps)) : 0;

    if (mode == positionMode)
    {
        std::fill(steps.begin(), steps.end(), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            // Several voices on one step add up, so a step's value can exceed 1.
            const float v = signal.data[i & signal.mask];
            // Negative values and NaN count as step 0; values past the last step light nothing.
            int k = 0;
            if (v >= (float)numSteps)
                continue;
            if (v >= 0.0f)
                k = (int)v;
            steps[(size_t)k] += 1.0f;
        }
    }
    else if (mode == gateMode)
    {
        for (int i = 0; i < n; ++i)
            steps[(size_t)i] = signal.data[i & signal.mask] > 0.0001f ? 1.0f : 0.0f;
    }

    juce::Rectangle<int> dirty;
    for (int j = 0; j < numSteps; ++j)
    {
        lampBank.setViewValue(j, steps[(size_t)j]);
        if (lampBank.isViewDirty(j))
        {
            juce::Rectangle<int> bounds;
            lampBank.getViewBounds(j, bounds);
            // Changed lamps are merged into one rectangle so a tick costs a single repaint call.
            dirty = dirty.isEmpty() ? bounds : dirty.getUnion(bounds);
        }
    }
    if (!dirty.isEmpty())
        repaint(dirty);
}

void TWStepDisplay::paint(juce::Graphics& g)
{
    // Every lamp is marked dirty because the repaint area can include lamps whose stage did not
    // change.
    lampBank.setAllViewsDirty();
    lampBank.draw(g);
}
