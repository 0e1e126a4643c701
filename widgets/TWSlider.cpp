/*
 * A slider or dial widget holding one value, or a low and a high value plus an optional middle
 * one, inside a range. The range can have an interval, a zero threshold and a log mapping. Values
 * pass through constrainValue and resultOfSetting before storeValue records them, and listeners
 * hear of changes at once or through the async updater. Mouse handling keeps a gesture open from
 * press to release, so that each drag-start message is paired with a drag-end message even when
 * the release never arrives. Painting draws cached layer images again only when their flags are
 * set. A private scope-proc container can turn each viewed signal block into a trace image, and
 * only its changed rectangle is repainted.
 */
#include "widgets/TWSlider.h"

#include "dsp/engine/TWProcContainer.h"
#include "dsp/procs/control/TWProcScope.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWSignalSharedImage.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
// A rectangle of negative size marks "nothing dirty"; paint resets dirtyRect to it after every
// draw, and viewSignal starts a new region from it instead of joining to it.
const juce::Rectangle<float> emptyDirty(1000.0f, 1000.0f, -1000.0f, -1000.0f);

// A NaN fails both comparisons and comes back unchanged, which is why getPositionOfValue checks
// for NaN after clamping.
double clamp01(double p) { return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p); }
} // namespace

TWSlider::TWSlider(const juce::String& name) : juce::Component(name)
{
    setWantsKeyboardFocus(false);
    setRepaintsOnMouseActivity(false);
    setOpaque(false);
    setBufferedToImage(false);
    highlightRingColour = juce::Colours::grey;
    // The qualified call runs this class's version; within a constructor, no derived override
    // could run anyway. It also sets the derived colours and the track colours.
    TWSlider::setFillColour(juce::Colours::grey);
    // These are the same angles as dial type 1.
    setDialAngles(1.25f * juce::MathConstants<float>::pi, 2.5f * juce::MathConstants<float>::pi, true);
    velocityMode = true;
    dirtyRect = emptyDirty;
}

TWSlider::~TWSlider()
{
    // A gesture still open ends as a mouse up would: the host is not left with an edit in progress.
    closeUnreleasedGesture();
    // Any listener notification still queued by triggerAsyncUpdate is dropped, so none arrives for
    // a slider being destroyed.
    cancelPendingUpdate();
}

// ---------------------------------------------------------------------------------------------------
// Configuration

void TWSlider::setStyle(int newStyle)
{
    // Setting the same style again does not force a full redraw.
    if (newStyle == style)
        return;
    style = newStyle;
    lookAndFeelChanged();
}

void TWSlider::setRange(double newMinimum, double newMaximum, double newInterval, double newZeroThreshold,
                        bool newLogScale)
{
    minimum = newMinimum;
    maximum = newMaximum;
    interval = newInterval;
    zeroThreshold = newZeroThreshold;
    logScale = newLogScale;

    // Decimal places: 7 less the trailing zeros of the interval at 7 places. An interval too fine to
    // show at 7 places keeps 7; one too coarse for 64 bits needs none.
    decimalPlaces = 7;
    if (interval != 0.0)
    {
        const double scaled = std::trunc(std::fabs(interval) * 1.0e7);
        // The negated test also catches infinity and NaN, both of which give 0 places.
        if (!(scaled < 9.0e18))
            decimalPlaces = 0;
        else
        {
            auto e = (long long)scaled;
            while (e != 0 && e % 10 == 0)
            {
                --decimalPlaces;
                e /= 10;
            }
        }
    }

    // The current values are set again without notifying, so they snap to the new interval and
    // limits. Because notify is false, the thumb-ordering clamps in resultOfSetting are skipped.
    if (isTwoValue())
    {
        setValue(lowValue, lowThumb, false);
        setValue(highValue, highThumb, false);
    }
    else
        setValue(value, valueThumb, false);

    // digits is the count of integer digits the number display needs: max 100 and min 0 give a
    // span of 101, whose log10 is 2.004, so 3 digits; max 99 gives exactly 100, so 2 digits. An
    // infinite end gives 30.
    const double top = std::fabs(std::trunc(maximum)) + 1.0;
    const double bottom = std::fabs(std::trunc(minimum)) + 1.0;
    const double span = std::max(top, bottom);
    digits = std::isfinite(span) ? (int)std::min(30.0, std::ceil(std::log10(span))) : 30;
    signFlag = maximum < 0.0 || minimum < 0.0;
    // A continuous range keeps the default precision of 2; a coarse interval shows no decimals.
    if (interval > 0.0)
        precision = std::max(0, (int)std::ceil(std::log10(1.0 / interval) - 0.0001));
    else
        precision = 2;
}

void TWSlider::setDoubleClickValue(bool enable, double v)
{
    doubleClickEnabled = enable;
    doubleClickValue = v;
}

double TWSlider::getDoubleClickValue(bool& enabled) const
{
    enabled = doubleClickEnabled;
    return doubleClickValue;
}

// Angles count clockwise from 12 o'clock: drawing rotates a line that points up, and mouseDrag
// measures with atan2(dx, -dy). Start is raised by full turns until it is not negative, and end
// until it is at least start: start -0.5π becomes 1.5π, and end 0.75π then becomes 2.75π. The
// loops run only on finite values, since adding 2π to an infinity never ends.
void TWSlider::setDialAngles(float startRadians, float endRadians, bool shouldStopAtEnd)
{
    const float full = 2.0f * juce::MathConstants<float>::pi;
    if (std::isfinite(startRadians))
        while (startRadians < 0.0f)
            startRadians += full;
    if (std::isfinite(endRadians) && std::isfinite(startRadians))
        while (endRadians < 0.0f || endRadians < startRadians)
            endRadians += full;
    dialStart = startRadians;
    dialEnd = endRadians;
    stopAtEnd = shouldStopAtEnd;
}

// Each of the four types sweeps 1.25π from a different start. Any other type keeps the current
// angles, but it is still stored, and drawDialValueLayer places the number by it.
void TWSlider::setDialType(int type)
{
    dialType = type;
    const float pi = juce::MathConstants<float>::pi;
    switch (type)
    {
    case 0:
        setDialAngles(1.5f * pi, 2.75f * pi, true);
        break;
    case 1:
        setDialAngles(1.25f * pi, 2.5f * pi, true);
        break;
    case 2:
        setDialAngles(0.25f * pi, 1.5f * pi, true);
        break;
    case 3:
        setDialAngles(0.5f * pi, 1.75f * pi, true);
        break;
    default:
        break;
    }
}

// This and the two setters below go through lookAndFeelChanged, so every layer is drawn again at
// the next paint.
void TWSlider::setNumberSize(int n)
{
    numberSize = n;
    lookAndFeelChanged();
}

void TWSlider::setDrawName(bool shouldDraw)
{
    drawName = shouldDraw;
    lookAndFeelChanged();
}

void TWSlider::setNamePosition(int x, int y)
{
    nameX = (float)x;
    nameY = (float)y;
    lookAndFeelChanged();
}

// Only the sensitivity is stored; it scales the relative drag step in mouseDrag.
void TWSlider::setVelocityParameters(double sensitivity, int, double, bool) { dragSensitivity = sensitivity; }

void TWSlider::setPatcherHighlight(bool highlight)
{
    // Only a change redraws the value layer, which is where drawDialValueLayer draws the highlight
    // ring.
    if (highlight != patchHighlight)
    {
        redrawValueLayer = true;
        repaint();
    }
    patchHighlight = highlight;
}

// Detents keep the order they were added in: snapValue searches all of them, but the wheel steps
// to the neighbouring index, so detents added out of value order make the wheel jump about.
void TWSlider::addDetent(double v, const juce::String& label) { detents.push_back({(float)v, label}); }

void TWSlider::setFillColour(const juce::Colour& c)
{
    baseColour = c;
    darkColour = c.overlaidWith(juce::Colours::black.withAlpha(0.15f));
    // The accent keeps the hue, at three-quarters of the saturation, and is brightened more the
    // less green the colour holds. A mid grey (green 0.5, brightness 0.5) gives 1.5, clamped to 1;
    // with zero saturation that makes the accent white.
    accentColour = juce::Colour(c.getHue(), 0.75f * c.getSaturation(),
                                std::min(1.0f, 2.0f * (1.0f - c.getFloatGreen()) + c.getBrightness()), 1.0f);
    lightColour = c.overlaidWith(accentColour.withAlpha(0.15f));
    strongColour = c.overlaidWith(accentColour.withAlpha(0.75f));
    // Through the instance: the constructor runs this before any look-and-feel may be installed.
    auto* lf = TWLookAndFeel::getInstance();
    trackColour = lf->findColour(TWLookAndFeel::trackColourId);
    highlightedTrackColour = lf->findColour(TWLookAndFeel::trackLightColourId);
    lookAndFeelChanged();
}

