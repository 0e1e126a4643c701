/*
 * Provides one shared look-and-feel for the widget set. Its constructor fills the theme colours,
 * builds six fonts from two embedded typefaces and cuts an embedded sheet of number glyphs into
 * one image per size and glyph. formatNumber and formatPlain turn values into strings, and
 * drawNumber renders them from those glyph images, tinting each glyph into a shared scratch image
 * before copying it out; getNumberWidth and getValueWidth measure the same layouts. The shape
 * helpers build pixel-snapped rounded outlines with optional notches and paint them with
 * gradients, inner shading, glare and outlines.
 */
#include "widgets/TWLookAndFeel.h"

#include "TWResources.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Set by getInstance and cleared by the destructor, so a new instance can be made after the old
// one is deleted.
TWLookAndFeel* TWLookAndFeel::instance = nullptr;

namespace
{
// Cell widths of the glyph sheet by glyph and size.
constexpr int glyphWidths[TWLookAndFeel::numGlyphs][TWLookAndFeel::numSizes] = {
    {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10}, {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10},    {5, 6, 7, 8, 10},
    {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10}, {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10},    {5, 6, 7, 8, 10},
    {3, 3, 3, 3, 4},      {5, 6, 7, 8, 10}, {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10},    {7, 8, 9, 10, 12},
    {10, 14, 17, 19, 23}, {5, 6, 7, 8, 10}, {10, 11, 14, 17, 21}, {12, 15, 18, 21, 26}};

constexpr int glyphAlpha = 235;

// Sizes outside 0 to numSizes − 1 take the nearest end, so every lookup by size stays inside the
// tables.
int clampSize(int size) { return juce::jlimit(0, TWLookAndFeel::numSizes - 1, size); }

juce::Colour hsb(float h, float s, float b) { return juce::Colour(h, s, b, 1.0f); }

// Digit count of a number layout: the digits, raised so that the precision's digits and one before the
// point fit.
int digitCount(int digits, int precision)
{
    int n = digits;
    // For example, 3 digits with precision 2 stay 3, while 2 digits with precision 3 become 4.
    if (precision > 0 && precision + 1 >= digits)
        n = precision + 1;
    return juce::jmax(0, n);
}

// printf's "%-+0<width>.<precision>f" (without the + when no sign is shown) with '.' for the point
// whatever the process locale: the glyph sheet has no comma. A negative value that prints as zero prints
// as zero.
juce::String printValue(double value, int width, int precision, bool showSign)
{
    precision = juce::jmax(0, precision);
    // A fixed-format double needs at most about max_exponent10 integer digits plus the sign, the
    // point and the precision digits, so to_chars always fits.
    std::vector<char> buffer((size_t)(std::numeric_limits<double>::max_exponent10 + precision + 8));
    const auto print = [&](double v)
    {
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                       std::chars_format::fixed, precision)
                             .ptr;
        return std::string(buffer.data(), end);
    };
    auto text = print(value);
    // Text made only of '-', '0' and '.' is a negative zero: −0.001 at precision 2 prints "-0.00"
    // and is reprinted as "0.00".
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text = print(0.0);
    if (showSign && text[0] != '-')
        text.insert(0, 1, '+');
    // Padding goes on the right; text longer than the width is never cut.
    if ((int)text.size() < width)
        text.append((size_t)(width - (int)text.size()), ' ');
    return juce::String(text);
}

// The plain layout: n digits, the precision reduced so that the integer digits fit in n, never below 0.
juce::String formatPlain(float value, int digits, int precision, bool showSign)
{
    const int n = digitCount(digits, precision);
    // NaN and infinities become n dashes, at least one.
    if (!std::isfinite(value))
        return juce::String::repeatedString("-", juce::jmax(1, n));
    const double integerPart = std::abs(std::trunc((double)value));
    // m counts the integer digits: 123.456 gives m = ceil(log10 124) = 3, and anything below 1
    // gives 0.
    const int m = (int)std::ceil(std::log10(integerPart + 1.0));
    // With 4 digits and precision 2, 123.456 has 4 < 2 + 3, so p = 4 − 3 = 1 and it prints
    // "123.5"; 0.5 keeps p = 2 and prints "0.50". When the integer digits alone exceed n, p is 0
    // and the text grows rather than being cut.
    const int p = juce::jmax(0, n < precision + m ? n - m : precision);
    return printValue((double)value, n, p, showSign);
}
} // namespace

