/*
 * Holds one float per bar and maps it to a vertical fill through its own low/high range,
 * overriding the slider's proportion conversions. Every write goes through storeBar, which
 * constrains the value, skips unknown indices and unchanged values, repaints and optionally
 * notifies. mouseDown opens a gesture and picks the starting bar. mouseDrag converts the pointer
 * to a value; when one event jumps across bars, it interpolates from the previous event's value so
 * no bar in between is skipped. mouseUp closes the gesture. The pitch, (width - 16) / N, and the
 * plot height, height - 8, are shared by hit testing, dragging and painting.
 */
#include "widgets/TWMultiSlider.h"

#include "widgets/TWLookAndFeel.h"

#include <cmath>
#include <cstdio>

// The widget starts with a single bar at 0.
TWMultiSlider::TWMultiSlider(const juce::String& name) : TWSlider(name), bars(1, 0.0f)
{
    style = multiValueVertical;
    TWMultiSlider::setFillColour(juce::Colours::grey);
}

TWMultiSlider::~TWMultiSlider() { cancelPendingUpdate(); }

void TWMultiSlider::setNumSliders(int n)
{
    if (n <= 0)
        return;
    bars.resize((size_t)n, 0.0f);
    resized();
    repaint();
}

float TWMultiSlider::getSliderValue(int i) const { return isBar(i) ? bars[(size_t)i] : 0.0f; }

// The comparison is made after narrowing to float, so a double that rounds to the stored float
// counts as unchanged and sends nothing.
bool TWMultiSlider::storeBar(int i, double v, bool notify, bool synchronous)
{
    v = constrainValue(v);
    if (std::isnan(v))
    {
        std::printf("value NaN!\n");
        std::fflush(stdout);
        return false;
    }
    if (!isBar(i) || bars[(size_t)i] == (float)v)
        return false;
    bars[(size_t)i] = (float)v;
    repaint();
    if (notify)
        sendChange(synchronous);
    return true;
}

void TWMultiSlider::setSliderValue(double newValue, int i, bool notify, bool synchronous)
{
    // Whether the bar changed is discarded here.
    storeBar(i, newValue, notify, synchronous);
}

void TWMultiSlider::setBarRange(float low, float high, float wheelStep)
{
    // low and high are not ordered or checked; valueToProportion handles equal ends.
    barLow = low;
    barHigh = high;
    barWheelStep = wheelStep;
}

void TWMultiSlider::setShape(int kind)
{
    const int n = getNumSliders();
    const double low = barLow, high = barHigh;
    // Example with n = 8 on a 0..1 range: kind 1 gives bars 0 to 3 low and 4 to 7 high. Kind 2
    // gives bar 0 at 0.5, bar 2 at 0 and bar 6 at 1. Kind 3 gives bar i at i / 7. Each changed bar
    // notifies on its own.
    for (int i = 0; i < n; ++i)
    {
        double v;
        switch (kind)
        {
        case 1:
            v = i < n / 2 ? low : high;
            break;
        case 2:
            v = low + (high - low) * (0.5 - 0.5 * std::sin(juce::MathConstants<double>::twoPi * i / n));
            break;
        // A single bar of a ramp sits at its start.
        case 3:
            v = n > 1 ? low + (high - low) * i / (n - 1) : low;
            break;
        default:
            v = (low + high) / 2.0;
            break;
        }
        storeBar(i, v, true, true);
    }
}

void TWMultiSlider::setFillColour(const juce::Colour& c)
{
    // For grey, k is about 0.5, so the variant's brightness clamps to 1. The variant's alpha is
    // always 1.
    const float k = 1.0f - c.getFloatGreen();
    const juce::Colour variant(c.getHue(), std::max(0.0f, c.getSaturation() - 0.05f * k),
                               std::min(1.0f, 2.0f * k + c.getBrightness()), 1.0f);
    setColour(baseColourId, c);
    setColour(variantColourId, variant);
    // The hovered fill is the base under 15% variant; the plain fill is the base darkened by 15%
    // black.
    setColour(hoveredFillColourId, c.overlaidWith(variant.withAlpha(0.15f)));
    setColour(fillColourId, c.overlaidWith(juce::Colours::black.withAlpha(0.15f)));
    // The empty colours come from the shared look-and-feel's track colours, not from the base.
    auto* lf = TWLookAndFeel::getInstance();
    setColour(hoveredEmptyColourId, lf->findColour(TWLookAndFeel::trackLightColourId));
    setColour(emptyColourId, lf->findColour(TWLookAndFeel::trackColourId));
    lookAndFeelChanged();
}