// ---------------------------------------------------------------------------------------------------
// Values

double TWSlider::constrainValue(double v) const
{
    if (interval > 0.0)
    {
        const double lo = std::min(minimum, maximum);
        const double hi = std::max(minimum, maximum);
        v = std::floor((v - lo) / interval + 0.5) * interval + lo;
        // The ends are exact: an interval read from a float (0.01f) makes 100 steps fall short of 1.
        if (std::fabs(v - hi) < interval * 1.0e-3)
            v = hi;
    }
    return limitToRange(v);
}

// Reversed ranges are handled by ordering the ends. Every value at or below zeroThreshold,
// negatives included, is stored as 0: with threshold 0.001, a result of 0.0005 becomes 0.
double TWSlider::limitToRange(double v) const
{
    const double lo = std::min(minimum, maximum);
    const double hi = std::max(minimum, maximum);
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
    if (v <= zeroThreshold)
        v = 0.0;
    return v;
}

double TWSlider::getThumbValue(int which) const
{
    // Any other id, such as noThumb, reads the single value.
    return which == lowThumb ? lowValue : (which == highThumb ? highValue : value);
}

// The ordering clamps apply only to notifying sets, which come from user edits. Example: with low
// 0.2 and high 0.6, dragging low to 0.8 gives 0.6. In single-value styles the low and high thumbs
// compare against value, and a three-value middle thumb is held between low and high.
double TWSlider::resultOfSetting(double newValue, int which, bool notify) const
{
    double v = constrainValue(newValue);
    if (notify)
    {
        if (which == lowThumb)
            v = std::min(v, isTwoValue() ? highValue : value);
        else if (which == highThumb)
            v = std::max(v, isTwoValue() ? lowValue : value);
        else if (which == valueThumb && (style == threeValueHorizontal || style == threeValueVertical))
            v = std::max(lowValue, std::min(v, highValue));
    }
    return v;
}

bool TWSlider::wouldChange(double newValue, int which) const
{
    // This applies the same clamps as a user edit, so wheel and reset gestures that would land on
    // the current value are never started.
    return !(resultOfSetting(newValue, which, true) == getThumbValue(which));
}

void TWSlider::setValue(double newValue, int which, bool notify, bool synchronous)
{
    storeValue(resultOfSetting(newValue, which, notify), which, notify, synchronous);
}

void TWSlider::showValue(double newValue, int which)
{
    // A step the host holds comes back as a float, a hair off the step itself: it is held as the step,
    // so that setting that step again changes nothing and sends nothing.
    const double held = limitToRange(newValue);
    // Example: with interval 0.1, a host float of 0.100000001 is stored as the step 0.1, because
    // both round to the same float, while a host value of 0.123 differs from its step and is
    // stored unsnapped.
    const double step = constrainValue(newValue);
    storeValue((float)step == (float)held ? step : held, which, false, false);
}

void TWSlider::storeValue(double v, int which, bool notify, bool synchronous)
{
    // A value that is not a number never reaches the widget, its listeners or the host.
    if (std::isnan(v))
    {
        std::printf("value NaN!\n");
        std::fflush(stdout);
        return;
    }

    double& stored = which == lowThumb ? lowValue : (which == highThumb ? highValue : value);
    // An equal value returns before any flag or notification, so setting the same value again
    // neither repaints nor tells listeners.
    if (v == stored)
        return;
    stored = v;

    redrawValueLayer = true;
    redrawBackground = true;
    // A value change always draws the whole component, never only the scope's dirty rectangle.
    setDirtyToWhole();
    repaint();

    if (notify)
        sendChange(synchronous);
}

void TWSlider::sendChange(bool synchronous)
{
    // A synchronous call tells listeners before returning. Otherwise one callback is queued, and
    // several sets before it fires give a single callback.
    if (synchronous)
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
    valueChanged();
}

void TWSlider::handleAsyncUpdate()
{
    // Cancelling first means a direct call also uses up any queued update, so listeners are not
    // told twice.
    cancelPendingUpdate();
    listeners.call([this](TWSliderListener* l) { l->sliderValueChanged(this); });
}

void TWSlider::sendDragStart()
{
    startedDragging();
    listeners.call([this](TWSliderListener* l) { l->sliderDragStarted(this); });
}

void TWSlider::sendDragEnd()
{
    stoppedDragging();
    // thumbBeingDragged is cleared before listeners run, so callers that still need the dragged
    // thumb must read it before this call, as mouseUp and closeUnreleasedGesture do.
    thumbBeingDragged = noThumb;
    listeners.call([this](TWSliderListener* l) { l->sliderDragEnded(this); });
}

void TWSlider::stoppedDragging()
{
    redrawValueLayer = true;
    redrawBackground = true;
}

void TWSlider::valueChanged()
{
    redrawValueLayer = true;
    redrawBackground = true;
}

// ---------------------------------------------------------------------------------------------------
// Mapping

bool TWSlider::logMappingUsable() const
{
    // The log mapping needs both ends above 0; otherwise the slider maps linearly.
    return logScale && std::min(minimum, maximum) > 0.0 && minimum != maximum;
}

double TWSlider::proportionToValue(double p) const
{
    // Proportion 0 always maps to minimum, even when the range is reversed. Example: min 10 and
    // max 1000 at p 0.5 give 10 × 100^0.5, which is 100. The reversed range, min 1000 and max 10,
    // uses q 0.5 as well. Only the log branch applies the zero threshold here.
    if (logMappingUsable())
    {
        const double low = std::min(minimum, maximum);
        const double high = std::max(minimum, maximum);
        const double q = minimum > maximum ? 1.0 - p : p;
        double v = low * std::pow(high / low, q);
        if (v < zeroThreshold)
            v = 0.0;
        return v;
    }
    return minimum + p * (maximum - minimum);
}

double TWSlider::valueToProportion(double v) const
{
    // An empty range returns 0 before any division.
    if (rangeIsEmpty())
        return 0.0;
    if (logMappingUsable())
    {
        const double low = std::min(minimum, maximum);
        const double high = std::max(minimum, maximum);
        const double x = std::max(zeroThreshold, v);
        // Values at or below 0 (a zero threshold at work) sit at the low end.
        const double q = x > 0.0 ? std::log(x / low) / std::log(high / low) : 0.0;
        return minimum > maximum ? 1.0 - q : q;
    }
    return (v - minimum) / (maximum - minimum);
}

// While detents exist and snapping is on, every value becomes one of the detents. The nearest one
// is chosen by distance in proportion, so a log range measures closeness along the track, and ties
// go to the earlier detent. The index is kept in nearestDetent for the wheel.
double TWSlider::snapValue(double v, bool)
{
    if (detents.empty() || !snapToDetents)
        return v;
    const double p = valueToProportion(v);
    double best = 9999999.0;
    int index = 0;
    for (size_t i = 0; i < detents.size(); ++i)
    {
        const double d = std::fabs(valueToProportion(detents[i].value) - p);
        if (d < best)
        {
            best = d;
            index = (int)i;
        }
    }
    nearestDetent = index;
    return detents[(size_t)index].value;
}

float TWSlider::getPositionOfValue(double v) const
{
    // An empty range puts every thumb in the middle; a reversed one maps like any other.
    double p = 0.5;
    if (!rangeIsEmpty())
        p = clamp01(valueToProportion(v));
    if (std::isnan(p))
        p = 0.5;
    if (isVertical())
        p = 1.0 - p;
    // Example: regionStart 2, regionSize 100 and p 0.25 give 27 on a horizontal slider; a vertical
    // one flips p, giving 77.
    return (float)(regionStart + regionSize * p);
}

float TWSlider::getLinearPositionOfValue(double v) const { return isRotary() ? 0.0f : getPositionOfValue(v); }

// cx sits on a pixel centre. Wider than 26, the centre lies half a dial above the bottom edge: a
// box of 40 by 50 with diameter 30 gives (20.5, 35.5). Narrower boxes use half the height, in
// whole pixels.
juce::Point<float> TWSlider::getDialCentre(juce::Rectangle<int> r) const
{
    const float cx = std::floor((float)r.getX() + (float)r.getWidth() / 2.0f) + 0.5f;
    float cy;
    if (r.getWidth() > 26)
        cy = std::floor((float)r.getY() + (float)r.getHeight() - dialDiameter / 2.0f) + 0.5f;
    else
        cy = (float)(r.getHeight() / 2);
    return {cx, cy};
}

// ---------------------------------------------------------------------------------------------------
// Text

