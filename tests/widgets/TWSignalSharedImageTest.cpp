/*
 * These tests check that TWSignalSharedImage::makeImage presents a TWSignal's byte buffer as a
 * single-channel juce::Image that shares those bytes. Pixel reads and Graphics drawing act
 * directly on signal.data, with rows 2^widthBits bytes apart, while createCopy gives an image with
 * its own pixels. A signal with zero dimensions yields a null image. The fixture sets
 * TWLookAndFeel as the default look and feel before each test, and the tests reach the raw bytes
 * through bytesOf.
 */
#include "widgets/TWSignalSharedImage.h"
#include "foundation/TWSignal.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Views the signal's data as raw bytes, so tests can poke and read pixels without going through
// the image.
juce::uint8* bytesOf(TWSignal& s) { return reinterpret_cast<juce::uint8*>(s.data); }

// A single-channel image reports each pixel's byte as the colour's alpha.
int alphaAt(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getAlpha(); }

class SignalImage : public ::testing::Test
{
protected:
    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel(TWLookAndFeel::getInstance()); }
};
} // namespace

TEST_F(SignalImage, AddressesTheSignalBytesWithAPowerOfTwoStride)
{
    TWSignal signal(32, 80);
    // The signal is 32 rows of 80 columns; widthBits 7 gives a row stride of 2^7 = 128 bytes,
    // which covers the 80 columns.
    ASSERT_EQ(signal.widthBits, 7);
    juce::Image image = TWSignalSharedImage::makeImage(signal);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ(image.getWidth(), 80);
    EXPECT_EQ(image.getHeight(), 32);

    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::readOnly);
    EXPECT_EQ(bitmap.lineStride, 128);
    EXPECT_EQ(bitmap.pixelStride, 1);
    // Pixel (5, 2) is at byte 2 * 128 + 5 = 261 of the signal.
    EXPECT_EQ(bitmap.getPixelPointer(5, 2), bytesOf(signal) + 261);

    // Writing the byte directly shows up in the image, so the image reads the signal's memory
    // rather than a copy of it.
    bytesOf(signal)[261] = 200;
    EXPECT_EQ(alphaAt(image, 5, 2), 200);
    // The neighbouring byte 262 reads 0, as the test expects of a freshly made signal.
    EXPECT_EQ(alphaAt(image, 6, 2), 0);
}

TEST_F(SignalImage, DrawingWritesTheSignal)
{
    TWSignal signal(32, 80);
    juce::Image image = TWSignalSharedImage::makeImage(signal);
    {
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        // A white fill writes 255 into columns 10 and 11 of row 3, which are bytes 10 + 3 * 128
        // and 11 + 3 * 128.
        g.fillRect(10, 3, 2, 1);
    }
    EXPECT_EQ(bytesOf(signal)[10 + 3 * 128], 255);
    EXPECT_EQ(bytesOf(signal)[11 + 3 * 128], 255);
    // Column 12 and the row above stay 0, so the fill touches exactly its 2 by 1 rectangle.
    EXPECT_EQ(bytesOf(signal)[12 + 3 * 128], 0);
    EXPECT_EQ(bytesOf(signal)[10 + 2 * 128], 0);
    // Bytes past the picture's width in a row are never touched.
    for (int x = 80; x < 128; ++x)
        ASSERT_EQ(bytesOf(signal)[x + 3 * 128], 0);
}

TEST_F(SignalImage, ClonedKeepsItsOwnPixels)
{
    TWSignal signal(32, 80);
    // The byte is set before the copy is made, so the copy starts out holding 77 at (5, 2).
    bytesOf(signal)[261] = 77;
    juce::Image image = TWSignalSharedImage::makeImage(signal);
    juce::Image copy = image.createCopy();
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ(alphaAt(copy, 5, 2), 77);

    // After the copy, changes to the signal reach the original image but not the copy.
    bytesOf(signal)[261] = 9;
    bytesOf(signal)[0] = 50;
    EXPECT_EQ(alphaAt(copy, 5, 2), 77);
    EXPECT_EQ(alphaAt(copy, 0, 0), 0);
    EXPECT_EQ(alphaAt(image, 5, 2), 9);

    // Drawing into the copy leaves the signal alone.
    {
        juce::Graphics g(copy);
        // Filling the whole copy with white leaves signal byte 1, at pixel (1, 0), at 0.
        g.fillAll(juce::Colours::white);
    }
    EXPECT_EQ(bytesOf(signal)[1], 0);
}

TEST_F(SignalImage, SignalWithoutPixelsGivesANullImage)
{
    TWSignal signal;
    // Zero dimensions and zero width leave the signal with no pixels to wrap.
    signal.setDims(0);
    signal.width = 0;
    EXPECT_FALSE(TWSignalSharedImage::makeImage(signal).isValid());
}
