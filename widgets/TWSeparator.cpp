/*
 * Paints a divider that ignores mouse clicks: one line through the middle of the component, at
 * three-quarter alpha of the separator colour. It stays non-opaque whenever its look or colours
 * change.
 */
#include "widgets/TWSeparator.h"

#include "widgets/TWLookAndFeel.h"

TWSeparator::TWSeparator() { setInterceptsMouseClicks(false, false); }

void TWSeparator::paint(juce::Graphics& g)
{
    g.setColour(findColour(TWLookAndFeel::separatorLineColourId).withMultipliedAlpha(0.75f));
    const int w = getWidth(), h = getHeight();
    // A square component takes the horizontal branch.
    if (w < h)
        g.drawVerticalLine(w / 2, 0.0f, (float)h);
    else
        g.drawHorizontalLine(h / 2, 0.0f, (float)w);
}

void TWSeparator::lookAndFeelChanged() { setOpaque(false); }

void TWSeparator::colourChanged() { lookAndFeelChanged(); }
