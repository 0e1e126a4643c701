// TWLookAndFeel's drawing of the library's stock components: buttons, menus, tooltips, combo boxes,
// alert boxes, tabs and windows, in the theme colours.
#include "widgets/TWLookAndFeel.h"

namespace
{
constexpr float tooltipFontHeight = 13.0f;
constexpr float tooltipMaxWidth = 400.0f;

// The tooltip text laid out as the library lays it out, so our size and drawing agree.
juce::TextLayout layoutTooltip(const juce::String& text, juce::Colour colour)
{
    // Lays the text out centred, in a bold font of tooltipFontHeight, wrapped with balanced line
    // lengths at tooltipMaxWidth; getTooltipSize and drawTooltip both call this, so the measured
    // box and the drawn text always match.
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.append(text, juce::Font(tooltipFontHeight, juce::Font::bold), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, tooltipMaxWidth);
    return layout;
}
} // namespace

void TWLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                         const juce::Colour& backgroundColour, bool mouseOver,
                                         bool buttonDown)
{
    // A disabled button keeps its shape but draws the fill and the outline at a quarter of their
    // alpha.
    const float alpha = button.isEnabled() ? 1.0f : 0.25f;
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    // Sides that meet a neighbour reach the edge; free sides leave a pixel for the outline.
    const int insetLeft = left ? 0 : 1, insetRight = right ? 0 : 1;
    const int insetTop = top ? 0 : 1, insetBottom = bottom ? 0 : 1;
    // Worked example: a free 60 by 20 button gives x = 1, y = 1, w = 58 and h = 20 - 1 - 1 - 1 =
    // 17, so the height always gives up one more pixel than the insets alone.
    const float x = (float)insetLeft, y = (float)insetTop;
    const float w = (float)(button.getWidth() - insetLeft - insetRight);
    const float h = (float)(button.getHeight() - 1 - insetTop - insetBottom);

    auto fill = backgroundColour;
    // Hover brightens by 0.1 in HSB and keeps hue, saturation and alpha; a brightness of 0.95 is
    // clamped to 1.0.
    if (mouseOver)
        fill = juce::Colour(fill.getHue(), fill.getSaturation(),
                            juce::jmin(1.0f, fill.getBrightness() + 0.1f), fill.getFloatAlpha());
    fill = fill.withMultipliedAlpha(alpha);
    const auto line = findColour(outlineColourId).withMultipliedAlpha(alpha);

    // The halo is always drawn, the sunken look only while pressed; each connected side squares
    // both of its corners, so buttons in a row meet with flat edges.
    int flags = halo | (buttonDown ? sunken : 0);
    if (left)
        flags |= joinedLeft;
    if (top)
        flags |= joinedTop;
    if (right)
        flags |= joinedRight;
    if (bottom)
        flags |= joinedBottom;
    // Corner radius 2.5 and outline 0.65 are fixed here for every button.
    drawShadedShape(g, x, y, w, h, 2.5f, fill, line, 0.65f, flags, 0.0f, 0.0f);
}

void TWLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text is drawn twice, offset by one pixel: first a faint white copy one pixel lower as an
    // embossed edge, then the real text over it.
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);

    const int width = button.getWidth(), height = button.getHeight();
    // yIndent is at most 4: a 20-pixel button gives min(4, 6) = 4, a 10-pixel one gives min(4, 3)
    // = 3.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int cornerSize = juce::jmin(width, height) / 2;
    // A connected side takes a quarter of cornerSize instead of half, and both indents are capped
    // by 60% of the font height; for an 80 by 20 free button with a 12-pixel font, cornerSize =
    // 10, so each indent is min(7, 2 + 5) = 7.
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;
    const bool enabled = button.isEnabled();

    // The white shadow drops to alpha 0.0625 when disabled, so it almost disappears along with the
    // dimmed text.
    g.setColour(juce::Colours::white.withMultipliedAlpha(enabled ? 0.25f : 0.0625f));
    // At most two lines, squeezed horizontally to 70% before truncating.
    g.drawFittedText(button.getButtonText(), leftIndent, yIndent + 1, textWidth, height - 2 * yIndent,
                     juce::Justification::centred, 2, 0.7f);

    // The off colour whatever the toggle state: the fill already shows it.
    g.setColour(
        button.findColour(juce::TextButton::textColourOffId).withMultipliedAlpha(enabled ? 1.0f : 0.25f));
    g.drawFittedText(button.getButtonText(), leftIndent, yIndent, textWidth, height - 2 * yIndent,
                     juce::Justification::centred, 2, 0.7f);
}

void TWLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool mouseOver,
                                     bool buttonDown)
{
    const int width = button.getWidth(), height = button.getHeight();
    // hasKeyboardFocus(true) also counts focus held by a child of the button.
    if (button.hasKeyboardFocus(true))
    {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, width, height);
    }

    // The tick box is square and at most 20 pixels, vertically centred: a 24-pixel-high button
    // gives tick = 20 at y = 2.
    const int tick = juce::jmin(20, height - 4);
    drawTickBox(g, button, 4, (height - tick) / 2, tick, tick, button.getToggleState(), button.isEnabled(),
                mouseOver, buttonDown);

    auto colour = button.findColour(juce::ToggleButton::textColourId);
    if (!button.isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    g.setFont(juce::jmin(15.0f, (float)height * 0.6f));
    // The label starts 5 pixels right of the tick box's width and may wrap to up to 10 lines.
    g.drawFittedText(button.getButtonText(), tick + 5, 4, width - tick - 7, height - 8,
                     juce::Justification::centredLeft, 10, 0.7f);
}

void TWLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                float h, bool ticked, bool isEnabled, bool mouseOver, bool buttonDown)
{
    // Rounds each coordinate and forwards to the int overload, so the library's float calls and
    // this class's own calls draw the same tick box.
    drawTickBox(g, component, juce::roundToInt(x), juce::roundToInt(y), juce::roundToInt(w),
                juce::roundToInt(h), ticked, isEnabled, mouseOver, buttonDown);
}

void TWLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, int x, int y, int w, int h,
                                bool ticked, bool isEnabled, bool mouseOver, bool buttonDown)
{
    // The sphere's diameter is 70% of the box width; it sits at the left edge and is centred
    // vertically in h.
    const float size = 0.7f * (float)w;
    // Outline thickness: 1.1 on hover or press, 0.5 at rest, 0.3 when disabled.
    const float thickness = isEnabled ? (mouseOver || buttonDown ? 1.1f : 0.5f) : 0.3f;
    // The colour is the component's own text-button colour, with saturation raised by 1.3 and
    // alpha halved when disabled.
    const auto colour = component.findColour(juce::TextButton::buttonColourId)
                            .withMultipliedAlpha(isEnabled ? 1.0f : 0.5f)
                            .withMultipliedSaturation(1.3f);
    drawGlassSphere(g, (float)x, (float)y + ((float)h - size) * 0.5f, size, colour, thickness);

    if (ticked)
    {
        // The tick is drawn in a 9 by 9 unit space and scaled to w and h: with w = h = 18 the
        // scale is 2, so the tick spans 3 to 12 across and 0 to 12 down from (x, y).
        juce::Path tick;
        tick.startNewSubPath(1.5f, 3.0f);
        tick.lineTo(3.0f, 6.0f);
        tick.lineTo(6.0f, 0.0f);
        g.setColour(isEnabled ? juce::Colours::black : juce::Colour(0xff808080));
        g.strokePath(
            tick, juce::PathStrokeType(2.5f),
            juce::AffineTransform::scale((float)w / 9.0f, (float)h / 9.0f).translated((float)x, (float)y));
    }
}

void TWLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                 const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    const auto background = alert.findColour(juce::AlertWindow::backgroundColourId);
    g.fillAll(background);

    // Icon size: an alert 200 high gives min(220, 130) = 130; with extra components or more than
    // two buttons and a 60-high text area it shrinks to min(130, 110) = 110.
    int size = juce::jmin(alert.getHeight() + 20, 130);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        size = juce::jmin(size, textArea.getHeight() + 50);
    // The icon overhangs the top-left corner.
    const int o = -(size / 10);
    const auto iconArea = juce::Rectangle<int>(o, o, size, size).toFloat();
    const float s = (float)size;
    const auto type = alert.getAlertType();

    int iconSpace = 0;
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        juce::String symbol;
        auto textArea2 = iconArea;
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            juce::Path triangle;
            triangle.addTriangle(iconArea.getX() + s * 0.5f, iconArea.getY(), iconArea.getRight(),
                                 iconArea.getBottom(), iconArea.getX(), iconArea.getBottom());
            // The icon shapes are the background overlaid with a translucent tint, so they stay
            // pale on any alert background colour.
            g.setColour(background.overlaidWith(juce::Colour(0x33ff0000)));
            g.fillPath(triangle.createPathWithRoundedCorners(5.0f));
            symbol = "!";
            // The taller text box moves the centred "!" down by s/16, towards the triangle's wider
            // lower part.
            textArea2 = textArea2.withHeight(s + s / 8.0f);
        }
        else
        {
            // Every icon type other than warning and none comes here; info gets "i" on a blue
            // tint, the rest "?" on a darkened gold tint.
            const bool info = type == juce::MessageBoxIconType::InfoIcon;
            const auto tint =
                info ? juce::Colour(0x280000ff) : juce::Colour(0xffffd700).darker(0.4f).withAlpha(0.25f);
            g.setColour(background.overlaidWith(tint));
            g.fillEllipse(iconArea);
            symbol = info ? "i" : "?";
        }
        // The symbol is drawn in the background colour, so it reads as cut out of the tinted
        // shape.
        g.setColour(background);
        g.setFont(juce::Font(0.9f * s, juce::Font::bold));
        g.drawText(symbol, textArea2, juce::Justification::centred, false);
        // The fixed 80-pixel trim is only applied when an icon was drawn; without one the text
        // keeps the full area.
        iconSpace = 80;
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.withTrimmedLeft(iconSpace).toFloat());

    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    // A one-pixel outline around the whole window, drawn last so nothing covers it.
    g.drawRect(0, 0, alert.getWidth(), alert.getHeight());
}

juce::AttributedString TWLookAndFeel::createFileChooserHeaderText(const juce::String& title,
                                                                  const juce::String& instructions)
{
    // The dialog lays the header out itself; the title is plain and no larger than the instructions.
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    const auto colour = findColour(juce::FileChooserDialogBox::titleTextColourId);
    // Title and instructions share one 14-point font and colour, separated by a blank line.
    s.append(title + "\n\n", juce::Font(14.0f), colour);
    s.append(instructions, juce::Font(14.0f), colour);
    return s;
}

void TWLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Vertical gradient from the high background colour at the top to the low one at the bottom,
    // matching the theme background.
    g.setGradientFill(juce::ColourGradient(findColour(backgroundHighColourId), 0.0f, 0.0f,
                                           findColour(backgroundLowColourId), 0.0f, (float)height, false));
    g.fillRect(0, 0, width, height);
}

void TWLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                      bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                      const juce::String& text, const juce::String& shortcutKeyText,
                                      const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The saved state restores the origin, opacity and font when the method returns, including the
    // early return for separators.
    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(area.getPosition());
    const int width = area.getWidth(), height = area.getHeight();
    const auto shade = findColour(tintColourId);

    if (isSeparator)
    {
        // Integer halving plus 0.5 puts the line on a pixel centre: height 7 gives y = 3.5; the
        // half-alpha tint line below it gives an engraved look.
        const float y = (float)(height / 2) + 0.5f;
        g.setColour(findColour(highlightColourId));
        g.drawLine(5.5f, y, (float)width - 5.5f, y);
        g.setColour(shade.withMultipliedAlpha(0.5f));
        g.drawLine(5.5f, y + 1.0f, (float)width - 5.5f, y + 1.0f);
        return;
    }

    if (isHighlighted)
    {
        g.setColour(findColour(trackDarkColourId));
        // The highlight fill overshoots the item by one pixel on every side so adjacent
        // highlighted rows leave no gap.
        g.fillRect(-1, -1, width + 2, height + 2);
        g.setColour(shade);
    }
    else
    {
        // Without a highlight, an explicit item colour wins over the theme's highlight colour.
        g.setColour(textColour != nullptr ? *textColour : findColour(highlightColourId));
    }
    // Opacity 0.3 applies to everything drawn after this line: icon, tick, text, shortcut and
    // arrow.
    if (!isActive)
        g.setOpacity(0.3f);

    auto font = getPopupMenuFont();
    // The menu font (12) is capped at height / 1.3: a 14-pixel item gives 10.77, while the default
    // 16-pixel item leaves it at 12.
    if (font.getHeight() > (float)height / 1.3f)
        font.setHeight((float)height / 1.3f);
    g.setFont(font);
    // The left column for icon or tick is 5/4 of the item height, 20 pixels for a 16-pixel item.
    const int leftBorder = height * 5 / 4;

    if (icon != nullptr)
    {
        icon->drawWithin(g, juce::Rectangle<float>(2.0f, 1.0f, (float)(leftBorder - 4), (float)(height - 2)),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        // The tick is scaled into a box as tall as the font's ascent, centred vertically in the
        // left column.
        const float th = font.getAscent();
        const auto tick = getTickShape(1.0f);
        const juce::Rectangle<float> box(2.0f, (float)height * 0.5f - th * 0.5f, (float)(leftBorder - 4), th);
        g.fillPath(tick, tick.getTransformToScaleToFit(box, true));
    }

    g.drawFittedText(text, leftBorder, 0, width - leftBorder - 4, height, juce::Justification::centredLeft, 1,
                     0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        // Shortcut text is 75% of the font height, slightly narrowed, and right-aligned 8 pixels
        // from the edge; it shares the area with the item text.
        auto small = font;
        small.setHeight(font.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutKeyText, leftBorder, 0, width - leftBorder - 8, height,
                   juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // A right-pointing triangle 0.6 of the ascent high, starting 0.6 of the item height from
        // the right edge.
        const float arrowHeight = 0.6f * font.getAscent();
        const float x = (float)width - 0.6f * (float)height;
        const float midY = (float)height * 0.5f;
        juce::Path arrow;
        arrow.addTriangle(x, midY - arrowHeight * 0.5f, x, midY + arrowHeight * 0.5f, x + 0.6f * arrowHeight,
                          midY);
        g.fillPath(arrow);
    }
}

juce::Font TWLookAndFeel::getPopupMenuFont() { return juce::Font(12.0f); }

void TWLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool, int standardMenuItemHeight,
                                              int& idealWidth, int& idealHeight)
{
    // Separators are measured like items, so a menu keeps an even rhythm.
    const auto font = getPopupMenuFont();
    // With no standard height the item is round(12 * 1.3) = 16 high; the width adds twice the
    // height to the text width, room for the left column and the arrow.
    idealHeight =
        standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt(font.getHeight() * 1.3f);
    idealWidth = font.getStringWidth(text) + 2 * idealHeight;
}

void TWLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                          juce::MenuBarComponent& menuBar)
{
    // The bar uses the popup menu's background colour, slightly desaturated.
    const auto fill = menuBar.findColour(juce::PopupMenu::backgroundColourId).withMultipliedSaturation(0.9f);
    if (menuBar.isEnabled())
        drawShadedShape(g, -4.0f, 0.0f, (float)width + 8.0f, (float)height, 0.0f, fill,
                        findColour(outlineColourId), 0.4f, 0);
    else
        g.fillAll(fill);
}

void TWLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool mouseButtonDown, int buttonX,
                                 int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));
    // A focused, enabled box gets a 2-pixel focus outline; otherwise a 1-pixel plain outline.
    if (box.isEnabled() && box.hasKeyboardFocus(false))
    {
        g.setColour(box.findColour(juce::ComboBox::focusedOutlineColourId));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(box.findColour(juce::ComboBox::outlineColourId));
        g.drawRect(0, 0, width, height);
    }

    // The lozenge is inset by its own outline thickness so the stroke stays inside the button
    // area: 1.2 when pressed, 0.5 at rest, 0.3 when disabled.
    const float thickness = box.isEnabled() ? (mouseButtonDown ? 1.2f : 0.5f) : 0.3f;
    const auto base = box.findColour(juce::ComboBox::buttonColourId)
                          .withMultipliedSaturation(box.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                          .withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.5f);
    // All four flat-side flags are set, so the lozenge has no rounded ends.
    drawGlassLozenge(g, (float)buttonX + thickness, (float)buttonY + thickness,
                     (float)buttonW - thickness * 2.0f, (float)buttonH - thickness * 2.0f, base, thickness,
                     -1.0f, true, true, true, true);

    if (box.isEnabled())
    {
        const float x = (float)buttonX, y = (float)buttonY, w = (float)buttonW, h = (float)buttonH;
        juce::Path arrows;
        // Up arrow between 25% and 45% of the button height, down arrow between 55% and 75%, both
        // spanning 30% to 70% of its width.
        arrows.addTriangle(x + w * 0.5f, y + h * 0.25f, x + w * 0.7f, y + h * 0.45f, x + w * 0.3f,
                           y + h * 0.45f);
        arrows.addTriangle(x + w * 0.5f, y + h * 0.75f, x + w * 0.7f, y + h * 0.55f, x + w * 0.3f,
                           y + h * 0.55f);
        g.setColour(juce::Colour(0x99000000));
        g.fillPath(arrows);
    }
}

void TWLookAndFeel::getTooltipSize(const juce::String& tipText, int& width, int& height)
{
    // The colour does not change the layout's size, so black serves for measuring.
    const auto layout = layoutTooltip(tipText, juce::Colours::black);
    // Adds the padding and truncates: a 120.6-wide layout gives a width of 134.
    width = (int)(layout.getWidth() + 14.0f);
    height = (int)(layout.getHeight() + 10.0f);
}

juce::Rectangle<int> TWLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                     juce::Rectangle<int> parentArea)
{
    int w = 0, h = 0;
    getTooltipSize(tipText, w, h);
    // Placed beside the mouse on the side with more room, as the library places it.
    return juce::Rectangle<int>(
               screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
               screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin(parentArea);
}

void TWLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The layout is centred and fills the whole window, so it lands inside the 1-pixel outline
    // with the padding getTooltipSize added.
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
    layoutTooltip(text, findColour(juce::TooltipWindow::textColourId))
        .draw(g, juce::Rectangle<float>((float)width, (float)height));
}

// Intentionally empty: resizable windows get no border from this look-and-feel.
void TWLookAndFeel::drawResizableWindowBorder(juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                              juce::ResizableWindow&)
{
}

void TWLookAndFeel::fillTabButtonShape(juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path,
                                       bool, bool)
{
    const bool front = button.isFrontTab();
    const auto fill = button.getTabBackgroundColour();
    // Back tabs are drawn at 90% alpha; the front tab also gets a heavier outline, 1.0 against
    // 0.5.
    g.setColour(front ? fill : fill.withMultipliedAlpha(0.9f));
    g.fillPath(path);
    g.setColour(juce::Colours::black.withAlpha(button.isEnabled() ? 0.5f : 0.25f));
    g.strokePath(path, juce::PathStrokeType(front ? 1.0f : 0.5f));
}