double TWSlider::getValueFromText(const juce::String& text)
{
    // Example: "+12.5dB" with suffix "dB" loses the suffix and the plus sign and reads 12.5; any
    // other leading character ends the number.
    juce::String t = text.trimStart();
    if (textSuffix.isNotEmpty() && t.endsWith(textSuffix))
        t = t.dropLastCharacters(textSuffix.length());
    while (t.startsWithChar('+'))
        t = t.substring(1).trimStart();
    return t.initialSectionContainingOnly("0123456789.,-").getDoubleValue();
}

juce::String TWSlider::getTextFromValue(double v)
{
    // decimalPlaces comes from setRange: with interval 0.01, 0.25 shows as "0.25" followed by the
    // suffix.
    if (decimalPlaces > 0)
        return juce::String(v, decimalPlaces) + textSuffix;
    return juce::String(juce::roundToInt(v)) + textSuffix;
}

// ---------------------------------------------------------------------------------------------------
// Redraw bookkeeping

void TWSlider::setDirtyToWhole() { dirtyRect = getLocalBounds().toFloat(); }

// signalImageChanged is set as well, but the layer flags set here make the next paint draw the
// whole component anyway.
void TWSlider::markAllForRedraw()
{
    redrawValueLayer = true;
    redrawBackground = true;
    redrawStaticLayer = true;
    signalImageChanged = true;
}

void TWSlider::repaintAll()
{
    setDirtyToWhole();
    repaint();
}

// This is the shared path through which the setters, enablement and colour changes force a full
// redraw.
void TWSlider::lookAndFeelChanged()
{
    // A look change redraws every layer, the dial's static one included.
    redrawValueLayer = true;
    redrawBackground = true;
    redrawStaticLayer = true;
    repaintAll();
}

void TWSlider::enablementChanged() { lookAndFeelChanged(); }

void TWSlider::colourChanged() { lookAndFeelChanged(); }

// ---------------------------------------------------------------------------------------------------
// Layout

void TWSlider::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Example: width 120 with a wide margin gives regionStart 18 and regionSize 120 - 1 - 36,
    // which is 83. Sizes are held at 1 or more, since mouseDrag divides by the region size.
    const int m = wideMargin ? 18 : 2;

    if (isHorizontal())
    {
        regionStart = m;
        regionSize = std::max(1, w - 1 - 2 * m);
        sliderRect = {m, 0, regionSize, h};
    }
    else if (isVertical())
    {
        regionStart = m;
        regionSize = std::max(1, h - m - 8);
        sliderRect = {0, m, w, regionSize};
    }
    else
    {
        sliderRect = {0, 0, w, h};
        regionStart = 0;
        regionSize = h;
    }

    // New layer images start transparent, so every layer is drawn again (the dial's static one too).
    markAllForRedraw();
    if (w > 0 && h > 0)
    {
        // These images are the ones draw() checks: a zero-sized component gets null images and
        // paints nothing.
        valueLayerImage = juce::Image(juce::Image::ARGB, w, h, true);
        staticLayerImage = juce::Image(juce::Image::ARGB, w, h, true);
        backgroundImage = juce::Image(juce::Image::ARGB, w, h, true);
    }
    else
    {
        valueLayerImage = staticLayerImage = backgroundImage = juce::Image();
    }

    // Only a slider marked with the "signal" property builds its scope here, sized to the new
    // layout.
    if ((bool)getProperties()["signal"])
    {
        setDirtyToWhole();
        setScopeParams();
    }
}

// Numbers appear only when both the global switch and this slider's own flag allow them.
bool TWSlider::numbersShown() const { return TWLookAndFeel::getInstance()->getDrawNumbers() && drawNumber; }

juce::Rectangle<int> TWSlider::getLayoutRect(int type) const
{
    return getLayoutRect(sliderRect, type, getPositionOfValue(value), getPositionOfValue(lowValue),
                         getPositionOfValue(highValue));
}

// Returns the rectangle of one layout part, chosen by type. Types 0 and 1 are the lower and upper
// thumb boxes; 2 and 3 are their full-length strips; 4 is the strip the thumbs ride on, e wide; 5
// and 6 are number boxes; 7 and 8 are zero-sized tip points; 9 is the span between the ends; 10
// and 11 are the parts outside it. Coordinates are truncated to int on return.
juce::Rectangle<int> TWSlider::getLayoutRect(juce::Rectangle<int> in, int type, float valuePos, float lowPos,
                                             float highPos) const
{
    const int ns = juce::jlimit(0, TWLookAndFeel::numSizes - 1, numberSize);
    const float H = (float)TWLookAndFeel::numberHeights[ns];
    const float K = (float)TWLookAndFeel::numberOffsets[ns];
    const bool shown = numbersShown();
    const float nw = (float)TWLookAndFeel::getNumberWidth(digits, precision, signFlag, ns);
    const float e = (float)thumbSize;
    const bool twoOrThree = isTwoOrThreeValue();
    const bool lowerExists = twoOrThree || valueThumbFlipped;
    const bool upperExists = twoOrThree || !valueThumbFlipped;
    const bool paired = twoOrThree || bipolar;
    const float x0 = (float)in.getX(), y0 = (float)in.getY();
    const float w0 = (float)in.getWidth(), h0 = (float)in.getHeight();
    const bool vertical = isVertical();

    // Thumb positions (floored); a bipolar single thumb spans from the zero point to the value, the
    // lower end being the lower value.
    float lo, hi;
    const float pos = std::floor(valuePos);
    float lowerThumbPos, upperThumbPos;
    if (twoOrThree)
    {
        lo = std::floor(lowPos);
        hi = std::floor(highPos);
        lowerThumbPos = lo;
        upperThumbPos = hi;
    }
    else
    {
        lo = hi = pos;
        if (bipolar)
        {
            // Example: a horizontal bipolar slider with zero at 40 and its value at 70 gets lo 40
            // and hi 70, so type 9 spans from 40 to 70.
            const float zeroPos = std::floor(getPositionOfValue(0.0));
            // Horizontal positions grow with the value, vertical ones shrink.
            const bool zeroBelowValue = vertical ? zeroPos > pos : zeroPos < pos;
            lo = zeroBelowValue ? zeroPos : pos;
            hi = zeroBelowValue ? pos : zeroPos;
        }
        // The thumb itself always sits at the value.
        lowerThumbPos = upperThumbPos = pos;
    }

    // Types 0, 2, 5 and 7 belong to the lower thumb and 1, 3, 6 and 8 to the upper one. A
    // single-value slider has only one of them, chosen by valueThumbFlipped, and asking for the
    // other gives an empty rectangle.
    if ((!lowerExists && (type == 0 || type == 2 || type == 5 || type == 7)) ||
        (!upperExists && (type == 1 || type == 3 || type == 6 || type == 8)))
        return {};

    const double lowerValue = twoOrThree ? lowValue : value;
    const double upperValue = twoOrThree ? highValue : value;
    const float wl =
        (float)TWLookAndFeel::getValueWidth((float)lowerValue, digits, precision, signFlag, ns, 0);
    const float wh =
        (float)TWLookAndFeel::getValueWidth((float)upperValue, digits, precision, signFlag, ns, 0);
    // The number height with its low bit cleared: 13 becomes 12.
    const float evenH = (float)(((int)H) & ~1);
    // E is the height of a number box: the number's offset and height plus 4.
    const float E = K + H + 4.0f;

    float x = 0, y = 0, w = 0, h = 0;
    if (!vertical)
    {
        const float W = shown ? nw + 4.0f : evenH + 4.0f;
        const float C = x0 + 0.5f;
        const float D = y0 + 0.5f + (lowerExists ? E : 0.0f);
        // Example: numbers shown with width 20 give W 24, and a thumb at 50 gets its box at
        // floor(38) + 0.5, truncated to 38 on return.
        const float lx = std::floor(lowerThumbPos - W / 2.0f) + 0.5f;
        const float ux = std::floor(upperThumbPos - W / 2.0f) + 0.5f;
        switch (type)
        {
        case 0:
            x = lx, y = D - E, w = W, h = E;
            break;
        case 1:
            x = ux, y = D + e, w = W, h = E;
            break;
        case 2:
            x = C - W / 2.0f, y = D - E, w = w0 + W, h = E;
            break;
        case 3:
            x = C - W / 2.0f, y = D + e, w = w0 + W, h = E;
            break;
        case 4:
            x = C, y = D, w = w0, h = e;
            break;
        case 5:
            x = lx + (W - wl) / 2.0f, y = D - E + K + 2.0f, w = wl, h = H;
            break;
        case 6:
            x = ux + (W - wh) / 2.0f, y = D + e + K + 2.0f, w = wh, h = H;
            break;
        case 7:
            x = lowerThumbPos, y = twoOrThree ? D + e / 2.0f : D + e - 1.0f;
            break;
        case 8:
            x = upperThumbPos, y = twoOrThree ? D + e / 2.0f : D + 1.0f;
            break;
        case 9:
            if (paired)
                x = lo + 0.5f, y = D + 0.5f, w = hi - lo + 0.5f, h = e - 1.0f;
            else
                x = C + 0.5f, y = D + 0.5f, w = pos - C - 0.5f, h = e - 1.0f;
            break;
        case 10:
            if (paired)
                x = C + 0.5f, y = D + 0.5f, w = lo - C + 0.5f, h = e - 1.0f;
            else
                x = pos, y = D + 0.5f, w = w0 + C - pos, h = e - 1.0f;
            break;
        case 11:
            if (paired)
                x = hi - 0.5f, y = D + 0.5f, w = w0 + C - hi + 0.5f, h = e - 1.0f;
            else
                return {};
            break;
        default:
            return {};
        }
        // Every horizontal rectangle lies 18 pixels lower, below the 16-pixel name row that
        // drawLinear draws at y 0.
        y += 18.0f;
    }
    else
    {
        const float W = shown ? e + nw + 4.0f : evenH + e + 4.0f;
        // When a lower thumb exists, the track moves right by a thumb and its number, because that
        // thumb's box sits left of the track (x = C - W) and the upper one sits right of it (C +
        // e).
        const float C = x0 + 5.5f + (lowerExists ? e + nw + 4.0f : 0.0f);
        const float D = y0 + 0.5f;
        const float ly = std::floor(lowerThumbPos - E / 2.0f) + 0.5f;
        const float uy = std::floor(upperThumbPos - E / 2.0f) + 0.5f;
        switch (type)
        {
        case 0:
            x = C - W, y = ly, w = W, h = E;
            break;
        case 1:
            x = C + e, y = uy, w = W, h = E;
            break;
        case 2:
            x = C - W, y = D - E / 2.0f, w = W, h = h0 + E;
            break;
        case 3:
            x = C + e, y = D - E / 2.0f, w = W, h = h0 + E;
            break;
        case 4:
            x = C, y = D, w = e, h = h0;
            break;
        case 5:
            x = C - W + 2.0f, y = ly + K + 2.0f, w = wl, h = H;
            break;
        case 6:
            x = C + 2.0f * e, y = uy + K + 2.0f, w = wh, h = H;
            break;
        case 7:
            x = twoOrThree ? C + e / 2.0f : C + e - 1.0f, y = lowerThumbPos;
            break;
        case 8:
            x = twoOrThree ? C + e / 2.0f : C + 1.0f, y = upperThumbPos;
            break;
        case 9:
            if (paired)
                x = C + 0.5f, y = hi + 1.0f, w = e - 1.0f, h = lo - hi - 1.0f;
            else
                x = C + 0.5f, y = pos, w = e - 1.0f, h = h0 + D - pos;
            break;
        case 10:
            if (paired)
                x = C + 0.5f, y = D + 0.5f, w = e - 1.0f, h = hi - D + 1.0f;
            else
                x = C + 0.5f, y = D + 0.5f, w = e - 1.0f, h = pos - D;
            break;
        case 11:
            if (paired)
                x = C + 0.5f, y = lo, w = e - 1.0f, h = h0 + D - lo;
            else
                return {};
            break;
        default:
            return {};
        }
    }
    return {(int)x, (int)y, (int)w, (int)h};
}