TWLookAndFeel* TWLookAndFeel::getInstance()
{
    // Created on first use.
    if (instance == nullptr)
        instance = new TWLookAndFeel();
    return instance;
}

TWLookAndFeel::TWLookAndFeel()
{
    // Once these steps have run, the glyph images and the scratch image that drawNumber needs
    // exist.
    setDefaultColours();
    loadTypefaces();
    cutGlyphSheet();
}

// The desktop and the components hold their look-and-feel by weak reference and let go of it by
// themselves. The desktop is not asked: at shutdown it may be deleted already, and asking would make a new
// one that nothing deletes.
TWLookAndFeel::~TWLookAndFeel()
{
    if (instance == this)
        instance = nullptr;
}

void TWLookAndFeel::setDefaultColours()
{
    // Theme colours, in this order so that the mixed shades read the ids already set.
    setColour(tintColourId, hsb(0.58f, 0.0f, 0.55f));
    setColour(backgroundLowColourId, hsb(0.58f, 0.0f, 0.65f));
    setColour(backgroundHighColourId, hsb(0.58f, 0.0f, 0.85f));
    setColour(highlightColourId, hsb(0.68f, 1.0f, 0.3f));
    setColour(textColourId, hsb(0.68f, 0.0f, 0.05f));
    setColour(outlineColourId, hsb(0.68f, 0.0f, 0.15f));
    setColour(darkShadeColourId, hsb(0.68f, 0.0f, 0.10f));
    setColour(spareColour3Id, hsb(0.58f, 0.0f, 0.70f));
    setColour(spareColour1Id, juce::Colour(0xffc0c0bc));
    setColour(spareColour2Id, hsb(0.15f, 0.0f, 0.9f));
    setColour(textButtonColourId, juce::Colour(0xeeeeeeee));
    setColour(textButtonOnColourId, juce::Colour(0xcc666666));
    const auto low = findColour(backgroundLowColourId);
    const auto dark = findColour(darkShadeColourId);
    // Text over the background is the text colour with the low background laid over it at half
    // alpha.
    setColour(textOverBackgroundColourId, findColour(textColourId).overlaidWith(low.withAlpha(0.5f)));
    // The three track shades lay the dark shade over the low background at 40, 50 and 60 percent.
    setColour(trackLightColourId, low.overlaidWith(dark.withAlpha(0.4f)));
    setColour(trackColourId, low.overlaidWith(dark.withAlpha(0.5f)));
    setColour(trackDarkColourId, low.overlaidWith(dark.withAlpha(0.6f)));

    setColour(accentRedColourId, hsb(0.99f, 0.59f, 0.92f));
    setColour(accentOrangeColourId, hsb(0.06f, 0.57f, 0.90f));
    setColour(accentYellowColourId, hsb(0.16f, 0.50f, 0.88f));
    setColour(accentLimeColourId, hsb(0.26f, 0.42f, 0.84f));
    setColour(accentGreenColourId, hsb(0.36f, 0.36f, 0.80f));
    setColour(accentTealColourId, hsb(0.46f, 0.42f, 0.82f));
    setColour(accentBlueColourId, hsb(0.56f, 0.55f, 0.85f));
    setColour(accentIndigoColourId, hsb(0.66f, 0.47f, 0.95f));
    setColour(accentVioletColourId, hsb(0.72f, 0.50f, 0.96f));
    setColour(accentMagentaColourId, hsb(0.84f, 0.55f, 0.92f));
    setColour(accentPaleGreyColourId, hsb(0.60f, 0.10f, 0.85f));
    setColour(accentPaleGrey2ColourId, hsb(0.60f, 0.10f, 0.85f));
    setColour(accentDarkGreyColourId, hsb(0.60f, 0.10f, 0.45f));
    setColour(accentSandColourId, hsb(0.10f, 0.30f, 0.80f));
    setColour(accentBrownColourId, hsb(0.10f, 0.35f, 0.65f));

    // The library's own widgets, then ids of our widgets seeded from the theme.
    setColour(juce::TextButton::buttonColourId, findColour(textButtonColourId));
    setColour(juce::TextButton::buttonOnColourId, findColour(textButtonOnColourId));
    setColour(juce::TextButton::textColourOffId, juce::Colours::black);
    setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    // Copies whatever the ComboBox outline id holds at this point.
    setColour(juce::ListBox::outlineColourId, findColour(juce::ComboBox::outlineColourId));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff335599));
    setColour(juce::ScrollBar::backgroundColourId, juce::Colours::black);
    setColour(juce::ProgressBar::backgroundColourId, juce::Colours::white.withAlpha(0.6f));
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff008000).withAlpha(0.7f));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xffeef5f8));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xbfa4c2ce));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    setColour(juce::TextEditor::focusedOutlineColourId, findColour(juce::TextButton::buttonColourId));
    setColour(patcherColourId, juce::Colours::white.withAlpha(0.0f));
    setColour(separatorLineColourId, findColour(highlightColourId));
}

