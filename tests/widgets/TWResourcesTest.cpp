// The embedded typefaces and images decode to what the look-and-feel needs.
#include "TWResources.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWLookAndFeel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Defaults differ from what a correct stream holds (bold and italic true, defaultChar 1,
// kerningCount −1), so a field left unread shows up as a failed expectation.
struct WalkedTypeface
{
    juce::String name;
    bool bold = true, italic = true;
    float ascent = 0.0f;
    juce::juce_wchar defaultChar = 1;
    std::map<juce::juce_wchar, float> widths;
    int glyphCount = 0;
    int kerningCount = -1;
    bool exhausted = false;
};

// Reads one 16-bit unit. A unit in 0xd800 to 0xdfff is combined with the next unit into one code
// point, so 0xd800 followed by 0xdc00 gives 0x10000.
juce::juce_wchar readChar(juce::InputStream& in)
{
    auto n = (juce::uint32)(juce::uint16)in.readShort();
    if (n >= 0xd800 && n <= 0xdfff)
        n = 0x10000 + (((n - 0xd800) << 10) | ((juce::uint32)(juce::uint16)in.readShort() - 0xdc00));
    return (juce::juce_wchar)n;
}

// Reads a stream field by field with JUCE's readers, as the custom-typeface constructor does.
WalkedTypeface walk(const void* data, int size)
{
    // The stream is gzip-compressed, and the fields follow one after another inside it.
    juce::MemoryInputStream raw(data, (size_t)size, false);
    juce::GZIPDecompressorInputStream in(raw);
    WalkedTypeface t;
    t.name = in.readString();
    t.bold = in.readBool();
    t.italic = in.readBool();
    t.ascent = in.readFloat();
    t.defaultChar = readChar(in);
    t.glyphCount = in.readInt();
    // The loop stops early if the stream runs out, so a wrong glyph count cannot read past the
    // end.
    for (int i = 0; i < t.glyphCount && !in.isExhausted(); ++i)
    {
        const auto c = readChar(in);
        t.widths[c] = in.readFloat();
        juce::Path p;
        // The path is read only to step over it to the next glyph.
        p.loadPathFromStream(in);
    }
    t.kerningCount = in.readInt();
    // True here means nothing follows the kerning count.
    t.exhausted = in.isExhausted();
    return t;
}

// Codes 1 to 287 plus nine more, 296 in all, the glyph count both faces must match.
std::set<juce::juce_wchar> expectedCodes()
{
    std::set<juce::juce_wchar> codes;
    for (juce::juce_wchar c = 1; c <= 287; ++c)
        codes.insert(c);
    for (juce::juce_wchar c : {305, 338, 339, 352, 353, 376, 381, 382, 402})
        codes.insert(c);
    return codes;
}

// Mean advance width over the 26 lowercase letters and 10 digits. at() throws if any of them has
// no glyph.
float meanWidth(const WalkedTypeface& t)
{
    float sum = 0.0f;
    int n = 0;
    for (juce::juce_wchar c = 'a'; c <= 'z'; ++c, ++n)
        sum += t.widths.at(c);
    for (juce::juce_wchar c = '0'; c <= '9'; ++c, ++n)
        sum += t.widths.at(c);
    return sum / (float)n;
}
} // namespace

TEST(TWResources, TypefaceStreamsHoldTheFaceTheLookAndFeelExpects)
{
    struct Case
    {
        const char* data;
        int size;
        float ascent;
    };
    const Case cases[] = {{TWResources::TessaroSansA_jtf, TWResources::TessaroSansA_jtfSize, 0.8194f},
                          {TWResources::TessaroSansB_jtf, TWResources::TessaroSansB_jtfSize, 0.8130f}};
    std::vector<WalkedTypeface> faces;
    for (auto& c : cases)
    {
        auto t = walk(c.data, c.size);
        EXPECT_EQ(t.name, "TessaroSans");
        EXPECT_FALSE(t.bold);
        EXPECT_FALSE(t.italic);
        EXPECT_NEAR(t.ascent, c.ascent, 1e-4);
        EXPECT_EQ(t.defaultChar, 0);
        EXPECT_EQ(t.glyphCount, 296);
        std::set<juce::juce_wchar> codes;
        for (auto& w : t.widths)
            codes.insert(w.first);
        EXPECT_EQ(codes, expectedCodes());
        // The highest code is 402, the last of the nine extra code points.
        EXPECT_EQ(*codes.rbegin(), 402);
        EXPECT_EQ(t.kerningCount, 0);
        EXPECT_TRUE(t.exhausted);
        faces.push_back(t);
    }
    // The second face's mean width must be 85% to 89% of the first's.
    const float ratio = meanWidth(faces[1]) / meanWidth(faces[0]);
    EXPECT_GE(ratio, 0.85f);
    EXPECT_LE(ratio, 0.89f);
}