// ---------------------------------------------------------------------------------------------------
// Mouse

int TWSlider::findThumb(const juce::MouseEvent& e) { return findThumb(e.x, e.y); }

// A rotary slider takes every click as the value thumb. Hit tests use the point moved one pixel up
// and left. clickedOnTrack is set here, and mouseDrag and the track highlight in drawLinear read
// it.
int TWSlider::findThumb(int x, int y)
{
    if (isRotary())
        return valueThumb;

    const int hx = x - 1, hy = y - 1;
    const bool lowerIsValue = valueThumbFlipped;
    int result = noThumb;
    if (isTwoOrThreeValue())
    {
        if (getLayoutRect(lowerThumbHitRect).contains(hx, hy))
            result = lowThumb;
        else if (getLayoutRect(upperThumbHitRect).contains(hx, hy))
            result = highThumb;
    }
    else if (getLayoutRect(lowerIsValue ? lowerThumbHitRect : upperThumbHitRect).contains(hx, hy))
        result = valueThumb;

    if (result == noThumb && getLayoutRect(trackRect).contains(hx, hy))
    {
        clickedOnTrack = true;
        if (isTwoOrThreeValue())
        {
            const float pl = getPositionOfValue(lowValue);
            const float ph = getPositionOfValue(highValue);
            const float c = (float)(isVertical() ? y : x);
            // The ±0.1 bias settles which thumb a track click takes when both thumbs sit at the
            // same place. For a click past them toward larger coordinates, styles 7 and 9 take the
            // low thumb and the other styles the high one, and the reverse holds on the other
            // side.
            const float b = (style == 7 || style == 9) ? 0.1f : -0.1f;
            return std::fabs(pl + b - c) < std::fabs(ph - b - c) ? lowThumb : highThumb;
        }
        return valueThumb;
    }
    clickedOnTrack = false;
    return result;
}

void TWSlider::mouseMove(const juce::MouseEvent&)
{
    // Every move redraws all layers, so the hover highlight follows the pointer.
    markAllForRedraw();
    repaintAll();
}

void TWSlider::mouseEnter(const juce::MouseEvent& e)
{
    const auto p = e.getMouseDownPosition();
    // thumbUnderMouse, which the wheel and the linear thumb highlight read, is refreshed here and
    // on exit from the event's mouse-down position.
    thumbUnderMouse = findThumb(p.x, p.y);
    markAllForRedraw();
    repaintAll();
}

void TWSlider::mouseExit(const juce::MouseEvent& e)
{
    const auto p = e.getMouseDownPosition();
    thumbUnderMouse = findThumb(p.x, p.y);
    markAllForRedraw();
    repaintAll();
}

void TWSlider::mouseDown(const juce::MouseEvent& e)
{
    mouseHidden = false;
    redrawValueLayer = true;
    redrawBackground = true;

    // A press that arrives before the previous gesture's release closes that gesture first.
    if (gestureOpen)
    {
        gestureOpen = false;
        sendDragEnd();
    }

    // No gesture opens on a disabled slider or an empty range.
    if (!isEnabled() || rangeIsEmpty())
        return;

    // From here on the order matters: find the thumb, record the starting values, open the
    // gesture, announce it, then run mouseDrag. That last step makes a click on the track or dial
    // jump at once.
    thumbBeingDragged = findThumb(e);
    if (thumbBeingDragged == noThumb || thumbBeingDragged == trackHit)
    {
        thumbBeingDragged = noThumb;
        return;
    }

    // The gap is kept so that a shift-drag can move the partner thumb by the same amount.
    lowHighDifference = highValue - lowValue;
    lastMouseX = e.x;
    lastMouseY = e.y;
    valueWhenLastDragged = valueOnMouseDown = getThumbValue(thumbBeingDragged);
    openGesture();
    sendDragStart();
    mouseDrag(e);
}

void TWSlider::openGesture()
{
    gestureOpen = true;
    pressEvidence = true;
    // pressNote is an optional callback, run each time a gesture opens.
    if (pressNote != nullptr)
        pressNote();
}

bool TWSlider::dragContinuesGesture()
{
    // A drag that comes after its button was let go out of the window's sight is no drag: the press ends.
    if (releaseMissed())
    {
        endGestureWithoutRelease();
        return false;
    }
    pressEvidence = true;
    return true;
}

void TWSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (gestureOpen && !dragContinuesGesture())
        return;

    const bool moved = e.mouseWasDraggedSinceMouseDown();
    // The value before this event; only a change from it sets a value below.
    const double target = valueWhenLastDragged;
    bool apply = true;

    if (e.mods.isCommandDown() && doubleClickEnabled)
    {
        // Inside the press's own gesture the reset is one more change of it; otherwise a gesture of its own.
        if (gestureOpen)
            resetWithinGesture();
        else
            returnToDoubleClickValue();
        apply = false;
    }
    else if (!gestureOpen)
        // No press of this slider is in progress: nothing here changes its value.
        apply = false;
    else if (isRotary() && !moved)
    {
        const auto centre = getDialCentre(sliderRect);
        const int dx = (int)((float)e.x - centre.x);
        const int dy = (int)((float)e.y - centre.y);
        // Clicks within 3 pixels of the centre change nothing. Example: with angles 1.25π to 2.5π,
        // a click left of the centre gives atan2 -π/2, raised to 1.5π, which is proportion (1.5 -
        // 1.25) / 1.25, or 0.2. A click right of the centre reaches 2.5π, is not below the end,
        // and is ignored.
        if (dx * dx + dy * dy > 9)
        {
            double angle = std::atan2((double)dx, (double)-dy);
            while (angle < 0.0 || angle < (double)dialStart)
                angle += twoPi;
            if (angle < (double)dialEnd)
            {
                valueWhenLastDragged =
                    proportionToValue(clamp01((angle - dialStart) / (dialEnd - dialStart)));
                lastAngle = angle;
            }
        }
    }
    else if (clickedOnTrack && !moved)
    {
        const double c = (isHorizontal() || style == rotaryHorizontalDrag) ? e.x : e.y;
        double p = (c - regionStart) / (double)std::max(1, regionSize);
        if (isVertical())
            p = 1.0 - p;
        valueWhenLastDragged = proportionToValue(clamp01(p));
    }
    else if (thumbBeingDragged != noThumb)
    {
        // Each event moves the value relative to the last one. Upward counts as increase; the
        // pixel move is capped at the region span.
        const int delta = isHorizontal() ? e.x - lastMouseX : lastMouseY - e.y;
        const int span = std::max(16, regionSize);
        const int s = std::min(span, std::abs(delta));
        if (s != 0 && !rangeIsEmpty())
        {
            // At least half an interval per event, which the snap turns into one interval.
            double fine;
            if (logMappingUsable())
            {
                const double v = valueWhenLastDragged;
                fine =
                    std::fabs((valueToProportion(v + 0.001) - valueToProportion(v)) / 0.001) * 0.5 * interval;
            }
            else
                fine = 0.5 * interval / std::fabs(maximum - minimum);
            // Example: a linear range 0 to 1 with interval 0.01, sensitivity 1, span 100 and a
            // move of 10 pixels gives fine 0.005 and a step of 0.2 × 6 / 100 + 0.005, which is
            // 0.017. Moves of up to 4 pixels add only the fine part. valueWhenLastDragged keeps
            // the value before snapping, so small steps add up over several events.
            double step = dragSensitivity * 0.2 * std::max(s - 4, 0) / span + fine;
            if (delta < 0)
                step = -step;
            valueWhenLastDragged = proportionToValue(clamp01(valueToProportion(valueWhenLastDragged) + step));
            // The pointer is hidden and its movement unbounded while dragging; mouseHidden tells
            // restoreMouseIfHidden to bring it back.
            e.source.enableUnboundedMouseMovement(true, false);
            mouseHidden = true;
        }
    }
    else
        apply = false;

    // An event that leaves the drag's value where it was changes nothing: a value the host set, which
    // the dial holds as it is, stays until the drag moves it.
    if (apply && valueWhenLastDragged != target)
    {
        // With changeOnlyOnRelease, drag steps set the value silently and mouseUp sends one
        // notification.
        const bool notify = !changeOnlyOnRelease;
        switch (thumbBeingDragged)
        {
        case valueThumb:
            // The single thumb notifies listeners at once; the low and high thumbs below notify
            // through the async queue.
            setValue(snapValue(valueWhenLastDragged, true), valueThumb, notify, true);
            break;
        case lowThumb:
            setValue(snapValue(valueWhenLastDragged, true), lowThumb, notify, false);
            // With shift held, the partner thumb follows at the stored gap, set without notifying
            // and so without the ordering clamps; without shift, the gap is measured again.
            if (e.mods.isShiftDown())
                setValue(lowValue + lowHighDifference, highThumb, false);
            else
                lowHighDifference = highValue - lowValue;
            break;
        case highThumb:
            setValue(snapValue(valueWhenLastDragged, true), highThumb, notify, false);
            if (e.mods.isShiftDown())
                setValue(highValue - lowHighDifference, lowThumb, false);
            else
                lowHighDifference = highValue - lowValue;
            break;
        default:
            break;
        }
    }

    // These are stored on every event, so each delta is measured from the previous event, not from
    // the press.
    lastMouseX = e.x;
    lastMouseY = e.y;
}

void TWSlider::mouseUp(const juce::MouseEvent&)
{
    // The pointer comes back before any early return, so a press that opened no gesture cannot
    // leave it hidden.
    restoreMouseIfHidden();
    // Every gesture opened at mouse down closes here, whatever became of the range or the enabled
    // state in between.
    if (!gestureOpen)
        return;
    gestureOpen = false;
    pressEvidence = false;
    // This check runs before sendDragEnd, which clears thumbBeingDragged.
    if (changeOnlyOnRelease && getThumbValue(thumbBeingDragged) != valueOnMouseDown)
    {
        triggerAsyncUpdate();
        valueChanged();
    }
    sendDragEnd();
    // The dial or thumb loses its dragging look now, not at some later repaint.
    repaintAll();
}

void TWSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (doubleClickEnabled && isEnabled())
        returnToDoubleClickValue();
}

// The reset target must lie inside the range, both ends included.
bool TWSlider::canResetToDoubleClickValue() const
{
    const double lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
    return !rangeIsEmpty() && doubleClickValue >= lo && doubleClickValue <= hi;
}

// Used while a press is open: the reset becomes part of that gesture, so no extra start or end
// message is sent.
void TWSlider::resetWithinGesture()
{
    if (!canResetToDoubleClickValue())
        return;
    // A drag that goes on once the key is let go starts from the value the reset gave.
    if (thumbBeingDragged == valueThumb)
        valueWhenLastDragged = doubleClickValue;
    // The value setter is used even when another thumb is being dragged.
    setValue(doubleClickValue, valueThumb, !changeOnlyOnRelease, true);
}

void TWSlider::returnToDoubleClickValue()
{
    // A gesture that would change nothing is not sent at all.
    if (!canResetToDoubleClickValue() || !wouldChange(doubleClickValue, valueThumb))
        return;
    // Outside a press, the reset sends its own start, set and end messages.
    sendDragStart();
    setValue(doubleClickValue, valueThumb, true, true);
    sendDragEnd();
}

void TWSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Events with no movement return before anything else.
    if (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f)
        return;
    if (!wheelEnabled || !isEnabled())
    {
        // A disabled slider, or one with the wheel turned off, passes the event on so that an
        // enclosing component can scroll.
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    if (rangeIsEmpty() || e.mods.isAnyMouseButtonDown())
        return;

    const int thumb =
        (thumbUnderMouse == lowThumb || thumbUnderMouse == highThumb) ? thumbUnderMouse : valueThumb;
    double v = getThumbValue(thumb);

    if (!detents.empty() && snapToDetents)
    {
        // Horizontal wheel movement is inverted. snapValue is called only to refresh
        // nearestDetent, and the wheel then steps one index up or down, held within the list.
        const double d = wheel.deltaX != 0.0f ? -wheel.deltaX : wheel.deltaY;
        snapValue(v, false);
        int index = nearestDetent + (d > 0.0 ? 1 : -1);
        index = juce::jlimit(0, (int)detents.size() - 1, index);
        v = detents[(size_t)index].value;
    }
    else
    {
        const double step = wheel.deltaX != 0.0f ? -0.15 * wheel.deltaX : 0.15 * wheel.deltaY;
        const double n = proportionToValue(clamp01(valueToProportion(v) + step));
        if (n != v)
        {
            // Each wheel event moves at least one interval: range 0 to 1 with interval 0.1 and
            // deltaY 0.1 gives a proportion step of 0.015, which is raised to a move of 0.1.
            const double move = std::max(interval, std::fabs(n - v));
            v += n > v ? move : -move;
        }
    }

    v = snapValue(v, false);
    if (!wouldChange(v, thumb))
        return;
    // Each wheel change is a full start, set and end gesture of its own.
    sendDragStart();
    setValue(v, thumb, true, true);
    sendDragEnd();
}

// Leaves unbounded movement and puts the pointer where the drag left the value, so the hidden
// pointer seems to have moved with the thumb.
void TWSlider::restoreMouseIfHidden()
{
    if (!mouseHidden)
        return;
    mouseHidden = false;

    auto& desktop = juce::Desktop::getInstance();
    for (auto& source : desktop.getMouseSources())
        source.enableUnboundedMouseMovement(false);
    desktop.getMainMouseSource().setScreenPosition(getMouseRestorePosition());
}

juce::Point<float> TWSlider::getMouseRestorePosition() const
{
    if (style == rotaryHorizontalDrag || style == rotaryVerticalDrag)
    {
        // Example: dragExtent 200 with the proportion going from 0.2 at the press to 0.5 now moves
        // the pointer 60 pixels from the press point, rightward for horizontal drag and upward for
        // vertical.
        const double moved = dragExtent * (valueToProportion(value) - valueToProportion(valueOnMouseDown));
        const float offset = (float)juce::roundToInt(moved);
        const auto start = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition();
        return style == rotaryHorizontalDrag ? start + juce::Point<float>(offset, 0.0f)
                                             : start + juce::Point<float>(0.0f, -offset);
    }
    const double v = getThumbValue(thumbBeingDragged);
    juce::Point<float> local;
    if (isHorizontal())
        local = {getPositionOfValue(v), (float)getHeight() / 2.0f};
    else if (isVertical())
        local = {(float)getWidth() / 2.0f, getPositionOfValue(v)};
    else
        // The dial's own centre, which its click test measures from: a click there changes nothing.
        local = getDialCentre(sliderRect);
    return localPointToGlobal(local);
}