void TWLookAndFeel::loadTypefaces()
{
    // The streams are zlib-compressed custom typefaces; the typeface reader decompresses them itself.
    juce::MemoryInputStream streamA(TWResources::TessaroSansA_jtf, (size_t)TWResources::TessaroSansA_jtfSize,
                                    true);
    typefaceA = new juce::CustomTypeface(streamA);
    juce::MemoryInputStream streamB(TWResources::TessaroSansB_jtf, (size_t)TWResources::TessaroSansB_jtfSize,
                                    false);
    typefaceB = new juce::CustomTypeface(streamB);

    auto make = [](const juce::Typeface::Ptr& face, float height, float kerning)
    {
        juce::Font font(face);
        font.setHeight(height);
        font.setExtraKerningFactor(kerning);
        font.setHorizontalScale(1.0f);
        return font;
    };
    // Fonts 0, 2 and 3 come from the first typeface and fonts 1, 4 and 5 from the second; each has
    // its horizontal scale reset to 1.
    fonts[0] = make(typefaceA, 13.0f, 0.0f);
    fonts[2] = make(typefaceA, 11.5f, 0.1f);
    fonts[3] = make(typefaceA, 11.5f, 0.0f);
    fonts[5] = make(typefaceB, 11.25f, 0.05f);
    fonts[1] = make(typefaceB, 13.25f, 0.04f);
    fonts[4] = make(typefaceB, 18.0f, 0.0f);
}

void TWLookAndFeel::cutGlyphSheet()
{
    const auto sheet =
        juce::ImageCache::getFromMemory(TWResources::NumberGlyphs_png, TWResources::NumberGlyphs_pngSize);
    int top = 0;
    for (int s = 0; s < numSizes; ++s)
    {
        const int h = numberHeights[s];
        int left = 0;
        for (int i = 0; i < numGlyphs; ++i)
        {
            const int w = glyphWidths[i][s];
            // Each glyph gets its own cleared ARGB image, so later reads need no offset into the
            // sheet.
            glyphImages[s][i] = juce::Image(juce::Image::ARGB, w, h, true);
            juce::Graphics g(glyphImages[s][i]);
            g.drawImage(sheet, 0, 0, w, h, left, top, w, h);
            left += w;
        }
        top += h;
    }
    // A 64-pixel square; drawNumber tints each glyph into its top-left corner.
    scratch = juce::Image(juce::Image::ARGB, 64, 64, false);
    scratch.clear(scratch.getBounds(), juce::Colours::white);
}

const juce::Font& TWLookAndFeel::getFont(int n) const
{
    // Indices outside the fonts fall back to font 0.
    return fonts[(size_t)(juce::isPositiveAndBelow(n, numFonts) ? n : 0)];
}

int TWLookAndFeel::getGlyphWidth(int glyph, int size)
{
    // Unknown glyphs measure 0; the size is clamped.
    return juce::isPositiveAndBelow(glyph, numGlyphs) ? glyphWidths[glyph][clampSize(size)] : 0;
}