TEST(TWResources, GlyphSheetHasDarkGlyphsInItsCellsAndWhiteElsewhere)
{
    auto sheet =
        juce::ImageFileFormat::loadFrom(TWResources::NumberGlyphs_png, TWResources::NumberGlyphs_pngSize);
    ASSERT_EQ(sheet.getWidth(), 230);
    ASSERT_EQ(sheet.getHeight(), 48);
    EXPECT_FALSE(sheet.hasAlphaChannel());

    // Marks every pixel that falls inside a glyph cell, for the stray-ink check below.
    std::vector<std::vector<bool>> inCell((size_t)sheet.getHeight(),
                                          std::vector<bool>((size_t)sheet.getWidth()));
    int top = 0;
    // Cells tile by rows: each size's row is numberHeights[s] tall, and its glyph widths sit side
    // by side from x 0.
    for (int s = 0; s < TWLookAndFeel::numSizes; ++s)
    {
        const int h = TWLookAndFeel::numberHeights[s];
        int left = 0;
        for (int g = 0; g < TWLookAndFeel::numGlyphs; ++g)
        {
            const int w = TWLookAndFeel::getGlyphWidth(g, s);
            bool dark = false;
            for (int y = top; y < top + h; ++y)
                for (int x = left; x < left + w; ++x)
                {
                    inCell[(size_t)y][(size_t)x] = true;
                    // A cell passes if at least one pixel has brightness 0.5 or below.
                    dark = dark || sheet.getPixelAt(x, y).getBrightness() <= 0.5f;
                }
            EXPECT_TRUE(dark) << "size " << s << " glyph " << g;
            left += w;
        }
        top += h;
    }
    // The row heights sum to 45, leaving rows 45 to 47 outside every cell.
    EXPECT_EQ(top, 45);
    int strayInk = 0;
    for (int y = 0; y < sheet.getHeight(); ++y)
        for (int x = 0; x < sheet.getWidth(); ++x)
            if (!inCell[(size_t)y][(size_t)x] && sheet.getPixelAt(x, y).getARGB() != 0xffffffff)
                ++strayInk;
    EXPECT_EQ(strayInk, 0);
    twtest::writeArtifact(sheet, "glyph-sheet");
}

TEST(TWResources, MastheadIsDarkArtworkOnWhiteWithAWhiteLastRow)
{
    auto masthead = juce::ImageCache::getFromMemory(TWResources::Masthead_gif, TWResources::Masthead_gifSize);
    ASSERT_EQ(masthead.getWidth(), 300);
    ASSERT_EQ(masthead.getHeight(), 32);
    // The first four bytes are the GIF signature.
    EXPECT_EQ(juce::String(TWResources::Masthead_gif, 4), "GIF8");
    int dark = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 300; ++x)
            if (masthead.getPixelAt(x, y).getBrightness() < 0.3f)
                ++dark;
    EXPECT_GT(dark, 200);
    EXPECT_EQ(masthead.getPixelAt(0, 0).getARGB(), 0xffffffffu);
    // Every pixel of the last row, y 31, must be opaque white.
    for (int x = 0; x < 300; ++x)
        ASSERT_EQ(masthead.getPixelAt(x, 31).getARGB(), 0xffffffffu) << x;
    twtest::writeArtifact(masthead, "masthead");
}

TEST(TWResources, TypefaceSpecimen)
{
    auto* laf = TWLookAndFeel::getInstance();
    juce::String all;
    // Codes 32 to 287, skipping 127 to 159, followed by the same nine extra code points as
    // expectedCodes.
    for (juce::juce_wchar c = 32; c <= 287; ++c)
        if (c < 127 || c >= 160)
            all += juce::String::charToString(c);
    for (juce::juce_wchar c : {305, 338, 339, 352, 353, 376, 381, 382, 402})
        all += juce::String::charToString(c);

    auto image = twtest::renderDrawing(
        640, 300, juce::Colours::white,
        [&](juce::Graphics& g)
        {
            g.setColour(juce::Colours::black);
            int y = 4;
            // One sample line per font, each placed below the last by that font's height plus 6.
            for (int n = 0; n < TWLookAndFeel::numFonts; ++n)
            {
                g.setFont(laf->getFont(n));
                g.drawSingleLineText("Font " + juce::String(n) + ": Quorvel dry mix 0.25 wet mix brightness",
                                     4, y + (int)laf->getFont(n).getAscent());
                y += (int)laf->getFont(n).getHeight() + 6;
            }
            g.setFont(laf->getFont(0));
            // The character set is drawn 64 characters to a line, 17 pixels apart.
            for (int i = 0; i < all.length(); i += 64)
            {
                g.drawSingleLineText(all.substring(i, i + 64), 4, y + 12);
                y += 17;
            }
        });
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() < 0.5f)
                ++ink;
    // More than 3000 dark pixels shows that glyphs were actually drawn.
    EXPECT_GT(ink, 3000);
    twtest::writeArtifact(image, "typeface-specimen");
}
