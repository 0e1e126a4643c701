/*
 * Keeps one on/off flag per button and turns mouse presses, drags and wheel turns into changes of
 * those flags. Hit testing in getIndexAt and drawing in getButtonBounds share one pitch, (width -
 * 16) / N. mouseDown opens a gesture and records the pressed button's state. mouseDrag then sets
 * every button it crosses to the opposite of that state, and mouseUp toggles the pressed button
 * only when no drag happened. Writes made with notify go through sendChange, and handleAsyncUpdate
 * tells the multi-button listeners.
 */
#include "widgets/TWMultiButton.h"

#include "foundation/TWDiagnosticLog.h"
#include "widgets/TWLookAndFeel.h"

#include <cmath>
#include <cstdio>

// The widget starts with a single button, off.
TWMultiButton::TWMultiButton(const juce::String& name) : TWSlider(name), states(1, false)
{
    // Derives the on and off colours from grey, so paint has both before any caller sets a colour.
    TWMultiButton::setFillColour(juce::Colours::grey);
}

// Drops any pending asynchronous notification so handleAsyncUpdate does not run on a destroyed
// widget.
TWMultiButton::~TWMultiButton() { cancelPendingUpdate(); }

void TWMultiButton::setNumButtons(int n)
{
    if (n <= 0)
        return;
    // Shrinking discards the flags past n; a stale hovered or pressed index past the end is caught
    // by isButton and the paint loop bound.
    states.resize((size_t)n, false);
    resized();
    repaint();
}

double TWMultiButton::getButtonValue(int i) const { return isButton(i) && states[(size_t)i] ? 1.0 : 0.0; }

void TWMultiButton::setButtonValue(double newValue, int i, bool notify, bool synchronous)
{
    // Any constrained value other than 0 turns the button on, so 0.5 counts as on.
    const double v = constrainValue(newValue);
    if (std::isnan(v))
    {
        std::printf("value NaN!\n");
        std::fflush(stdout);
        return;
    }
    // An unknown index or an unchanged state returns without repainting or notifying.
    if (!isButton(i) || getButtonValue(i) == v)
        return;
    states[(size_t)i] = v != 0.0;
    repaint();
    if (notify)
        sendChange(synchronous);
}

void TWMultiButton::setFillColour(const juce::Colour& c)
{
    // k grows as green falls. For grey (green about 0.5) k is about 1, so saturation drops by up
    // to 0.1 and brightness clamps to 1. Full green gives k = 0 and keeps the colour.
    const float k = 2.0f * (1.0f - c.getFloatGreen());
    setColour(onFillColourId, juce::Colour(c.getHue(), std::max(0.0f, c.getSaturation() - 0.1f * k),
                                           std::min(1.0f, 2.0f * k + c.getBrightness()), c.getFloatAlpha()));
    // The off colour is the base under 75% dark grey.
    setColour(offFillColourId, c.overlaidWith(juce::Colour(0xff555555).withAlpha(0.75f)));
    lookAndFeelChanged();
}

int TWMultiButton::getPitch() const
{
    const int n = getNumButtons();
    // Example: width 216 with 8 buttons gives 200 / 8 = 25. A width under 16 falls back to 1.
    return n > 0 ? std::max(1, (getWidth() - 16) / n) : 1;
}

int TWMultiButton::getIndexAt(float x, float y) const
{
    // The 8 and 2 offsets are the left and top margins. Example: pitch 25 with 8 buttons and x =
    // 210 gives xi 202, index 8, which is not a button.
    const int xi = (int)(x - 8.0f);
    const int yi = (int)(y - 2.0f);
    if (yi < 0 || yi >= getHeight() || xi < 0 || xi >= getWidth())
        return -1;
    return xi / getPitch();
}

juce::Rectangle<float> TWMultiButton::getButtonBounds(int i) const
{
    const int bw = getPitch();
    const float side = (float)(bw - 2);
    // Each square has side pitch - 2 and is bottom-aligned. Example: pitch 25 and height 30 put
    // button 2 at x 59.5, y 4.5, side 23. A pitch of 2 or less gives side 0 or less, which paint
    // skips.
    return {(float)(i * bw) + 9.5f, (float)(getHeight() - bw) - 0.5f, side, side};
}