int TWLookAndFeel::getGlyphIndex(juce::juce_wchar c)
{
    // Digits map to glyphs 0 to 9 and the listed symbols to 10 to 18; any other character has no
    // glyph.
    if (c >= '0' && c <= '9')
        return (int)(c - '0');
    switch (c)
    {
    case '.':
        return 10;
    case '-':
        return 11;
    case '+':
        return 12;
    case '/':
        return 13;
    case 'A':
        return 14;
    case 'm':
        return 15;
    case 's':
        return 16;
    case 'H':
        return 17;
    case 'f':
        return 18;
    default:
        return -1;
    }
}

const juce::Image& TWLookAndFeel::getGlyphImage(int glyph, int size) const
{
    // Both indices are clamped, so an unknown glyph (−1) gives glyph 0.
    return glyphImages[clampSize(size)][juce::jlimit(0, numGlyphs - 1, glyph)];
}

juce::String TWLookAndFeel::formatNumber(float value, int digits, int precision, bool showSign, int mode)
{
    // Non-finite values take the dash layout in every mode.
    if (!std::isfinite(value))
        return formatPlain(value, digits, precision, showSign);

    if (mode >= 2 && mode <= 7)
    {
        // Pitch: the frequency, then the octave of A it lies in. No octave exists at or below 0 Hz.
        auto text = printValue((double)value, 5, 1, false);
        // 440 Hz prints "440.0\nA4", since log2(440 / 27.5) = 4; truncation goes towards zero, so
        // 20 Hz, at about −0.46, also gives A0.
        if (value > 0.0f)
            text << "\nA" << (int)std::trunc(std::log2((double)value / 27.5));
        return text;
    }

    auto text = formatPlain(value, digits, precision, showSign);
    // For values within 1e-5 of zero, mode 0 with a sign blanks the sign character, so "+0.00"
    // becomes " 0.00", and mode 1 replaces the whole text with "f".
    if (std::abs(value) < 1e-5f)
    {
        if (mode == 0 && showSign)
            text = " " + text.substring(1);
        else if (mode == 1)
            text = "f";
    }
    return text;
}

int TWLookAndFeel::getNumberWidth(int digits, int precision, bool showSign, int size)
{
    const int digit = getDigitWidth(size);
    // The sign takes a digit's width, the point takes its own width when there is a fractional
    // part, and then come digitCount digits.
    return (precision > 0 ? getPointWidth(size) : 0) + (showSign ? digit : 0) +
           digitCount(digits, precision) * digit;
}

int TWLookAndFeel::getValueWidth(float value, int digits, int precision, bool showSign, int size, int spacing)
{
    const auto text = formatPlain(value, digits, precision, showSign);
    int width = 0;
    for (auto c : text)
    {
        // Every character adds the spacing; padding spaces add nothing more, while digits, signs
        // and the point add their glyph widths.
        width += spacing;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-')
            width += getDigitWidth(size);
        else if (c == '.')
            width += getPointWidth(size);
    }
    return width;
}