// Example: range -1..1 with p 0.25 gives -0.5.
double TWMultiSlider::proportionToValue(double p) const { return barLow + p * (barHigh - barLow); }

double TWMultiSlider::valueToProportion(double v) const
{
    // An empty range maps every value to its low end.
    if (barHigh == barLow)
        return 0.0;
    // The result is not clamped, so values outside the range give proportions outside 0..1.
    // Example: range -1..1 with v 0 gives 0.5.
    return (v - barLow) / (barHigh - barLow);
}

int TWMultiSlider::getPitch() const
{
    const int n = getNumSliders();
    return n > 0 ? std::max(1, (getWidth() - 16) / n) : 1;
}

int TWMultiSlider::getIndexAt(float x, float y) const
{
    // These margins are 4 and 4, unlike the button row's 8 and 2.
    const int xi = (int)(x - 4.0f);
    const int yi = (int)(y - 4.0f);
    if (yi < 0 || yi >= getHeight() || xi < 0 || xi >= getWidth())
        return -1;
    return xi / getPitch();
}

float TWMultiSlider::getYOfValue(float v) const
{
    const float h8 = (float)getPlotHeight();
    const double p = valueToProportion(v);
    // Proportion 1 maps to the plot top at 4.5 and 0 to the bottom at 4.5 + h8. Example: height
    // 108 (h8 100) with p 0.25 gives 79.5.
    return 4.5f + h8 * (float)(1.0 - p);
}

void TWMultiSlider::paint(juce::Graphics& g)
{
    const bool en = isEnabled();
    const float a = en ? 1.0f : 0.5f;
    const juce::Colour outline = findColour(TWLookAndFeel::outlineColourId).withMultipliedAlpha(a);
    const juce::Colour glow = findColour(TWLookAndFeel::darkShadeColourId).withMultipliedAlpha(a);
    const int n = getNumSliders();
    const int bw = getPitch();
    const float h8 = (float)getPlotHeight();
    // A height of 8 or less draws nothing, not even the frame.
    if (h8 <= 0.0f)
        return;

    for (int i = 0; i < n; ++i)
    {
        juce::Colour empty = findColour(i == hovered ? hoveredEmptyColourId : emptyColourId);
        juce::Colour fill = findColour(i == hovered ? hoveredFillColourId : fillColourId);
        // Bit 2 darkens bars 4 to 7, 12 to 15 and so on, so groups of four alternate in shade.
        if (i & 4)
        {
            empty = empty.darker(0.15f);
            fill = fill.darker(0.1f);
            fill = fill.withSaturation(std::min(1.0f, fill.getSaturation() * 1.1f));
        }
        const float x = 4.5f + (float)(i * bw);
        // Clamping makes out-of-range values show as fully filled or fully empty.
        const float y = juce::jlimit(4.5f, 4.5f + h8, getYOfValue(bars[(size_t)i]));
        g.setColour(empty);
        // Empty above the value, fill from the value down to the bottom.
        g.fillRect(juce::Rectangle<float>(x, 4.5f, (float)bw, y - 4.5f));
        g.setColour(fill);
        g.fillRect(juce::Rectangle<float>(x, y, (float)bw, 4.5f + h8 - y));
    }

    const float total = (float)(n * bw);
    juce::Path frame;
    frame.addRectangle(4.5f, 4.5f, total, h8);
    g.setColour(outline);
    g.strokePath(frame, juce::PathStrokeType(0.75f));

    g.setColour(outline.withMultipliedAlpha(0.45f));
    // Thin separators go between neighbouring bars only.
    for (int j = 1; j < n; ++j)
    {
        const float x = 4.5f + (float)(j * bw);
        g.drawLine(x, 4.5f, x, 4.5f + h8, 1.0f);
    }

    // Three outlines, each one pixel further out with a larger corner and fainter alpha, form a
    // glow.
    const float glowAlphas[3] = {0.225f, 0.1f, 0.025f};
    for (int i = 0; i < 3; ++i)
    {
        const float grow = (float)(i + 1);
        g.setColour(glow.withMultipliedAlpha(glowAlphas[i]));
        g.drawRoundedRectangle(4.5f - grow, 4.5f - grow, total + 2.0f * grow, h8 + 2.0f * grow,
                               (float)(i + 2), 1.0f);
    }
}

