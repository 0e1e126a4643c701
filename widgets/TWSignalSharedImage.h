#pragma once

#include "foundation/TWSignal.h"

#include <juce_graphics/juce_graphics.h>

// One-channel image storage over a signal's float memory used as bytes: pixel (x, y) is byte
// x + (y << widthBits) of the signal's data, the layout the scope proc renders into. Drawing the image
// reads the signal directly and drawing into it writes the signal, so nothing is copied per frame.
// The signal must keep its storage and dimensions while an image over it lives. A clone owns a copy of
// the pixels.
class TWSignalSharedImage : public juce::ImagePixelData
{
public:
    // The signal must have at least one row and one column.
    explicit TWSignalSharedImage(TWSignal& signal);
    ~TWSignalSharedImage() override = default;

    // A juce::Image over the signal, or a null image when the signal has no pixels.
    static juce::Image makeImage(TWSignal& signal);

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;

    int getLineStride() const { return lineStride; }
    int getPixelStride() const { return 1; }
    const juce::uint8* getPixels() const { return pixels; }

private:
    TWSignalSharedImage(const TWSignalSharedImage& source, bool copyPixels);

    juce::HeapBlock<juce::uint8> ownPixels; // used by clones only
    juce::uint8* pixels = nullptr;
    int lineStride = 0;

    JUCE_LEAK_DETECTOR(TWSignalSharedImage)
};
