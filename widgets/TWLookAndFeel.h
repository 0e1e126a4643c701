#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The drawing style shared by every widget and the editor: the two embedded "TessaroSans" cuts and the
// six fonts made from them, the theme and accent colour ids, the bitmap number glyphs of the dials and
// the shape drawing helpers. One instance, created on first use and deleted when JUCE shuts its GUI
// down; message thread only.
class TWLookAndFeel : public juce::LookAndFeel_V2, public juce::DeletedAtShutdown
{
public:
    // Theme colours: defaults set here, overwritten by the product editor.
    enum ColourIds
    {
        outlineColourId = 0x10a0001,       // outlines of buttons, dials, sliders and displays
        textButtonColourId = 0x10a0002,    // copied to the text-button colour
        textButtonOnColourId = 0x10a0003,  // copied to the text-button on colour
        backgroundLowColourId = 0x10a0004, // lower end of the background gradient
        tintColourId = 0x10a0005,          // tint of label images, dials, menu items
        darkShadeColourId = 0x10a0006,     // mixed into the three track shades
        textColourId = 0x10a0007,          // text, labels, polylines
        spareColour1Id = 0x10a0008,        // kept for editors; no widget reads it
        spareColour2Id = 0x10a0009,        // kept for editors; no widget reads it
        spareColour3Id = 0x10a000a,        // kept for editors; no widget reads it
        textOverBackgroundColourId = 0x10a000b,
        trackLightColourId = 0x10a000c,
        trackColourId = 0x10a000d, // also the button off colour
        trackDarkColourId = 0x10a000e,
        backgroundHighColourId = 0x10a000f, // upper end of the background gradient
        highlightColourId = 0x10a0010,      // menu items, alternative labels, separator line

        // Fixed accents (there is no 0x10a002c).
        accentRedColourId = 0x10a002b,
        accentOrangeColourId = 0x10a002d,
        accentYellowColourId = 0x10a002e, // default button fill
        accentLimeColourId = 0x10a002f,
        accentGreenColourId = 0x10a0030, // scope
        accentTealColourId = 0x10a0031,
        accentBlueColourId = 0x10a0032, // product editor
        accentIndigoColourId = 0x10a0033,
        accentVioletColourId = 0x10a0034,
        accentMagentaColourId = 0x10a0035,
        accentPaleGreyColourId = 0x10a0036, // outlets
        accentPaleGrey2ColourId = 0x10a0037,
        accentDarkGreyColourId = 0x10a0038, // patcher
        accentSandColourId = 0x10a0039,
        accentBrownColourId = 0x10a003a,
    };

    // Widget colour ids that the look-and-feel seeds.
    static constexpr int patcherColourId = 0x1008900;
    static constexpr int separatorLineColourId = 0x1008a00;

    // Bits of the shape flags of makeRoundedRect and drawShadedShape.
    enum ShapeFlags
    {
        notchLeft = 0x001,
        squareTopLeft = 0x002,
        notchTop = 0x004,
        squareTopRight = 0x008,
        notchRight = 0x010,
        squareBottomRight = 0x020,
        notchBottom = 0x040,
        squareBottomLeft = 0x080,
        halo = 0x100,   // half-transparent white stroke under the fill
        sunken = 0x200, // darker gradient and an inner shadow
        glare = 0x400,  // radial highlight over the fill
        flat = 0x800,   // one fill colour instead of the gradient
        // A shape joined to a neighbour on one side squares that side's corners.
        joinedLeft = squareTopLeft | squareBottomLeft,
        joinedTop = squareTopLeft | squareTopRight,
        joinedRight = squareTopRight | squareBottomRight,
        joinedBottom = squareBottomRight | squareBottomLeft,
    };

    static constexpr int numFonts = 6;
    // Number glyph sizes 0 to 4: glyph height, the offset layouts add when placing a number, and the dial
    // diameter of each knob size.
    static constexpr int numSizes = 5;
    static constexpr int numberHeights[numSizes] = {6, 7, 8, 11, 13};
    static constexpr int numberOffsets[numSizes] = {1, 1, 1, 0, 1};
    static constexpr int dialDiameters[numSizes] = {27, 35, 41, 51, 67};
    // Glyphs of the sheet, in its order: digits, '.', '-', '+', '/', 'A', "ms" ('m'), "s", "Hz" ('H'),
    // "off" ('f').
    static constexpr int numGlyphs = 19;

    static TWLookAndFeel* getInstance();
    ~TWLookAndFeel() override;

    // Font n of the table (0 to 5); any other n gives font 0.
    const juce::Font& getFont(int n) const;

