// Number texts, their widths and their drawing with the tinted glyphs.
#include "tests/support/CommaLocale.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Each case lists the value, digit count, precision, sign flag, mode and expected text. The cases
// show that mode 1 turns zero into the off glyph "f". Modes 2 and 5 add a second line with a note
// name and pad the first line to five characters. Mode 8 adds nothing.
TEST(TWNumberGlyphs, FormatNumberTable)
{
    struct Case
    {
        float value;
        int digits, precision;
        bool showSign;
        int mode;
        const char* text;
    };
    // For the case 123.456 with 4 digits and precision 2, the three integer digits leave room for
    // one decimal, so the text is "123.5".
    const Case cases[] = {
        {3.14159f, 3, 2, false, 0, "3.14"},
        {3.14159f, 2, 2, false, 0, "3.14"},  // digit count raised to precision + 1
        {123.456f, 4, 2, false, 0, "123.5"}, // precision reduced to fit the integer digits
        {0.0f, 3, 1, true, 0, " 0.0"},       // no sign on zero
        {-0.000001f, 3, 1, true, 0, " 0.0"}, // nor on values that print as zero
        {0.5f, 3, 1, true, 0, "+0.5"},
        {-2.5f, 3, 1, true, 0, "-2.5"},
        {0.0f, 3, 1, false, 1, "f"}, // off mode: the off glyph
        {0.5f, 3, 1, false, 1, "0.5"},
        {5.0f, 4, 0, false, 0, "5   "}, // left-justified, padded to the digit count
        {440.0f, 3, 1, false, 2, "440.0\nA4"},
        {20.0f, 3, 1, false, 2, "20.0 \nA0"},
        {13.0f, 3, 1, false, 5, "13.0 \nA-1"},
        {0.0f, 3, 1, false, 2, "0.0  "}, // no octave at or below 0 Hz
        {-5.0f, 3, 1, false, 7, "-5.0 "},
        {0.0f, 3, 1, false, 8, "0.0"}, // not a pitch mode
        {12345.0f, 3, 1, false, 0,
         "12345"}, // integer digits beyond the count: no decimals, never a bad format
        {std::numeric_limits<float>::quiet_NaN(), 3, 1, true, 0, "---"},
        {std::numeric_limits<float>::infinity(), 4, 2, false, 0, "----"},
        {-std::numeric_limits<float>::infinity(), 2, 0, false, 2, "--"},
        {-0.001f, 3, 2, false, 0, "0.00"}, // a negative value that prints as zero shows no minus
        {-0.001f, 3, 2, true, 0, "+0.00"},
        {-0.01f, 3, 1, false, 3, "0.0  "},
    };
    // The same table is run in every locale, and each failure message names the locale as well as
    // the case's arguments.
    const auto check = [&](const char* locale)
    {
        for (auto& c : cases)
            EXPECT_EQ(TWLookAndFeel::formatNumber(c.value, c.digits, c.precision, c.showSign, c.mode), c.text)
                << c.value << " " << c.digits << " " << c.precision << " " << c.showSign << " " << c.mode
                << " in the " << locale << " locale";
    };
    check("C");
    // The glyph sheet has no comma: the process locale never changes the text.
    twtest::CommaLocale comma;
    ASSERT_TRUE(comma.ok());
    check("comma-decimal");
    // At these arguments the minus and each digit take 6 pixels and the dot 3: 6 + 6 + 3 + 6 + 6 =
    // 27 for "-1.25".
    EXPECT_EQ(TWLookAndFeel::getValueWidth(-1.25f, 3, 2, true, 1, 0), 6 + 6 + 3 + 6 + 6);
}

TEST(TWNumberGlyphs, HugeValuesPrintAllTheirDigits)
{
    // Even at 3 digits and precision 2, 1e30 prints all 31 integer digits with no decimals and no
    // exponent.
    const auto big = TWLookAndFeel::formatNumber(1e30f, 3, 2, false, 0);
    EXPECT_EQ(big.length(), 31);
    EXPECT_TRUE(big.containsOnly("0123456789"));
    // The largest float has 39 integer digits, so with the minus sign the text is 40 characters
    // long.
    const auto largest = TWLookAndFeel::formatNumber(-std::numeric_limits<float>::max(), 3, 2, true, 0);
    EXPECT_EQ(largest.length(), 40);
    EXPECT_TRUE(largest.startsWith("-34028234"));
    // Pitch mode still gives a note line for 3e38, ending in octave 123.
    EXPECT_TRUE(TWLookAndFeel::formatNumber(3e38f, 3, 1, false, 2).endsWith("\nA123"));
}