void TWLookAndFeel::drawTabButtonText(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver,
                                      bool mouseDown)
{
    const auto area = button.getTextArea().toFloat();
    float length = area.getWidth(), depth = area.getHeight();
    auto& bar = button.getTabbedButtonBar();
    // On vertical bars the text runs along the tab, so length and depth swap before the font is
    // chosen.
    if (bar.isVertical())
        std::swap(length, depth);

    auto font = getTabButtonFont(button, depth);
    font.setUnderline(button.hasKeyboardFocus(false));

    juce::AffineTransform t;
    switch (bar.getOrientation())
    {
    case juce::TabbedButtonBar::TabsAtLeft:
        // Left tabs rotate a quarter turn anticlockwise about the area's bottom-left, so text
        // reads upwards; right tabs rotate clockwise about the top-right.
        t = t.rotated(juce::MathConstants<float>::pi * -0.5f).translated(area.getX(), area.getBottom());
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        t = t.rotated(juce::MathConstants<float>::pi * 0.5f).translated(area.getRight(), area.getY());
        break;
    case juce::TabbedButtonBar::TabsAtTop:
    case juce::TabbedButtonBar::TabsAtBottom:
        t = t.translated(area.getX(), area.getY());
        break;
    }

    // Always readable on the tab's own colour, whatever the tab-text colour ids hold.
    const float alpha = button.isEnabled() ? (mouseOver || mouseDown ? 1.0f : 0.8f) : 0.3f;
    // contrasting(1.0) gives black or white against the tab colour; alpha is 1.0 on hover or
    // press, 0.8 at rest, 0.3 when disabled.
    g.setColour(button.getTabBackgroundColour().contrasting(1.0f).withMultipliedAlpha(alpha));
    g.setFont(font);
    g.addTransform(t);
    // One line per 12 pixels of depth, at least one: a depth of 30 allows 2 lines.
    g.drawFittedText(button.getButtonText().trim(), 0, 0, (int)length, (int)depth,
                     juce::Justification::centred, juce::jmax(1, ((int)depth) / 12));
}

void TWLookAndFeel::drawFileBrowserRow(juce::Graphics& g, int width, int height, const juce::String& fileName,
                                       juce::Image* icon, const juce::String& fileSizeDescription,
                                       const juce::String& fileTimeDescription, bool isDirectory,
                                       bool isItemSelected)
{
    if (isItemSelected)
        g.fillAll(findColour(juce::DirectoryContentsDisplayComponent::highlightColourId));

    g.setColour(findColour(juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont((float)height * 0.7f);

    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    // A valid icon is drawn in a 28-pixel column at the left; otherwise the library's default
    // folder or document image, when one is returned.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin(*icon, 2, 2, 28, height - 4, placement);
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin(g, juce::Rectangle<float>(2.0f, 2.0f, 28.0f, (float)height - 4.0f), placement, 1.0f);

    // Rows up to 450 wide, and every directory row, show only the name across the full width.
    if (width <= 450 || isDirectory)
    {
        g.drawFittedText(fileName, 32, 0, width - 32, height, juce::Justification::centredLeft, 1, 0.7f);
        return;
    }

    // Wider rows split into columns: for width 600, a = 420 and b = 480, so the name takes 32 to
    // 420, the size 420 to 472 and the time 480 to 592, in a smaller grey font.
    const int a = juce::roundToInt((float)width * 0.7f);
    const int b = juce::roundToInt((float)width * 0.8f);
    g.drawFittedText(fileName, 32, 0, a - 32, height, juce::Justification::centredLeft, 1, 0.7f);
    g.setFont((float)height * 0.5f);
    g.setColour(juce::Colour(0xff555555));
    g.drawFittedText(fileSizeDescription, a, 0, b - a - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText(fileTimeDescription, b, 0, width - b - 8, height, juce::Justification::centredRight, 1);
}