void TWLookAndFeel::drawNumber(juce::Graphics& g, const juce::String& text, int x, int y, int size,
                               int spacing, const juce::Colour& colour)
{
    size = clampSize(size);
    // Lines drop by one and a half number heights in whole pixels, so a height of 8 drops 12.
    const int lineDrop = numberHeights[size] * 6 / 4;
    int penX = x, penY = y;
    for (auto c : text)
    {
        if (c == '\n')
        {
            penX = x;
            penY += lineDrop;
            continue;
        }
        int advance = 0;
        const int glyph = getGlyphIndex(c);
        if (glyph >= 0)
        {
            const auto& image = glyphImages[size][glyph];
            const int w = image.getWidth(), h = image.getHeight();
            // Tint the glyph into the scratch image: its dark ink stays dark, its grey edges take the
            // colour, and the sheet's white becomes clear.
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                {
                    const auto p = image.getPixelAt(i, j);
                    const int maxChannel = juce::jmax(p.getRed(), p.getGreen(), p.getBlue());
                    // A brightest channel above 0.99 × 255, that is 253 or more, counts as sheet
                    // background and is cleared.
                    if ((float)maxChannel / 255.0f > 0.99f)
                    {
                        scratch.setPixelAt(i, j, juce::Colours::transparentBlack);
                        continue;
                    }
                    // Channels are multiplied by the colour and shifted by 8 bits, so black ink
                    // stays black and grey edges take the tint; every inked pixel gets alpha 235.
                    scratch.setPixelAt(i, j,
                                       juce::Colour((juce::uint8)((p.getRed() * colour.getRed()) >> 8),
                                                    (juce::uint8)((p.getGreen() * colour.getGreen()) >> 8),
                                                    (juce::uint8)((p.getBlue() * colour.getBlue()) >> 8),
                                                    (juce::uint8)glyphAlpha));
                }
            // Only the glyph's w × h corner of the scratch image is copied, so pixels left over
            // from a larger earlier glyph never show.
            g.drawImage(scratch, penX, penY, w, h, 0, 0, w, h);
            // The advance is the table width for the clamped size, the same width the glyph image
            // was cut with.
            advance = glyphWidths[glyph][size];
        }
        else if (c == ' ')
        {
            advance = getDigitWidth(size);
        }
        // Characters with no glyph, other than space and newline, still advance by the spacing.
        penX += advance + spacing;
    }
}

// --- Shapes

namespace
{
// Floor plus 0.5 puts a coordinate on a pixel centre: 3.7 and 3.2 both become 3.5.
float snap(float v) { return std::floor(v) + 0.5f; }

// A straight edge from the current point to (x2, y2), or one with a triangular notch whose tip is at the
// snapped tip point and whose base half-width is the tip's distance from the edge, at most half the edge.
void edgeTo(juce::Path& path, float x2, float y2, bool notch, float tipX, float tipY)
{
    if (!notch)
    {
        path.lineTo(x2, y2);
        return;
    }
    // Take a top edge from (0.5, 0.5) to (20.5, 0.5) with its tip at (10, −5): the midpoint is
    // (10.5, 0.5), the tip snaps to (10.5, −4.5), a = min(5, 10) = 5 and b = 0, so the notch
    // leaves the edge at x 5.5, reaches the tip and returns at 15.5.
    const auto from = path.getCurrentPosition();
    const float x1 = from.x, y1 = from.y;
    const float mx = (x1 + x2) * 0.5f, my = (y1 + y2) * 0.5f;
    const float tx = snap(tipX), ty = snap(tipY);
    float a = juce::jmin(std::trunc(std::abs(my - ty)), std::trunc(std::abs(x2 - x1)) * 0.5f);
    float b = juce::jmin(std::trunc(std::abs(mx - tx)), std::trunc(std::abs(y2 - y1)) * 0.5f);
    // The signs put the first base point before the midpoint in the direction of travel, whichever
    // way the edge runs.
    if (x1 < x2)
        a = -a;
    if (y1 < y2)
        b = -b;
    path.lineTo(snap(mx + std::floor(a)), snap(my + std::floor(b)));
    path.lineTo(tx, ty);
    path.lineTo(snap(mx - std::floor(a)), snap(my - std::floor(b)));
    path.lineTo(x2, y2);
}

juce::PathStrokeType strokeOf(float thickness)
{
    return juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}
} // namespace