void TWSlider::endGestureWithoutRelease()
{
    if (!gestureOpen)
        return;
    closeUnreleasedGesture();
    // The dial or thumb loses its dragging look now.
    repaintAll();
}

// This path is used by the destructor, by a slider removed from its window, and by a drag whose
// release was missed. Pending notifications are delivered synchronously because the destructor
// cancels queued updates right after this call.
void TWSlider::closeUnreleasedGesture()
{
    if (!gestureOpen)
        return;
    gestureOpen = false;
    pressEvidence = false;
    // The pointer is shown again where the user has it: the window it would go back to may be gone or
    // hidden.
    if (std::exchange(mouseHidden, false))
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
            source.enableUnboundedMouseMovement(false, true);
    // The release reached another window, or none: JUCE is not to wait for it with the button held, or
    // every later move over an editor would count as part of this drag.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    if (changeOnlyOnRelease && getThumbValue(thumbBeingDragged) != valueOnMouseDown)
        handleAsyncUpdate();
    sendDragEnd();
}

// Without a peer, the slider can no longer receive the release, so an open gesture ends here.
void TWSlider::parentHierarchyChanged()
{
    if (getPeer() == nullptr)
        closeUnreleasedGesture();
}

void TWSlider::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // The constructor sets velocityMode to true, so pressing any modifier during a hidden-pointer
    // linear drag brings the pointer back.
    if (isEnabled() && !isRotary() && velocityMode == modifiers.isAnyModifierKeyDown())
        restoreMouseIfHidden();
}

// ---------------------------------------------------------------------------------------------------
// Drawing

void TWSlider::paint(juce::Graphics& g)
{
    auto* lf = TWLookAndFeel::getInstance();
    // The global number switch is not announced to the slider, so it is compared against a cached
    // copy on every paint.
    if (lf->getDrawNumbers() != numbersFlagCopy)
    {
        numbersFlagCopy = lf->getDrawNumbers();
        redrawValueLayer = true;
        redrawBackground = true;
    }

    // A full draw covers the whole component: linear thumbs reach into the margins.
    juce::Rectangle<int> area = getLocalBounds();
    // Only a change confined to the scope trace, with no layer to draw again, limits drawing to
    // the scope's dirty rectangle.
    if (signalImageChanged && !redrawValueLayer && !redrawBackground && !isEmptyMarker(dirtyRect))
        area = {(int)dirtyRect.getX(), (int)dirtyRect.getY(), (int)dirtyRect.getWidth(),
                (int)dirtyRect.getHeight()};
    draw(g, area);
    dirtyRect = emptyDirty;
}

void TWSlider::draw(juce::Graphics& g, juce::Rectangle<int> area)
{
    if (!valueLayerImage.isValid())
        return;
    // Only the rotary style draws as a dial; every other style goes through drawLinear.
    if (style == rotary)
        drawDial(g, area, valueToProportion(value));
    else
        drawLinear(g, area, getPositionOfValue(value), getPositionOfValue(lowValue),
                   getPositionOfValue(highValue));
}

void TWSlider::drawDial(juce::Graphics& g, juce::Rectangle<int> area, double proportion)
{
    if (redrawValueLayer)
    {
        valueLayerImage.clear(valueLayerImage.getBounds());
        juce::Graphics lg(valueLayerImage);
        drawDialValueLayer(lg, proportion);
    }
    if (redrawStaticLayer)
    {
        staticLayerImage.clear(staticLayerImage.getBounds());
        juce::Graphics sg(staticLayerImage);
        drawDialStaticLayer(sg);
    }

    // The layers stack as value layer, then the scope trace as an alpha mask in the accent colour
    // (alpha 0 hides it when disabled), then the static layer on top. Flags are cleared only after
    // drawing.
    g.saveState();
    g.reduceClipRegion(area);
    g.drawImageAt(valueLayerImage, 0, 0);
    if (TWLookAndFeel::getInstance()->getAnimate() && scopeOutput != nullptr && signalImage.isValid())
    {
        g.setColour(accentColour.withAlpha(isEnabled() ? 1.0f : 0.0f));
        g.drawImageAt(signalImage, 0, 0, true);
    }
    g.drawImageAt(staticLayerImage, 0, 0);
    g.restoreState();

    redrawStaticLayer = false;
    signalImageChanged = false;
    redrawValueLayer = false;
}

// Draws the changing parts of the dial: the unfilled track wedges, the filled wedge, the indicator
// line, the number and the highlight ring. A bipolar dial fills from zero to the value: range -1
// to 1 with value 0.5 gives p 0.75 and p0 0.5, so the filled wedge runs from 0.5 to 0.75 of the
// sweep.
void TWSlider::drawDialValueLayer(juce::Graphics& g, double p)
{
    auto* lf = TWLookAndFeel::getInstance();
    const bool en = isEnabled();
    // JUCE's record of the component under the mouse, which the enter and exit events keep: asking the
    // window system where the pointer is would hold up every paint for a round trip.
    const bool hl = en && (isMouseOverOrDragging() || thumbBeingDragged != noThumb);
    const float h = (float)sliderRect.getHeight();
    const float t = h > 32.0f ? 2.0f : 1.0f;
    const float r = dialDiameter / 2.0f;
    const auto centre = getDialCentre(sliderRect);
    const float cx = centre.x, cy = centre.y;
    const juce::Rectangle<float> box(cx - r, cy - r, 2.0f * r, 2.0f * r);
    const bool large = r >= 12.0f;

    const juce::Colour track =
        (hl ? highlightedTrackColour : trackColour).withMultipliedAlpha(en ? 1.0f : 0.5f);
    const juce::Colour filled = (hl ? lightColour : darkColour).withMultipliedAlpha(en ? 1.0f : 0.5f);
    const juce::Colour indicator = accentColour.withAlpha(en ? 0.75f : 0.35f);

    if (!std::isfinite(p))
        p = 0.0;
    p = clamp01(p);
    // Angles for zero and the value come from valueToProportion, clamped to 0 to 1; non-finite
    // results count as 0.
    double p0 = valueToProportion(0.0);
    p0 = std::isfinite(p0) ? clamp01(p0) : 0.0;
    const double spanLo = bipolar ? std::min(p, p0) : 0.0;
    const double spanHi = bipolar ? std::max(p, p0) : p;
    const float sweep = dialEnd - dialStart;
    auto angleOf = [&](double q) { return dialStart + sweep * (float)q; };

    if (r > 0.0f)
    {
        juce::Path trackPath;
        if (spanLo > 0.0)
            trackPath.addPieSegment(box, dialStart, angleOf(spanLo), 0.0f);
        if (spanHi < 1.0)
            trackPath.addPieSegment(box, angleOf(spanHi), dialEnd, 0.0f);
        g.setColour(track);
        g.fillPath(trackPath);

        if (spanHi > spanLo)
        {
            juce::Path filledPath;
            filledPath.addPieSegment(box, angleOf(spanLo), angleOf(spanHi), 0.0f);
            g.setColour(filled);
            g.fillPath(filledPath);
        }

        const float thickness = large ? 1.5f : 0.5f;
        juce::Path line;
        // The indicator runs from the centre to half a pixel inside the rim, rotated to the
        // value's angle and then moved to the centre.
        line.startNewSubPath(0.0f, 0.0f);
        line.lineTo(0.0f, 0.5f - r);
        g.setColour(indicator);
        g.strokePath(
            line, juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
            juce::AffineTransform::rotation(angleOf(p)).translated(cx, cy));
        if (zeroIndicator)
            g.strokePath(line,
                         juce::PathStrokeType(thickness * 0.5f, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt),
                         juce::AffineTransform::rotation(angleOf(p0)).translated(cx, cy));
    }

    if (lf->getDrawNumbers() && drawNumber)
    {
        const int ns = juce::jlimit(0, TWLookAndFeel::numSizes - 1, numberSize);
        const float H = (float)TWLookAndFeel::numberHeights[ns];
        const float K = (float)TWLookAndFeel::numberOffsets[ns];
        const float nw = (float)TWLookAndFeel::getNumberWidth(digits, precision, signFlag, ns);
        float nx = 0.0f, ny = 0.0f;
        // Each dial type puts the number at its own corner of the centre; any other type leaves it
        // at (0, 0).
        switch (dialType)
        {
        case 0:
            nx = cx - nw, ny = cy + 1.0f + t + K;
            break;
        case 1:
            nx = cx, ny = cy + 1.0f + t + K;
            break;
        case 2:
            nx = cx - nw, ny = cy - H - t - 1.0f;
            break;
        case 3:
            nx = cx, ny = cy - H - t - 1.0f;
            break;
        default:
            break;
        }
        g.setOpacity(en ? 1.0f : 0.4f);
        const auto text = TWLookAndFeel::formatNumber((float)value, digits, precision, signFlag, numberMode);
        lf->drawNumber(g, text, (int)nx, (int)ny, numberSize, 0, findColour(TWLookAndFeel::tintColourId));
        g.setOpacity(1.0f);
    }

    if (patchHighlight)
    {
        juce::Path ring;
        ring.addArc(cx - r - 1.0f, cy - r - 1.0f, 2.0f * r + 2.0f, 2.0f * r + 2.0f, 0.0f,
                    juce::MathConstants<float>::twoPi, true);
        g.setColour(highlightRingColour);
        g.strokePath(ring, juce::PathStrokeType(2.0f));
    }
}

