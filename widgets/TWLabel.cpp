/*
 * Paints the text first and any image over it, so image pixels cover the text. In mode 2 the image
 * is recoloured from the source on every paint into a cached image, which is kept while the source
 * size stays the same.
 */
#include "widgets/TWLabel.h"

#include "widgets/TWLookAndFeel.h"

TWLabel::TWLabel(const juce::String& name, const juce::String& text) : juce::Label(name, text)
{
    setBufferedToImage(false);
    setInterceptsMouseClicks(false, false);
    setJustificationType(juce::Justification::centred);
    // Through the instance, not the default look-and-feel, which need not be installed yet.
    auto* lf = TWLookAndFeel::getInstance();
    setColour(labelTextColourId, lf->findColour(TWLookAndFeel::textColourId));
    setColour(secondColourId, lf->findColour(TWLookAndFeel::backgroundLowColourId));
}

void TWLabel::setImage(const juce::Image& newImage)
{
    image = newImage;
    imageOn = true;
}

int TWLabel::getMaximumLines() const
{
    const float fontHeight = getFont().getHeight();
    if (!(fontHeight > 0.0f))
        return 1;
    // A 30-pixel-high label with a 13-pixel font allows 2 lines.
    return std::max(1, (int)((float)getHeight() / fontHeight));
}

void TWLabel::recolourImage()
{
    const int iw = image.getWidth(), ih = image.getHeight();
    // A source of another size gets a new image, so nothing stale or out of bounds is ever drawn.
    if (!recolouredImage.isValid() || recolouredImage.getWidth() != iw || recolouredImage.getHeight() != ih)
        recolouredImage = juce::Image(juce::Image::ARGB, iw, ih, true);

    // Cleared to the tint, so every destination pixel read back below is the tint colour.
    recolouredImage.clear(recolouredImage.getBounds(), findColour(TWLookAndFeel::tintColourId));
    const juce::Image::BitmapData src(image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(recolouredImage, juce::Image::BitmapData::readWrite);
    // The bottom row keeps the clear colour: it shows as a one-pixel line under the artwork.
    for (int j = 0; j < ih - 1; ++j)
        for (int i = 0; i < iw; ++i)
        {
            const juce::Colour p = src.getPixelColour(i, j);
            const juce::Colour q = dst.getPixelColour(i, j);
            const float brightness = (float)std::max({p.getRed(), p.getGreen(), p.getBlue()}) / 255.0f;
            // Near-white pixels, with a brightest channel of 253 or more, become fully
            // transparent; all others are opaque.
            const juce::uint8 alpha = brightness > 0.99f ? 0 : 255;
            // Each channel is multiplied and shifted by 8 bits, an approximate product: 255 × 255
            // >> 8 gives 254, and a black source stays black.
            dst.setPixelColour(i, j,
                               juce::Colour((juce::uint8)((p.getRed() * q.getRed()) >> 8),
                                            (juce::uint8)((p.getGreen() * q.getGreen()) >> 8),
                                            (juce::uint8)((p.getBlue() * q.getBlue()) >> 8), alpha));
        }
}

void TWLabel::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // A disabled label draws its text at half its alpha.
    g.setColour(findColour(labelTextColourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    g.setFont(getFont());
    g.drawFittedText(getText(), 0, 0, W, H, getJustificationType(), getMaximumLines(),
                     getMinimumHorizontalScale());

    if (!imageOn || !image.isValid())
        return;
    switch (imageMode)
    {
    case 0:
        // The source and destination rectangles are the same size, so the image is drawn unscaled
        // and cropped to the label.
        g.drawImage(image, 0, 0, W, H, 0, 0, W, H);
        break;
    case 1:
        g.setColour(findColour(TWLookAndFeel::textColourId));
        // Passing true fills the image's alpha as a mask with the current colour.
        g.drawImage(image, 0, 0, W, H, 0, 0, W, H, true);
        break;
    case 2:
        recolourImage();
        g.drawImageAt(recolouredImage, 0, 0);
        break;
    default:
        break;
    }
}