void TWLookAndFeel::makeRoundedRect(juce::Path& path, float x, float y, float w, float h, float cornerRadius,
                                    int flags, float tipX, float tipY)
{
    const float pi = juce::MathConstants<float>::pi;
    // The outline runs clockwise from the top-left; corners snap to pixel centres, and width and
    // height are floored to whole pixels.
    const float x0 = snap(x), y0 = snap(y);
    const float x1 = x0 + std::floor(w), y1 = y0 + std::floor(h);
    const float r = cornerRadius, d = 2.0f * r;

    if ((flags & squareTopLeft) != 0)
    {
        path.startNewSubPath(x0, y0);
    }
    else
    {
        path.startNewSubPath(x0, y0 + r);
        // JUCE measures arc angles clockwise from twelve o'clock, so 1.5π to 2π sweeps the corner
        // from its left side to its top; the arc joins on from the current point rather than
        // starting a new sub-path.
        path.addArc(x0, y0, d, d, 1.5f * pi, 2.0f * pi);
    }

    if ((flags & squareTopRight) != 0)
    {
        // Every notched edge points its notch at the same tip.
        edgeTo(path, x1, y0, (flags & notchTop) != 0, tipX, tipY);
    }
    else
    {
        edgeTo(path, x1 - r, y0, (flags & notchTop) != 0, tipX, tipY);
        path.addArc(x1 - d, y0, d, d, 0.0f, 0.5f * pi);
    }

    if ((flags & squareBottomRight) != 0)
    {
        edgeTo(path, x1, y1, (flags & notchRight) != 0, tipX, tipY);
    }
    else
    {
        edgeTo(path, x1, y1 - r, (flags & notchRight) != 0, tipX, tipY);
        path.addArc(x1 - d, y1 - d, d, d, 0.5f * pi, pi);
    }

    if ((flags & squareBottomLeft) != 0)
    {
        edgeTo(path, x0, y1, (flags & notchBottom) != 0, tipX, tipY);
    }
    else
    {
        edgeTo(path, x0 + r, y1, (flags & notchBottom) != 0, tipX, tipY);
        path.addArc(x0, y1 - d, d, d, pi, 1.5f * pi);
    }

    // The left edge ends where the outline began: at the corner when it is square, else at the start of
    // the top-left arc (running on to the corner point would leave a spike over the rounded corner).
    if ((flags & notchLeft) != 0)
        edgeTo(path, x0, (flags & squareTopLeft) != 0 ? y0 : y0 + r, true, tipX, tipY);
    path.closeSubPath();
}

