/*
 * A toggle button drawn as a shaded box under a caption, with its colours taken from the
 * look-and-feel instance. setBoxSize fixes the box and makes the component 2 pixels larger each
 * way. getBoxBounds centres the box across the width and sets it 1 pixel above the bottom edge.
 * paintButton reads that box and the on and off colours that setFillColour stores. It draws the
 * box either whole or in split style, then the caption in the top 16 pixels, then any image over
 * everything.
 */
#include "widgets/TWButton.h"

#include "widgets/TWLookAndFeel.h"

TWButton::TWButton(const juce::String& name) : juce::Button(name)
{
    setClickingTogglesState(true);
    // Through the instance, not the default look-and-feel, which need not be installed yet.
    auto* lf = TWLookAndFeel::getInstance();
    TWButton::setFillColour(lf->findColour(TWLookAndFeel::accentYellowColourId));
    setColour(captionColourId, lf->findColour(TWLookAndFeel::textColourId));
    getProperties().set("off_value", 0);
    getProperties().set("on_value", 1);
}

void TWButton::setFillColour(const juce::Colour& c)
{
    // For pure green k is 0 and the on colour equals c. For no green k is 2: saturation drops by
    // 0.2, and brightness rises by 4, which the clamp holds at 1.
    const float k = 2.0f * (1.0f - c.getFloatGreen());
    setColour(onColourId, juce::Colour(c.getHue(), std::max(0.0f, c.getSaturation() - 0.1f * k),
                                       std::min(1.0f, c.getBrightness() + 2.0f * k), c.getFloatAlpha()));
    // The off colour is the track colour whatever c is.
    setColour(offColourId, TWLookAndFeel::getInstance()->findColour(TWLookAndFeel::trackColourId));
}

void TWButton::setBoxSize(int w, int h)
{
    boxWidth = (float)w;
    boxHeight = (float)h;
    // For example, setBoxSize(40, 20) gives a 42 by 22 component, and the box sits at (1, 1),
    // leaving a 1-pixel margin all round.
    setSize(w + 2, h + 2);
}

juce::Rectangle<int> TWButton::getBoxBounds() const
{
    const int W = getWidth(), H = getHeight();
    return {(int)(((float)W - boxWidth) * 0.5f), (int)((float)H - boxHeight - 1.0f), (int)boxWidth,
            (int)boxHeight};
}

void TWButton::clicked()
{
    if (getToggleState())
        setToggleState(true, juce::sendNotification);
}

void TWButton::paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    auto* lf = TWLookAndFeel::getInstance();
    const int W = getWidth(), H = getHeight();
    const bool on = getToggleState();

    juce::Colour offColour = findColour(offColourId);
    juce::Colour onColour = findColour(onColourId);
    if (isMouseOverButton)
    {
        offColour = offColour.withBrightness(std::min(1.0f, offColour.getBrightness() + 0.1f));
        onColour = onColour.withBrightness(std::min(1.0f, onColour.getBrightness() + 0.1f));
    }

    // A disabled button is drawn at a quarter of its alpha.
    const float a = isEnabled() ? 1.0f : 0.25f;
    juce::Colour fill = (on ? onColour : offColour).withAlpha(a);
    const juce::Colour outline = findColour(TWLookAndFeel::outlineColourId);
    const juce::Colour lineOff = outline.withAlpha(a);
    const juce::Colour lineOn = outline.overlaidWith(onColour.withAlpha(0.5f));
    const juce::Colour line = on ? lineOn : lineOff;
    if (image.isValid())
        fill = fill.overlaidWith(findColour(onColourId).withAlpha(0.25f));

    const auto box = getBoxBounds();
    const float bx = (float)box.getX(), by = (float)box.getY();
    const float bw = (float)box.getWidth(), bh = (float)box.getHeight();
    const int flags = TWLookAndFeel::halo | TWLookAndFeel::glare | (isButtonDown ? TWLookAndFeel::sunken : 0);

    if (!splitStyle)
        TWLookAndFeel::drawShadedShape(g, bx, by, bw, bh, 0.0f, fill, line, 0.65f, flags, 0.0f, 0.0f);
    else
    {
        // Both halves share one box: the lit half is clipped out of a second, on-coloured copy.
        TWLookAndFeel::drawShadedShape(g, bx, by, bw, bh, 0.0f, offColour, lineOff, 0.65f, flags, 0.0f, 0.0f);
        // For a 40-pixel box, half is 20. On clips from x+21 with width 22, so the right half is
        // lit; off clips from x-1 with width 21, so the left half is lit.
        const int half = box.getWidth() / 2;
        g.saveState();
        if (on)
            g.reduceClipRegion(box.getX() + half + 1, box.getY() - 1, half + 2, box.getHeight() + 2);
        else
            g.reduceClipRegion(box.getX() - 1, box.getY() - 1, half + 1, box.getHeight() + 2);
        TWLookAndFeel::drawShadedShape(g, bx, by, bw, bh, 0.0f, onColour, lineOn, 0.65f, flags, 0.0f, 0.0f);
        g.restoreState();
        // Only an even width leaves a seam between the halves, and it is marked by a faint line at
        // bx + 20.5.
        if (box.getWidth() % 2 == 0)
        {
            const float x = bx + (float)half + 0.5f;
            g.setColour(lineOff.withMultipliedAlpha(0.25f));
            g.drawLine(x, by, x, by + bh + 1.0f, 0.65f);
        }
    }

    // The alpha is applied twice, so a disabled caption is at 0.0625.
    g.setColour(findColour(captionColourId).withAlpha(a).withMultipliedAlpha(a));
    g.setFont(lf->getFont(1));
    g.drawFittedText(getButtonText(), 0, 0, W, 16, juce::Justification::centred, 1, 0.7f);

    if (image.isValid())
    {
        // The image covers the whole component and is drawn at half strength when the button is
        // on.
        g.setColour(findColour(TWLookAndFeel::textColourId).withMultipliedAlpha(on ? 0.5f : 1.0f));
        g.drawImage(image, 0, 0, W, H, 0, 0, W, H, true);
    }
}