void TWMultiButton::paint(juce::Graphics& g)
{
    const juce::Colour onFill = findColour(onFillColourId);
    const juce::Colour offFill = findColour(offFillColourId);
    const juce::Colour outline = findColour(TWLookAndFeel::outlineColourId);
    const juce::Colour outlineOn =
        outline.overlaidWith(findColour(TWLookAndFeel::textButtonOnColourId).withAlpha(0.5f));
    for (int i = 0; i < getNumButtons(); ++i)
    {
        const auto r = getButtonBounds(i);
        if (r.getWidth() <= 0.0f)
            continue;
        const bool on = states[(size_t)i];
        juce::Colour fill = on ? onFill : offFill;
        if (i == hovered)
            fill = fill.brighter(0.25f);
        // The hovered button is drawn with different shape flags while a press is in progress.
        const int flags = (i == hovered && pressed != -1) ? 0x700 : 0x500;
        TWLookAndFeel::drawShadedShape(g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 0.0f, fill,
                                       on ? outlineOn : outline, 0.75f, flags, 0.0f, 0.0f);
    }
}

void TWMultiButton::mouseMove(const juce::MouseEvent& e)
{
    const int index = getIndexAt(e.position.x, e.position.y);
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
}

void TWMultiButton::mouseExit(const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void TWMultiButton::mouseDown(const juce::MouseEvent& e)
{
    // A gesture still open from an unmatched press is ended first, so drag start and end stay
    // paired.
    if (gestureOpen)
    {
        gestureOpen = false;
        sendDragEnd();
    }
    if (!isEnabled())
        return;
    pressed = getIndexAt(e.position.x, e.position.y);
    // A press beside the buttons (the right margin reads as index N or more) presses nothing.
    if (!isButton(pressed))
        pressed = -1;
    // A press on no button reads as state 0.
    pressedState = getButtonValue(pressed);
    dragged = false;
    openGesture();
    sendDragStart();
    // With pressed equal to the index under the mouse this changes no state; it only sets hovered.
    mouseDrag(e);
    repaint();
}

void TWMultiButton::mouseDrag(const juce::MouseEvent& e)
{
    if (!gestureOpen || !dragContinuesGesture())
        return;
    const int n = getNumButtons();
    // Clamping keeps a drag past either end on the first or last button. x = n * pitch + 7 gives
    // xi n * pitch - 1, index n - 1.
    const float x = juce::jlimit(8.0f, (float)(n * getPitch() + 7), e.position.x);
    const float y = juce::jlimit(2.0f, (float)std::max(2, getHeight() - 3), e.position.y);
    const int index = getIndexAt(x, y);
    if (!isButton(index) || !isEnabled() || pressed == -1)
        return;
    if (index != pressed)
    {
        dragged = true;
        // Example: press on button 2 while it is off, then drag to 5. Buttons 2, 3, 4 and 5 are
        // all set on, the start button included.
        const double target = pressedState != 0.0 ? 0.0 : 1.0;
        const int step = index > pressed ? 1 : -1;
        for (int i = pressed;; i += step)
        {
            setButtonValue(target, i, true, true);
            if (i == index)
                break;
        }
    }
    hovered = pressed = index;
}

void TWMultiButton::mouseUp(const juce::MouseEvent&)
{
    if (!gestureOpen)
        return;
    gestureOpen = false;
    // A press released without crossing to another button toggles that button.
    if (isEnabled() && !dragged && isButton(pressed))
        setButtonValue(pressedState != 0.0 ? 0.0 : 1.0, pressed, true, true);
    pressed = -1;
    sendDragEnd();
}

void TWMultiButton::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f)
        return;
    if (!isEnabled())
    {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    if (e.mods.isAnyMouseButtonDown())
        return;
    const int index = getIndexAt(e.position.x, e.position.y);
    // Horizontal wheel movement wins and is negated; a positive delta turns the button on.
    // Example: deltaY 0.5 gives 0.075, so on.
    const float delta = wheel.deltaX != 0.0f ? -0.15f * wheel.deltaX : 0.15f * wheel.deltaY;
    TWDiagnosticPrint() << "delta: " << delta << "\n";
    // Start and end are sent even when the wheel is not over a button.
    sendDragStart();
    if (isButton(index))
        setButtonValue(delta > 0.0f ? 1.0 : 0.0, index, true, true);
    sendDragEnd();
}

void TWMultiButton::handleAsyncUpdate()
{
    cancelPendingUpdate();
    // Listeners get only the widget, not the index, and read the buttons themselves.
    multiListeners.call([this](TWMultiButtonListener* l) { l->multiButtonValueChanged(this); });
}