void TWMultiSlider::mouseMove(const juce::MouseEvent& e)
{
    const int index = getIndexAt(e.position.x, e.position.y);
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

void TWMultiSlider::mouseExit(const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void TWMultiSlider::mouseDown(const juce::MouseEvent& e)
{
    if (gestureOpen)
    {
        gestureOpen = false;
        sendDragEnd();
    }
    if (!isEnabled())
        return;
    dragging = getIndexAt(e.position.x, e.position.y);
    if (!isBar(dragging))
        dragging = -1;
    openGesture();
    sendDragStart();
    // Sets the clicked bar to the pointer's value at once, since dragging equals the bar under the
    // mouse.
    mouseDrag(e);
}

void TWMultiSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!gestureOpen || !dragContinuesGesture())
        return;
    // Uses the unclamped position, so dragging outside the bars changes nothing.
    const int bar = getIndexAt(e.position.x, e.position.y);
    if (!isBar(bar) || !isEnabled())
        return;

    const int n = getNumSliders();
    const int bw = getPitch();
    const float h8 = (float)getPlotHeight();
    // Whole-pixel mouse coordinates, clamped to the plot: above the top gives the high value, below the
    // bottom the low one.
    const float x = juce::jlimit(4.0f, std::max(4.0f, 4.5f + (float)(n * bw) - 1.0f), (float)e.x);
    // Example: h8 100 with y 54.5 gives p 0.5. The top clamp 4.0 gives p 1.005, and the bottom
    // 104.5 gives 0.
    const float y = juce::jlimit(4.0f, std::max(4.0f, 4.5f + h8), (float)e.y);
    double p;
    if (isVertical())
        p = h8 > 0.0f ? (4.5 + h8 - y) / h8 : 0.0;
    else
        p = (x - 4.5) / (double)(n * bw);
    const double v = proportionToValue(p);

    // dragging is -1 when the press started off every bar; then only the bar now under the mouse
    // is set.
    if (dragging == -1 || dragging == bar)
        storeBar(bar, snapValue(v, true), true, true);
    else
    {
        // One event that crosses several bars sets each of them on the line from the previous event.
        const int step = bar > dragging ? 1 : -1;
        // Example: previous value 0.2 on bar 1, now 0.8 on bar 4. span is 3, and bars 1 to 4 get
        // 0.2, 0.4, 0.6 and 0.8 before snapping.
        const double span = bar - dragging;
        for (int i = dragging;; i += step)
        {
            const double t = (i - dragging) / span;
            storeBar(i, snapValue(previousDragValue + (v - previousDragValue) * t, true), true, true);
            if (i == bar)
                break;
        }
    }
    hovered = dragging = bar;
    // The unsnapped value is kept as the start of the next interpolation.
    previousDragValue = v;
}

void TWMultiSlider::mouseUp(const juce::MouseEvent&)
{
    if (!gestureOpen)
        return;
    gestureOpen = false;
    dragging = -1;
    sendDragEnd();
}

void TWMultiSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f)
        return;
    if (!isEnabled())
    {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    const int bar = getIndexAt(e.position.x, e.position.y);
    if (!isBar(bar) || e.mods.isAnyMouseButtonDown())
        return;

    double v = bars[(size_t)bar];
    // A wheel notch moves 0.15 * delta of the range, at least barWheelStep. Example: range 0..1,
    // value 0.5, deltaY 0.01 gives step 0.0015, so the move is 0.01. At a clamped end, target
    // equals v and nothing moves.
    const double step = wheel.deltaX != 0.0f ? -0.15 * wheel.deltaX : 0.15 * wheel.deltaY;
    const double q = juce::jlimit(0.0, 1.0, valueToProportion(v) + step);
    const double target = proportionToValue(q);
    if (target != v)
    {
        const double move = std::max((double)barWheelStep, std::fabs(target - v));
        v += target > v ? move : -move;
    }
    sendDragStart();
    storeBar(bar, snapValue(v, false), true, true);
    sendDragEnd();
}

void TWMultiSlider::handleAsyncUpdate()
{
    cancelPendingUpdate();
    // Listeners get only the widget and compare every bar themselves.
    multiListeners.call([this](TWMultiSliderListener* l) { l->multiSliderValueChanged(this); });
}