TEST(TWNumberGlyphs, Widths)
{
    // At size 1: sign 6 + three digits of 6 + dot 3 = 27. At size 0 with precision 0 there is no
    // dot, so four digits of 5 give 20.
    EXPECT_EQ(TWLookAndFeel::getNumberWidth(3, 1, true, 1), 27);
    EXPECT_EQ(TWLookAndFeel::getNumberWidth(4, 0, false, 0), 20);
    // The requested 2 digits are raised to 3 to fit precision 2, so the width is a dot of 4 plus
    // three digits of 10 at size 4.
    EXPECT_EQ(TWLookAndFeel::getNumberWidth(2, 2, false, 4), 4 + 3 * 10); // 3 digits: precision 2 needs them
    EXPECT_EQ(TWLookAndFeel::getNumberWidth(3, 2, true, 9), 4 + 10 + 3 * 10); // size clamped to 4

    // "5   ": the digit and its spacing, then only the spacing of each blank.
    EXPECT_EQ(TWLookAndFeel::getValueWidth(5.0f, 4, 0, false, 1, 1), 7 + 3);
    EXPECT_EQ(TWLookAndFeel::getValueWidth(-1.25f, 3, 2, true, 1, 0), 6 + 6 + 3 + 6 + 6);
    EXPECT_EQ(TWLookAndFeel::getValueWidth(0.0f, 3, 1, true, 2, 2), (7 + 2) * 3 + 3 + 2); // "+0.0"

    // These are the expected per-size tables for heights, offsets and dial diameters, indexed by
    // size from 0 to 4.
    const int heights[] = {6, 7, 8, 11, 13}, offsets[] = {1, 1, 1, 0, 1}, dials[] = {27, 35, 41, 51, 67};
    for (int s = 0; s < TWLookAndFeel::numSizes; ++s)
    {
        EXPECT_EQ(TWLookAndFeel::numberHeights[s], heights[s]);
        EXPECT_EQ(TWLookAndFeel::numberOffsets[s], offsets[s]);
        EXPECT_EQ(TWLookAndFeel::dialDiameters[s], dials[s]);
    }
}

TEST(TWNumberGlyphs, GlyphImagesAreCutToTheirCells)
{
    auto* laf = TWLookAndFeel::getInstance();
    for (int s = 0; s < TWLookAndFeel::numSizes; ++s)
        for (int g = 0; g < TWLookAndFeel::numGlyphs; ++g)
        {
            // Each glyph image is checked to be exactly its cell: the width given by getGlyphWidth
            // and the height of its size's row.
            const auto& image = laf->getGlyphImage(g, s);
            ASSERT_EQ(image.getWidth(), TWLookAndFeel::getGlyphWidth(g, s));
            ASSERT_EQ(image.getHeight(), TWLookAndFeel::numberHeights[s]);
            EXPECT_TRUE(image.hasAlphaChannel());
            // At least one pixel with brightness 0.5 or less shows the cell contains ink and was
            // not cut from blank sheet.
            bool dark = false;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    dark = dark || image.getPixelAt(x, y).getBrightness() <= 0.5f;
            EXPECT_TRUE(dark) << s << " " << g;
        }
    // Glyph indices follow this string, so index 8 is the digit eight; characters outside it map
    // to -1.
    const char glyphChars[] = "0123456789.-+/AmsHf";
    for (int g = 0; g < TWLookAndFeel::numGlyphs; ++g)
        EXPECT_EQ(TWLookAndFeel::getGlyphIndex((juce::juce_wchar)glyphChars[g]), g);
    EXPECT_EQ(TWLookAndFeel::getGlyphIndex('x'), -1);
    EXPECT_EQ(TWLookAndFeel::getGlyphIndex(' '), -1);
}

namespace
{
// Renders one drawNumber call into a 64 by 40 transparent image, so pixels without ink keep alpha
// 0.
juce::Image drawn(const juce::String& text, int x, int y, int size, int spacing, juce::Colour colour)
{
    return twtest::renderDrawing(
        64, 40, juce::Colours::transparentBlack,
        [&](juce::Graphics& g)
        { TWLookAndFeel::getInstance()->drawNumber(g, text, x, y, size, spacing, colour); });
}

// Texts drawn one piece at a time at given pen positions.
juce::Image drawnPieces(std::initializer_list<std::pair<const char*, juce::Point<int>>> pieces, int size)
{
    return twtest::renderDrawing(64, 40, juce::Colours::transparentBlack,
                                 [&](juce::Graphics& g)
                                 {
                                     for (auto& p : pieces)
                                         TWLookAndFeel::getInstance()->drawNumber(
                                             g, p.first, p.second.x, p.second.y, size, 0, juce::Colours::red);
                                 });
}

// Scans only the dimensions of a; every caller passes two 64 by 40 renders.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST(TWNumberGlyphs, DrawnGlyphsMultiplyTheColourAtAlpha235AndDropTheWhite)
{
    auto* laf = TWLookAndFeel::getInstance();
    const juce::Colour colour(0xff40c0ff);
    // The digit 8 is drawn at size 4 with its top-left corner at (3, 2), so the pixel at (x, y)
    // corresponds to glyph pixel (x - 3, y - 2).
    const auto image = drawn("8", 3, 2, 4, 0, colour);
    const auto& glyph = laf->getGlyphImage(8, 4);
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto got = image.getPixelAt(x, y);
            const bool inGlyph = x >= 3 && y >= 2 && x < 3 + glyph.getWidth() && y < 2 + glyph.getHeight();
            const auto p = inGlyph ? glyph.getPixelAt(x - 3, y - 2) : juce::Colours::white;
            // A glyph pixel with any channel at 253 or above counts as white and must leave the
            // target transparent; pixels outside the cell are treated as white too.
            if (juce::jmax(p.getRed(), p.getGreen(), p.getBlue()) >= 253)
            {
                ASSERT_EQ(got.getAlpha(), 0) << x << "," << y;
                continue;
            }
            ++inked;
            ASSERT_EQ(got.getAlpha(), 235) << x << "," << y;
            // Each channel is glyph × colour >> 8. For example, a glyph red of 128 with colour red
            // 0x40 gives (128 × 64) >> 8 = 32.
            const juce::Colour expected((juce::uint8)((p.getRed() * 0x40) >> 8),
                                        (juce::uint8)((p.getGreen() * 0xc0) >> 8),
                                        (juce::uint8)((p.getBlue() * 0xff) >> 8), (juce::uint8)235);
            // Premultiplied storage in the scratch image and the target rounds twice.
            ASSERT_LE(twtest::channelDistance(got, expected), 2) << x << "," << y;
        }
    // The ink count makes sure the test checks real pixels and does not pass on an empty drawing.
    EXPECT_GT(inked, 20);
}

