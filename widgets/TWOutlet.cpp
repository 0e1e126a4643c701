/*
 * Draws a small labelled connection point with a level lamp and forwards presses, drags and
 * releases to its listeners. Drawing uses three cached layers: a name image and a hover-ring
 * image, each redrawn only when flagged dirty, and a bank of lamp frames prebuilt in resized.
 * viewSignal sums a signal over the voices, hands the level to the bank and repaints only the
 * lamp's bounds when its view turns dirty. The next paint then leaves the bank's other views
 * alone.
 */
#include "widgets/TWOutlet.h"

#include "foundation/TWSignal.h"
#include "widgets/TWLookAndFeel.h"

#include <cmath>

TWOutlet::TWOutlet(const juce::String& name)
    : juce::Component(name), lookAndFeel(TWLookAndFeel::getInstance())
{
    setFillColour(lookAndFeel->findColour(TWLookAndFeel::accentPaleGreyColourId));
    setColour(textColourId, lookAndFeel->findColour(TWLookAndFeel::textColourId));
}

void TWOutlet::setFillColour(const juce::Colour& base)
{
    // Example: a base with green 0.8 gets a lit colour 0.4 brighter, clamped to 1, and 85% of its
    // saturation.
    setColour(darkColourId, base.overlaidWith(juce::Colours::black.withAlpha(0.2f)));
    const float green = base.getFloatGreen();
    setColour(litColourId,
              juce::Colour(base.getHue(), 0.85f * base.getSaturation(),
                           juce::jmin(1.0f, base.getBrightness() + 2.0f * (1.0f - green)), 1.0f));
    setColour(unlitColourId, juce::Colour(0xff555555));
}

void TWOutlet::setHighlight(bool on)
{
    mouseOver = on;
    // Marks the ring image for rebuilding on the next paint.
    ringDirty = true;
    repaint();
}

void TWOutlet::addListener(TWOutletListener* listener)
{
    // Null listeners are ignored.
    if (listener != nullptr)
        listeners.add(listener);
}

void TWOutlet::removeListener(TWOutletListener* listener) { listeners.removeValue(listener); }

template <typename Call>
void TWOutlet::notify(Call&& call)
{
    // Last to first; a listener may remove itself (or others) while it is called.
    for (int i = listeners.size() - 1; i >= 0;)
    {
        call(listeners.getUnchecked(i));
        i = juce::jmin(i, listeners.size()) - 1;
    }
}

void TWOutlet::viewSignal(const TWSignal& signal, int voices)
{
    float level = 0.0f;
    // Voice indices are masked, so voices beyond the buffer wrap around. Absolute mode sums
    // magnitudes. Null data gives level 0.
    for (int i = 0; signal.data != nullptr && i < voices; ++i)
    {
        const float v = signal.data[i & signal.mask];
        level += absoluteMode ? std::abs(v) : v;
    }
    levelBank.setViewValue(0, level);
    if (levelBank.isViewDirty(0))
    {
        // Tells paint this repaint is only for the lamp.
        levelOnly = true;
        juce::Rectangle<int> bounds;
        levelBank.getViewBounds(0, bounds);
        repaint(bounds);
    }
}

void TWOutlet::mouseEnter(const juce::MouseEvent&) { setHighlight(true); }

void TWOutlet::mouseExit(const juce::MouseEvent&) { setHighlight(false); }

void TWOutlet::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    notify([&](TWOutletListener* l) { l->outletPressed(this, e.x, e.y); });
    // Listeners also get a drag at the press point right after the press.
    mouseDrag(e);
}

void TWOutlet::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    notify([&](TWOutletListener* l) { l->outletDragged(this, e.x, e.y); });
}

void TWOutlet::mouseUp(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    notify([&](TWOutletListener* l) { l->outletReleased(this); });
}

void TWOutlet::lookAndFeelChanged()
{
    // resized then rebuilds the images and lamp frames with the current colours.
    deleteAllChildren();
    resized();
    repaint();
}

void TWOutlet::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    bodyDirty = true;
    ringDirty = true;
    // A zero size keeps the previous images, though both are still flagged dirty.
    if (w > 0 && h > 0)
    {
        bodyImage = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        ringImage = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    }

    levelBank.setNumFrames(numLampFrames);
    levelBank.setFrameSize(w, h);
    levelBank.clearViews();
    levelBank.addView(0, 0);

    const juce::Colour lit = findColour(litColourId);
    const juce::Colour unlit = findColour(unlitColourId);
    const juce::Colour edge = findColour(TWLookAndFeel::outlineColourId);
    // Centres the lamp. Example: width 20 gives x0 7.5. Frame i overlays the lit colour at alpha i
    // / 15: frame 0 is unlit, frame 15 fully lit.
    const float x0 = (float)((w - 5) / 2) + 0.5f;
    const float y0 = (float)((h - 5) / 2) + 0.5f;
    for (int i = 0; i < numLampFrames; ++i)
    {
        juce::Image frame = levelBank.getImage(i);
        if (!frame.isValid())
            continue;
        frame.clear(frame.getBounds());
        juce::Graphics g(frame);
        const float t = (float)i / 15.0f;
        const juce::Colour a = lit.withMultipliedAlpha(t);
        const juce::Colour fill = unlit.overlaidWith(a);
        const juce::Colour outline = edge.overlaidWith(a.withMultipliedAlpha(0.5f));
        TWLookAndFeel::drawShadedShape(g, x0, y0, 4.0f, 4.0f, 1.5f, fill, outline, 0.75f, 0);
    }
}

void TWOutlet::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    if (bodyDirty && bodyImage.isValid())
    {
        bodyImage.clear(bodyImage.getBounds());
        juce::Graphics bg(bodyImage);
        bg.setFont(lookAndFeel->getFont(1));
        bg.setColour(findColour(TWLookAndFeel::textColourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
        bg.drawFittedText(getName(), 0, 0, w, 16, juce::Justification::centred, 1, 0.7f);
        bodyDirty = false;
    }

    if (ringDirty && ringImage.isValid())
    {
        ringImage.clear(ringImage.getBounds());
        if (mouseOver)
        {
            juce::Graphics rg(ringImage);
            TWLookAndFeel::drawShadedShape(rg, (float)((w - 7) / 2) + 0.5f, (float)((h - 7) / 2) + 0.5f, 6.0f,
                                           6.0f, 2.5f, juce::Colours::white.withAlpha(0.0f),
                                           findColour(litColourId), 2.0f, 0);
        }
        ringDirty = false;
    }

    if (bodyImage.isValid())
        g.drawImage(bodyImage, 0, 0, w, h, 0, 0, bodyImage.getWidth(), bodyImage.getHeight());

    // After hover ends, the cleared ring is drawn once more, then ringDrawn stops further draws.
    if (ringImage.isValid() && (mouseOver || ringDrawn))
    {
        g.drawImage(ringImage, 0, 0, w, h, 0, 0, ringImage.getWidth(), ringImage.getHeight());
        ringDrawn = mouseOver;
    }

    // A full repaint marks every view dirty so the lamp is redrawn with the body; a lamp-only
    // repaint relies on the bank's own dirty state.
    if (!levelOnly)
        levelBank.setAllViewsDirty();
    levelBank.draw(g);
    levelOnly = false;
}