    void setDrawNumbers(bool shouldDraw) { drawNumbers = shouldDraw; }
    bool getDrawNumbers() const { return drawNumbers; }
    void setAnimate(bool shouldAnimate) { animate = shouldAnimate; }
    bool getAnimate() const { return animate; }

    // --- Number glyphs. Sizes outside 0 to 4 are clamped.
    static int getGlyphWidth(int glyph, int size);
    static int getDigitWidth(int size) { return getGlyphWidth(0, size); }
    static int getPointWidth(int size) { return getGlyphWidth(10, size); }
    // Glyph index drawn for a character, or -1.
    static int getGlyphIndex(juce::juce_wchar c);
    const juce::Image& getGlyphImage(int glyph, int size) const;

    // Text of a value: left-justified, padded with blanks to the digit count. Mode 1 shows a value
    // below 1e-5 as "f" (the off glyph); modes 2 to 7 add a line with the octave of a frequency ("A4");
    // a value that is not a number or infinite shows one '-' per digit.
    static juce::String formatNumber(float value, int digits, int precision, bool showSign, int mode);
    // Width reserved for a number of that layout.
    static int getNumberWidth(int digits, int precision, bool showSign, int size);
    // Width of the text of one value, each character followed by the spacing.
    static int getValueWidth(float value, int digits, int precision, bool showSign, int size, int spacing);
    // Draws text with the glyphs, tinted by the colour, top-left corner at (x, y). Glyph pixels are
    // multiplied into the colour's red, green and blue with alpha 235; the sheet's white stays clear.
    void drawNumber(juce::Graphics& g, const juce::String& text, int x, int y, int size, int spacing,
                    const juce::Colour& colour);

    // --- Shapes.
    // Appends one closed, pixel-snapped rounded rectangle; flags square corners and notch edges towards
    // the tip.
    static void makeRoundedRect(juce::Path& path, float x, float y, float w, float h, float cornerRadius,
                                int flags, float tipX = 0.0f, float tipY = 0.0f);
    // The widgets' shaded body: a vertical gradient from the fill colour, optional halo, inner shadow,
    // glare and an outline in the line colour.
    static void drawShadedShape(juce::Graphics& g, float x, float y, float w, float h, float cornerRadius,
                                const juce::Colour& fill, const juce::Colour& line, float lineThickness,
                                int flags, float tipX = 0.0f, float tipY = 0.0f);
    // A soft shadow: count 1-pixel lines fading out along the normal on the left of the direction.
    static void drawShadowLine(juce::Graphics& g, float x1, float y1, float x2, float y2,
                               const juce::Colour& colour, int count);

    // --- Replacements of the library's drawing (TWLookAndFeelReplacements.cpp).
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool mouseOver, bool buttonDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool mouseOver, bool buttonDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool mouseOver, bool buttonDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool mouseOver, bool buttonDown) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    juce::AttributedString createFileChooserHeaderText(const juce::String& title,
                                                       const juce::String& instructions) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool mouseOverBar,
                               juce::MenuBarComponent&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool mouseButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawResizableWindowBorder(juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow&) override;
    void fillTabButtonShape(juce::TabBarButton&, juce::Graphics&, const juce::Path&, bool mouseOver,
                            bool mouseDown) override;
    void drawTabButtonText(juce::TabBarButton&, juce::Graphics&, bool mouseOver, bool mouseDown) override;

    // Size of a tooltip showing the text: the laid-out text plus 14 by 10 pixels.
    void getTooltipSize(const juce::String& tipText, int& width, int& height);
    // Tick box on whole pixels; the library's float version rounds into this one.
    virtual void drawTickBox(juce::Graphics&, juce::Component&, int x, int y, int w, int h, bool ticked,
                             bool isEnabled, bool mouseOver, bool buttonDown);
    // A file-browser row of our own signature (the library's browser keeps its own drawing).
    using juce::LookAndFeel_V2::drawFileBrowserRow;
    virtual void drawFileBrowserRow(juce::Graphics&, int width, int height, const juce::String& fileName,
                                    juce::Image* icon, const juce::String& fileSizeDescription,
                                    const juce::String& fileTimeDescription, bool isDirectory,
                                    bool isItemSelected);

private:
    TWLookAndFeel();
    void setDefaultColours();
    void loadTypefaces();
    void cutGlyphSheet();

    static TWLookAndFeel* instance;

    juce::Typeface::Ptr typefaceA, typefaceB;
    std::array<juce::Font, numFonts> fonts;
    juce::Image glyphImages[numSizes][numGlyphs];
    juce::Image scratch;
    bool drawNumbers = true;
    bool animate = false;

    JUCE_DECLARE_NON_COPYABLE(TWLookAndFeel)
};
