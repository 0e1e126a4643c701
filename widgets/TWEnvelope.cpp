/*
 * Turns six stored envelope values into a drawing. setEnvelopeValue stores them, keeping the
 * repeat rate as its period, and repaints on each change. computeLayout maps the timeline of
 * segments to pixel positions across the component, and paint draws only from that layout.
 */
#include "widgets/TWEnvelope.h"

#include "widgets/TWLookAndFeel.h"
#include "widgets/TWPolyline.h"

#include <cmath>

TWEnvelope::TWEnvelope()
{
    // Reached through getInstance, which creates the shared look-and-feel if it does not exist
    // yet.
    setColour(envelopeColourId, TWLookAndFeel::getInstance()->findColour(TWLookAndFeel::textColourId));
    setRepaintsOnMouseActivity(false);
    setInterceptsMouseClicks(false, false);
}

void TWEnvelope::setEnvelopeValue(double value, int index)
{
    if (index < 0 || index >= numValues)
        return;
    // A NaN never equals the stored value, so it always counts as a change.
    if (value == values[index])
        return;
    // Rate to period: a rate of 2 per second stores 0.5 seconds, while rates at or below
    // minRepeatRate store 0, which computeLayout reads as no repeat.
    if (index == repeatIndex)
        values[index] = value > minRepeatRate ? 1.0 / value : 0.0;
    else
        values[index] = value;
    repaint();
}

double TWEnvelope::getEnvelopeValue(int index) const
{
    return (index >= 0 && index < numValues) ? values[index] : 0.0;
}

void TWEnvelope::lookAndFeelChanged() { setInterceptsMouseClicks(false, false); }

TWEnvelope::Layout TWEnvelope::computeLayout() const
{
    const double delay = values[delayIndex];
    const double repeat = values[repeatIndex];
    constexpr float hold = 1.0f; // the sustain plateau is drawn one second long

    Layout l;
    // Eight pixels of the width and four of the height are margins, so a 109×45 component gives
    // graphWidth 100 and baseline 40.
    l.graphWidth = (float)(getWidth() - 1 - 8);
    l.baseline = (float)(getHeight() - 1 - 4);

    const float s = (float)values[sustainIndex];
    const float a = (float)(values[attackIndex] + 0.0001);
    // Decay is scaled by the drop to sustain and release by the sustain level, so a segment that
    // moves nothing shrinks to almost nothing; the 0.0001 keeps every segment longer than zero.
    const float d = (float)((1.0f - s) * values[decayIndex] + 0.0001);
    const float r = (float)(s * values[releaseIndex] + 0.0001);

    // One 0.01 precedes the attack (see t0); the other two pad the end of the graph.
    l.total = (float)(delay + a + 0.01 + d + hold + r + 0.01 + 0.01);
    l.bracket = repeat > minRepeatRate;
    if (l.bracket)
        l.total = std::max(l.total, (float)(delay + 0.01 + repeat + 0.01));
    // Keeps timeToX from dividing by zero or by a negative total.
    if (l.total <= 0.01f)
        l.total = 0.01f;

    const float t0 = (float)(delay + 0.01);
    const float t1 = t0 + a;
    const float t2 = t1 + d;
    const float t3 = t2 + hold;
    const float t4 = t3 + r;
    const float times[7] = {t0, t1, t2, t3, t4, l.total, (float)(repeat + delay + 0.01)};
    // With graphWidth 100 and a total of 2 s, timeToX maps 0.5 s to 0.5 × 96 / 2 + 4 = 28.
    for (int i = 0; i < 7; ++i)
        l.x[i] = l.timeToX(times[i]);

    // Sustain 1 puts the plateau at y 4, level with the peak, and sustain 0 puts it on the
    // baseline; with baseline 40, sustain 0.5 gives 22.
    l.sustainY = l.baseline + s * (4.0f - l.baseline);
    return l;
}

void TWEnvelope::paint(juce::Graphics& g)
{
    const Layout l = computeLayout();
    const float* x = l.x;
    const float hh = l.baseline;
    // Values that are not numbers, or absurdly large, leave nothing sensible to draw (and would overflow
    // the rasteriser's fixed-point coordinates).
    for (float v : {l.x[0], l.x[1], l.x[2], l.x[3], l.x[4], l.x[5], l.x[6], l.sustainY, l.total})
        if (!(std::abs(v) < 1.0e6f))
            return;
    // Floor plus 0.5 puts the horizontal lines on pixel centres, so the thin strokes stay crisp.
    const float yB = std::floor(hh) + 0.5f;
    const float yS = std::floor(l.sustainY) + 0.5f;

    juce::Path outline;
    outline.startNewSubPath(4.0f, yB);
    outline.lineTo(x[0], yB);
    // The attack and decay curves take their control point at a corner of their segment's box,
    // which bends them; the sustain and the tail put it on the line itself, so those stay
    // straight.
    outline.quadraticTo(x[0], 4.5f, x[1], 4.5f);
    outline.quadraticTo(x[1], yS, x[2], yS);
    outline.quadraticTo(x[2], yS, x[3], yS);
    outline.quadraticTo(x[3], yB, x[4], yB);
    outline.quadraticTo(x[4], yB, x[5], yB);

    const juce::Colour colour = findColour(TWLookAndFeel::outlineColourId);
    g.setColour(colour);
    g.strokePath(outline,
                 juce::PathStrokeType(0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(colour.withAlpha(0.125f));
    // The same outline is filled faintly after stroking; the fill closes it from the end back to
    // the start along the baseline.
    g.fillPath(outline);

    juce::Path markers;
    markers.startNewSubPath(x[1], 4.5f);
    markers.lineTo(x[1], yB);
    markers.startNewSubPath(x[2], yS);
    markers.lineTo(x[2], yB);
    markers.startNewSubPath(x[3], yS);
    markers.lineTo(x[3], yB);
    g.setColour(colour);
    g.strokePath(markers, juce::PathStrokeType(0.25f));

    if (l.bracket)
    {
        // The bracket marks one repeat period, from the end of the delay to x6, and stands six
        // pixels up from the baseline.
        TWPolyline bracket(2.0f, false);
        bracket.setColour(colour);
        bracket.addPointUnsnapped(std::floor(x[0] - 1.0f), std::floor(hh - 6.0f));
        bracket.addPointUnsnapped(std::floor(x[0] - 1.0f), std::floor(hh));
        bracket.addPointUnsnapped(std::floor(x[6] + 1.0f), std::floor(hh));
        bracket.addPointUnsnapped(std::floor(x[6] + 1.0f), std::floor(hh - 6.0f));
        bracket.draw(g);
    }
}