void TWLookAndFeel::drawShadedShape(juce::Graphics& g, float x, float y, float w, float h, float cornerRadius,
                                    const juce::Colour& fill, const juce::Colour& line, float lineThickness,
                                    int flags, float tipX, float tipY)
{
    // Nothing is drawn when both the fill and the line are almost transparent.
    if (fill.getFloatAlpha() < 0.05f && line.getFloatAlpha() < 0.05f)
        return;

    const auto white = juce::Colours::white;
    // The fill's saturation is raised by 0.06, capped at 0.99; the gradient stops are that colour
    // lightened with white or darkened with a deep shade of the fill's hue.
    const float s2 = juce::jmin(fill.getSaturation() + 0.06f, 0.99f);
    const auto base = fill.withSaturation(s2);
    const auto dark = fill.withSaturation(0.99f).withBrightness(0.25f);
    const auto c5 = fill.withAlpha(1.0f).withSaturation(s2);
    const auto c6 = base.overlaidWith(white.withAlpha(0.1f));
    const auto c7 = base.overlaidWith(white.withAlpha(0.2f));
    const auto c8 = base.overlaidWith(dark.withAlpha(0.1f));
    const auto c9 = base.overlaidWith(dark.withAlpha(0.2f));
    const auto glareColour = fill.overlaidWith(white.withAlpha(0.5f)).withAlpha(0.25f);
    const auto halfFill = fill.withAlpha(0.5f);
    const auto halfLine = line.withAlpha(0.5f);
    // The light band is 2 pixels high but at least an eighth of the shape; capped at half so that the
    // gradient's stops stay in order on very low shapes.
    const float k = h > 0.0f ? juce::jlimit(0.125f, 0.5f, 2.0f / h) : 0.5f;

    juce::Path path;
    makeRoundedRect(path, x, y, w, h, cornerRadius, flags, tipX, tipY);

    // By default the top is lighter and the bottom slightly darker; sunken swaps in darker stops,
    // and flat uses a single colour. The k stops fall at 0.25 and 0.75 for a height of 8, at 0.125
    // and 0.875 for 40, and both at 0.5 for 2.
    juce::Colour g0 = c7, g1 = c6, g2 = c5, g3 = c8;
    if ((flags & sunken) != 0)
    {
        g0 = c8;
        g1 = c8;
        g2 = c9;
        g3 = c9;
    }
    if ((flags & flat) != 0)
        g0 = g2 = g3 = g1;

    // The halo is stroked before the fill, which then covers its inner half and leaves a pale rim
    // outside the outline.
    if ((flags & halo) != 0 && lineThickness > 0.05f)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(white.withAlpha(0.5f));
        g.strokePath(path, strokeOf(lineThickness));
    }

    if (h > 0.0f)
    {
        // The gradient runs vertically, from the top to one pixel below the bottom.
        juce::ColourGradient gradient(g0, 0.0f, y, g3, 0.0f, y + h + 1.0f, false);
        gradient.addColour(k, g1);
        gradient.addColour(1.0 - k, g2);
        g.setGradientFill(gradient);
        g.fillPath(path);
    }

    if ((flags & sunken) != 0)
    {
        // Rings stroked inside the shape, each pass restroking the earlier ones, so the shadow deepens
        // towards the edge.
        const float n = 0.25f * w;
        // A quarter of the width sets the ring count: width 100 hits the maximum of 8 rings with
        // offset 2, while width 20 gives 5 rings, offset 1 and strength steps of 0.2.
        int steps;
        float offset, step;
        if (n > 8.0f)
        {
            steps = 8;
            offset = 2.0f;
            step = 0.125f;
        }
        else
        {
            steps = (int)n;
            offset = std::trunc((float)steps * 0.25f);
            step = steps > 0 ? 1.0f / (float)steps : 0.0f;
        }
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(path);
        juce::Path rings;
        for (int i = 0; i < steps; ++i)
        {
            const float fi = (float)i;
            // Each ring is twice the shape's height and clipped to the shape, so its lower part
            // falls outside and only the top and sides are shaded; ring i sits i pixels inside a
            // rectangle widened by offset on each side.
            makeRoundedRect(rings, x + fi - offset, y + fi, w - 2.0f * fi + 2.0f * offset, 2.0f * h,
                            cornerRadius + fi, flags, tipX, tipY);
            const float strength = (float)(steps - i) * step;
            // Strength falls linearly and alpha falls with its cube: the outermost ring is stroked
            // at 0.2, the innermost of 8 at 0.2 × (1/8)³.
            g.setColour(line.withAlpha(0.2f * strength * strength * strength));
            g.strokePath(rings, strokeOf(2.0f));
        }
    }

    if ((flags & glare) != 0)
    {
        // A radial glare from the shape's centre to its top-left corner: the glare colour in the
        // middle, the fill at half alpha at three quarters, and the line colour at half alpha at
        // the edge.
        juce::ColourGradient gradient(glareColour, x + (w + 1.0f) * 0.5f, y + (h + 1.0f) * 0.5f, halfLine, x,
                                      y, true);
        gradient.addColour(0.75, halfFill);
        g.setGradientFill(gradient);
        g.fillPath(path);
    }

    // The outline is stroked last, on top of all the shading.
    if (lineThickness > 0.05f && line.getFloatAlpha() > 0.05f)
    {
        g.setColour(line);
        g.strokePath(path, strokeOf(lineThickness));
    }
}

void TWLookAndFeel::drawShadowLine(juce::Graphics& g, float x1, float y1, float x2, float y2,
                                   const juce::Colour& colour, int count)
{
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Zero-length lines and non-positive counts draw nothing.
    if (count <= 0 || length <= 0.0f)
        return;
    // The unit normal (−dy, dx) points down the screen for a line running right, so each copy
    // steps one pixel that way.
    const float nx = -dy / length, ny = dx / length;
    for (int k = count; k >= 1; --k)
    {
        // The first line is the strongest: with count 4 the alphas are 0.4, 0.225, 0.1 and 0.025.
        const float strength = (float)k / (float)count;
        g.setColour(colour.withAlpha(0.4f * strength * strength));
        g.drawLine(x1, y1, x2, y2, 1.0f);
        x1 += nx;
        y1 += ny;
        x2 += nx;
        y2 += ny;
    }
}
