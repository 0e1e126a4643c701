/*
 * Wraps a signal's memory as JUCE single-channel pixel data. The public constructor points
 * straight at the signal's bytes, with rows a power of two apart. A clone copies those rows into
 * its own heap block. Bitmap access for writing, and every new graphics context, hand out that
 * memory and send a data-change message.
 */
#include "widgets/TWSignalSharedImage.h"

#include <cstring>

TWSignalSharedImage::TWSignalSharedImage(TWSignal& signal)
    : juce::ImagePixelData(juce::Image::SingleChannel, signal.width, signal.height),
      pixels(reinterpret_cast<juce::uint8*>(signal.data)), lineStride(1 << signal.widthBits)
{
}

TWSignalSharedImage::TWSignalSharedImage(const TWSignalSharedImage& source, bool)
    : juce::ImagePixelData(juce::Image::SingleChannel, source.width, source.height),
      lineStride(source.lineStride)
{
    // Whole strides are copied, padding included, so the clone keeps the source's layout.
    const size_t bytes = (size_t)lineStride * (size_t)height;
    ownPixels.malloc(bytes);
    std::memcpy(ownPixels.get(), source.pixels, bytes);
    pixels = ownPixels.get();
}

juce::Image TWSignalSharedImage::makeImage(TWSignal& signal)
{
    if (signal.data == nullptr || signal.width <= 0 || signal.height <= 0)
        return {};
    return juce::Image(juce::ImagePixelData::Ptr(new TWSignalSharedImage(signal)));
}

std::unique_ptr<juce::LowLevelGraphicsContext> TWSignalSharedImage::createLowLevelContext()
{
    sendDataChangeMessage();
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
}

void TWSignalSharedImage::initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                                               juce::Image::BitmapData::ReadWriteMode mode)
{
    // Size runs from the requested pixel to the end of the last row: stride 128, height 4 and
    // pixel (3, 1) give offset 131 and size 381.
    const size_t offset = (size_t)x + (size_t)y * (size_t)lineStride;
    bitmap.data = pixels + offset;
    bitmap.size = (size_t)height * (size_t)lineStride - offset;
    bitmap.pixelFormat = pixelFormat;
    bitmap.lineStride = lineStride;
    bitmap.pixelStride = 1;

    if (mode != juce::Image::BitmapData::readOnly)
        sendDataChangeMessage();
}

juce::ImagePixelData::Ptr TWSignalSharedImage::clone()
{
    return juce::ImagePixelData::Ptr(new TWSignalSharedImage(*this, true));
}

std::unique_ptr<juce::ImageType> TWSignalSharedImage::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}