// Draws the parts of the dial that change with layout and look: the glow arcs, the outline, the
// ticks, the name and the detent labels.
void TWSlider::drawDialStaticLayer(juce::Graphics& g)
{
    auto* lf = TWLookAndFeel::getInstance();
    const bool en = isEnabled();
    const float a = en ? 1.0f : 0.5f;
    const float w = (float)sliderRect.getWidth();
    const float h = (float)sliderRect.getHeight();
    const float t = h > 32.0f ? 2.0f : 1.0f;
    const float tickLength = std::min(4.0f, std::floor(w * 0.125f));
    const float r = dialDiameter / 2.0f;
    const auto centre = getDialCentre(sliderRect);
    const float cx = centre.x, cy = centre.y;
    const float sweep = dialEnd - dialStart;
    const juce::Colour outline = findColour(TWLookAndFeel::outlineColourId).withMultipliedAlpha(a);
    const juce::Colour glow = findColour(TWLookAndFeel::darkShadeColourId).withMultipliedAlpha(a);
    const juce::Colour labels = findColour(TWLookAndFeel::textColourId).withMultipliedAlpha(a);
    const juce::PathStrokeType thin(1.0f);

    auto arc = [&](float radius)
    {
        juce::Path p;
        p.addCentredArc(cx, cy, radius, radius, 0.0f, dialStart, dialEnd, true);
        return p;
    };

    if (r > 0.0f)
    {
        // Four rings of the glow colour, each a pixel further out and fainter.
        const float glowAlphas[4] = {0.4f, 0.16875f, 0.05f, 0.00625f};
        for (int i = 0; i < 4; ++i)
        {
            g.setColour(glow.withMultipliedAlpha(glowAlphas[i]));
            g.strokePath(arc(r + 0.5f + (float)i), thin);
        }
        const auto outlinePath = arc(r);
        g.setColour(outline.withMultipliedAlpha(0.15f));
        g.strokePath(outlinePath, juce::PathStrokeType(2.0f));
        g.setColour(outline);
        g.strokePath(outlinePath, juce::PathStrokeType(0.75f));
    }

    auto radialLine = [&](float from, float to, float angle, const juce::Colour& colour)
    {
        juce::Path p;
        p.startNewSubPath(0.0f, from);
        p.lineTo(0.0f, to);
        g.setColour(colour);
        g.strokePath(p, juce::PathStrokeType(1.1f),
                     juce::AffineTransform::rotation(angle).translated(cx, cy));
    };

    if (r >= 12.0f)
    {
        // One tick sits at the start angle.
        for (int i = 0; i < numTicks; ++i)
        {
            // Ticks are spread evenly with both ends included: 5 ticks over a 1.25π sweep fall
            // every 0.3125π.
            const float angle =
                numTicks > 1 ? dialStart + (float)i * sweep / (float)(numTicks - 1) : dialStart;
            radialLine(0.55f - r, -r - tickLength, angle + tickAngleOffset, labels);
        }
    }

    if (quarterTicks)
        for (int k = 0; k < 4; ++k)
            radialLine(0.55f - r, -6.0f - r,
                       dialStart + sweep * (float)k / 4.0f + juce::MathConstants<float>::pi / 4.0f, outline);

    if (drawName)
    {
        g.setColour(labels);
        g.setFont(lf->getFont(1));
        g.drawFittedText(getName(), (int)nameX, (int)nameY - 2, (int)w, 16, juce::Justification::centred, 2,
                         0.7f);
    }

    const float twoPiF = juce::MathConstants<float>::twoPi;
    for (const auto& detent : detents)
    {
        const float angle = dialStart + sweep * (float)clamp01(valueToProportion(detent.value));
        const auto& font = lf->getFont(3);
        const float tw = (float)font.getStringWidth(detent.label) + 2.0f * t;
        const float th = font.getHeight();
        const auto rot = juce::AffineTransform::rotation(angle).translated(cx, cy);
        auto A = juce::Point<float>(0.0f, -r).transformedBy(rot);
        auto B = juce::Point<float>(0.0f, -r - tickLength).transformedBy(rot);
        A.y = std::floor(A.y) + 0.5f;
        B.y = std::floor(B.y) + 0.5f;
        // Before one full turn, the label line runs left from the tick's outer end; at or beyond
        // it, the line runs right.
        const juce::Point<float> C(angle < twoPiF ? B.x - tw : B.x + tw, B.y);
        juce::Path p;
        p.startNewSubPath(A);
        p.lineTo(B);
        if (detent.label.isNotEmpty())
            p.lineTo(C);
        g.setColour(labels);
        g.strokePath(p, thin);
        if (detent.label.isNotEmpty())
        {
            g.setFont(font);
            g.drawFittedText(detent.label, (int)((B.x + C.x) / 2.0f - tw / 2.0f), (int)(B.y - th), (int)tw,
                             (int)th, juce::Justification::centredBottom, 1, 0.7f);
        }
    }
}