TEST(TWNumberGlyphs, PenMovesBySpacingBlanksLineBreaksAndUnknownCharacters)
{
    const int digit = TWLookAndFeel::getDigitWidth(1);
    // Unknown characters advance by the spacing only; blanks by a digit width plus spacing.
    EXPECT_TRUE(samePixels(drawn("0x0", 0, 0, 1, 2, juce::Colours::red),
                           drawnPieces({{"0", {0, 0}}, {"0", {digit + 4, 0}}}, 1)));
    EXPECT_TRUE(
        samePixels(drawn(" 1", 0, 0, 1, 2, juce::Colours::red), drawnPieces({{"1", {digit + 2, 0}}}, 1)));
    // The minus advances like a digit, digit + 1; the dot then advances its 3 pixels plus 1.
    EXPECT_TRUE(samePixels(
        drawn("-.5", 1, 1, 1, 1, juce::Colours::red),
        drawnPieces({{"-", {1, 1}}, {".", {1 + digit + 1, 1}}, {"5", {1 + digit + 1 + 3 + 1, 1}}}, 1)));
    // A line break returns to x and drops by one and a half glyph heights.
    const int drops[] = {9, 10, 12, 16, 19};
    for (int s = 0; s < TWLookAndFeel::numSizes; ++s)
        EXPECT_TRUE(samePixels(drawn("1\n2", 2, 0, s, 3, juce::Colours::red),
                               drawnPieces({{"1", {2, 0}}, {"2", {2, drops[s]}}}, s)))
            << s;
    // Different glyphs must draw different pixels; otherwise the samePixels checks above would
    // prove nothing.
    EXPECT_FALSE(
        samePixels(drawn("1", 0, 0, 1, 0, juce::Colours::red), drawn("2", 0, 0, 1, 0, juce::Colours::red)));
}

TEST(TWNumberGlyphs, SamplesInSeveralColours)
{
    auto* laf = TWLookAndFeel::getInstance();
    const juce::Colour colours[] = {juce::Colours::black, juce::Colour(0xffdadef2), juce::Colour(0xffe0dc70),
                                    juce::Colour(0xff62aed9), juce::Colour(0xffeb6068)};
    const auto line = TWLookAndFeel::formatNumber(0.25f, 3, 2, false, 0) + " " +
                      TWLookAndFeel::formatNumber(-12.5f, 3, 1, true, 0) + " " +
                      TWLookAndFeel::formatNumber(0.0f, 3, 1, false, 1) + " 9/8 5m 2s 1H A";
    const auto pitch = TWLookAndFeel::formatNumber(440.0f, 3, 1, false, 2);
    // Five 340-pixel columns, one per colour. The five size rows take y from 4 to 69, where the
    // two-line pitch text at size 2 begins.
    auto image = twtest::renderDrawing(5 * 340, 112, juce::Colour(0xff8c8c8c),
                                       [&](juce::Graphics& g)
                                       {
                                           for (int c = 0; c < 5; ++c)
                                           {
                                               int y = 4;
                                               for (int s = 0; s < TWLookAndFeel::numSizes; ++s)
                                               {
                                                   laf->drawNumber(g, line, c * 340 + 4, y, s, 1, colours[c]);
                                                   y += TWLookAndFeel::numberHeights[s] + 4;
                                               }
                                               laf->drawNumber(g, pitch, c * 340 + 4, y, 2, 1, colours[c]);
                                               laf->drawNumber(g, "1H +1", c * 340 + 60, y, 3, 1, colours[c]);
                                           }
                                       });
    // The sheet is only written out for visual inspection; no assertion checks it.
    twtest::writeArtifact(image, "number-samples");
}
