#pragma once

#include <juce_graphics/juce_graphics.h>

// Writes an image as a GIF89a with a 256-entry grey palette: each pixel's grey level (the mean of its red,
// green and blue) is its palette index. JUCE reads GIFs but cannot write them.
class TWGifWriter
{
public:
    static juce::MemoryBlock writeGreyImage(const juce::Image& image);
};