// The value layer holds the name, the unfilled track, the outline with its glow and the filled
// span. The background layer holds the thumbs and their numbers, drawn only with a wide margin.
// Paint stacks the value layer, then the scope trace at the track's corner, then the thumbs.
void TWSlider::drawLinear(juce::Graphics& g, juce::Rectangle<int> area, float valuePos, float lowPos,
                          float highPos)
{
    auto* lf = TWLookAndFeel::getInstance();
    const bool en = isEnabled();
    const float a = en ? 1.0f : 0.5f;
    const juce::Colour base = baseColour.withMultipliedAlpha(a);
    const juce::Colour light = lightColour.withMultipliedAlpha(a);
    const juce::Colour dark = darkColour.withMultipliedAlpha(a);
    const juce::Colour strong = strongColour.withMultipliedAlpha(a);
    const juce::Colour outline = findColour(TWLookAndFeel::outlineColourId).withMultipliedAlpha(a);
    const juce::Colour glow = findColour(TWLookAndFeel::darkShadeColourId).withMultipliedAlpha(a);
    const bool vertical = isVertical();
    const bool shown = numbersShown();

    // The dragged thumb wins over the hovered one. A single value thumb counts as hot for
    // whichever of the lower or upper thumb exists.
    const int hot = thumbBeingDragged != noThumb ? thumbBeingDragged : thumbUnderMouse;
    const bool lowerHot = en && (hot == valueThumb || hot == lowThumb);
    const bool upperHot = en && (hot == highThumb || hot == valueThumb);
    const bool trackHot = en && clickedOnTrack;

    auto rect = [&](int type) { return getLayoutRect(sliderRect, type, valuePos, lowPos, highPos); };
    const auto track = rect(trackRect);

    if (redrawValueLayer)
    {
        valueLayerImage.clear(valueLayerImage.getBounds());
        juce::Graphics lg(valueLayerImage);
        if (drawName)
        {
            lg.setColour(findColour(TWLookAndFeel::textColourId).withMultipliedAlpha(a));
            lg.setFont(lf->getFont(1));
            lg.drawFittedText(getName(), sliderRect.getX(), 0, sliderRect.getWidth(), 16,
                              juce::Justification::centred, 1, 0.7f);
        }
        lg.setColour((trackHot ? highlightedTrackColour : trackColour).withMultipliedAlpha(a));
        lg.fillRect(rect(unfilledRect));
        lg.fillRect(rect(secondUnfilledRect));

        const auto outlineRect = track.toFloat().translated(0.5f, 0.5f);
        juce::Path outlinePath;
        outlinePath.addRectangle(outlineRect);
        lg.setColour(outline);
        lg.strokePath(outlinePath, juce::PathStrokeType(0.75f));
        const float glowAlphas[3] = {0.16875f, 0.05f, 0.00625f};
        for (int i = 0; i < 3; ++i)
        {
            lg.setColour(glow.withMultipliedAlpha(glowAlphas[i]));
            lg.drawRoundedRectangle(outlineRect.expanded((float)(i + 1)), (float)(i + 2), 1.0f);
        }

        auto fill = rect(filledRect).toFloat();
        // The fill grows by a pixel across and along the track, and is drawn only if something is
        // left.
        if (vertical)
            fill = {fill.getX() - 0.5f, fill.getY(), fill.getWidth() + 1.0f, fill.getHeight() + 1.0f};
        else
            fill = {fill.getX(), fill.getY() - 0.5f, fill.getWidth() + 1.0f, fill.getHeight() + 1.0f};
        if (fill.getWidth() > 0.0f && fill.getHeight() > 0.0f)
        {
            lg.setColour(trackHot ? light : dark);
            lg.fillRect(fill);
        }
    }

    if (redrawBackground)
    {
        backgroundImage.clear(backgroundImage.getBounds());
        if (wideMargin)
        {
            juce::Graphics bg(backgroundImage);
            const bool twoOrThree = isTwoOrThreeValue();
            const bool lowerExists = twoOrThree || valueThumbFlipped;
            const bool upperExists = twoOrThree || !valueThumbFlipped;
            auto drawThumb = [&](int thumbType, int tipType, int numberType, int flags, bool isHot, double v)
            {
                const auto r = rect(thumbType);
                const auto tip = rect(tipType);
                TWLookAndFeel::drawShadedShape(bg, (float)r.getX(), (float)r.getY(), (float)r.getWidth(),
                                               (float)r.getHeight(), shown ? 2.0f : 3.0f,
                                               isHot ? strong : base, outline, 0.6f, flags, (float)tip.getX(),
                                               (float)tip.getY());
                if (shown)
                {
                    const auto nr = rect(numberType);
                    bg.setOpacity(en ? (isHot ? 0.8f : 1.0f) : 0.4f);
                    const auto text =
                        TWLookAndFeel::formatNumber((float)v, digits, precision, signFlag, numberMode);
                    lf->drawNumber(bg, text, nr.getX(), nr.getY(), numberSize, 0, base);
                    bg.setOpacity(1.0f);
                }
            };
            if (lowerExists)
                drawThumb(lowerThumbRect, lowerTipPoint, lowerNumberRect, vertical ? 0x38 : 0xe0, lowerHot,
                          twoOrThree ? lowValue : value);
            if (upperExists)
                drawThumb(upperThumbRect, upperTipPoint, upperNumberRect, vertical ? 0x83 : 0x0e, upperHot,
                          twoOrThree ? highValue : value);
        }
    }

    g.saveState();
    g.reduceClipRegion(area);
    g.drawImageAt(valueLayerImage, 0, 0);
    if (lf->getAnimate() && scopeOutput != nullptr && signalImage.isValid())
    {
        g.setColour(accentColour.withAlpha(en ? 1.0f : 0.0f));
        // The trace goes one pixel above the track's top-left corner; viewSignal moves the dirty
        // rectangle by the same offset.
        g.drawImageAt(signalImage, track.getX(), track.getY() - 1, true);
    }
    g.drawImageAt(backgroundImage, 0, 0);
    g.restoreState();

    redrawBackground = false;
    signalImageChanged = false;
    redrawValueLayer = false;
}

// ---------------------------------------------------------------------------------------------------
// Signal display

namespace
{
const char* const scopeProcName = "slider_scope_proc";
constexpr int scopeVectorSize = 128;
} // namespace

// The image and the raw pointers refer to memory the container owns, so they are dropped before
// the container is reset. If addProc fails, scopeProc stays null, which stops both setScopeParams
// and viewSignal.
void TWSlider::buildContainer(int vectorSize)
{
    // Images over the old scope output go before the container that owns it.
    signalImage = juce::Image();
    scopeOutput = nullptr;
    scopeProc = nullptr;
    container.reset();

    container = std::make_unique<TWProcContainer>();
    container->setSampleRate(-1);
    container->setVectorSize(vectorSize);
    container->makeRoot();
    const TWPath path(scopeProcName);
    if (container->addProc(TWSymbol("scope"), TWSymbol(scopeProcName)) != 0)
        return;
    container->publishInput(path, TWSymbol("in"), TWSymbol("in"));
    container->publishOutput(path, TWSymbol("out"), TWSymbol("out"));
    scopeProc = container->getProc(path).get();
}

void TWSlider::setScopeParams()
{
    // The container is built lazily, when there is none or it holds no proc.
    if (container == nullptr || container->getNumProcs() == 0)
        buildContainer(scopeVectorSize);
    if (scopeProc == nullptr)
        return;

    auto set = [this](const char* name, float v) { scopeProc->setParam(TWSymbol(name), v); };
    const int w = getWidth(), h = getHeight();
    // Only horizontal linear and rotary styles set parameters here. The linear trace image is 4
    // pixels larger than the track in each direction.
    if (style == linearHorizontal)
    {
        const auto track = getLayoutRect(trackRect);
        set("scopemode", 1.0f);
        set("thickness", 1.0f);
        set("logmode", logScale ? 1.0f : 0.0f);
        set("flip", 1.0f);
        set("range_min", (float)minimum);
        set("range_max", (float)maximum);
        set("range_interval", (float)interval);
        set("width", (float)(track.getWidth() + 4));
        set("height", (float)(track.getHeight() + 4));
        set("voices", 4.0f);
    }
    else if (style == rotary)
    {
        set("scopemode", 2.0f);
        set("thickness", 1.0f);
        set("logmode", logScale ? 1.0f : 0.0f);
        set("flip", 0.0f);
        set("range_min", (float)minimum);
        set("range_max", (float)maximum);
        set("range_interval", (float)interval);
        set("width", (float)w);
        set("height", (float)h);
        set("cx", std::floor((float)w / 2.0f) + 0.5f);
        set("cy", getDialCentre({0, 0, w, h}).y);
        set("radius", dialDiameter / 2.0f);
        set("rstart", dialStart);
        set("rend", dialEnd);
        set("voices", 4.0f);
    }

    // Sizes take effect when the scope is prepared: the next block connects afresh.
    lastViewedSignal = nullptr;
}

void TWSlider::connectSignal(const TWSignal& signal)
{
    // A new signal (or a resized one) gets a container of its own, sized so that one block holds all
    // of the signal's storage.
    buildContainer(std::max(scopeVectorSize, (int)signal.size));
    lastViewedSignal = &signal;
    lastViewedSize = signal.size;
    if (scopeProc == nullptr)
        return;
    setScopeParams();
    // Set again because setScopeParams clears it; without this, every block would reconnect. After
    // a failed compile, input or prepare step, scopeOutput stays null and viewSignal stops early
    // until another signal or size arrives.
    lastViewedSignal = &signal;
    if (container->compile() != 0 ||
        container->setInput(container->getInputIndex(TWSymbol("in")), &signal) != 0 ||
        container->prepareToProcess() != 0)
        return;
    scopeOutput = scopeProc->getOutput(1);
    if (scopeOutput != nullptr)
        signalImage = TWSignalSharedImage::makeImage(*scopeOutput);
}

void TWSlider::viewSignal(const TWSignal& signal, int voices)
{
    if (scopeProc == nullptr)
        return;
    if (&signal != lastViewedSignal || signal.size != lastViewedSize)
        connectSignal(signal);
    if (scopeOutput == nullptr || !signalImage.isValid())
        return;

    auto* scope = dynamic_cast<TWProcScope*>(scopeProc);
    if (scope == nullptr)
        return;
    scope->setVoiceCount(voices);
    scope->process((int)signal.size);
    signalImageChanged = scope->imageChanged();
    if (!signalImageChanged)
        return;

    int x = 0, y = 0, w = 0, h = 0;
    scope->getDirtyRect(x, y, w, h);
    if (style == linearHorizontal)
    {
        const auto track = getLayoutRect(trackRect);
        // A linear trace is drawn at the track's corner, one pixel up, so the proc's rectangle
        // moves with it; its height loses that one pixel.
        x += track.getX();
        y += track.getY() - 1;
        h -= 1;
    }
    if (w > 0 && h > 0)
    {
        const juce::Rectangle<float> changed((float)x, (float)y, (float)w, (float)h);
        // Changed areas from several blocks join until the next paint resets the marker.
        dirtyRect = isEmptyMarker(dirtyRect) ? changed : dirtyRect.getUnion(changed);
        repaint(x, y, w, h);
    }
}
