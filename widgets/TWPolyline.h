#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// An open line through points, stroked with a thickness, optionally filled at half alpha and ended
// with an arrowhead at its last point. Used by the envelope display, patch cords and editor lines.
class TWPolyline
{
public:
    // Takes the look-and-feel's text colour (creating the look-and-feel if needed).
    TWPolyline(float thickness, bool arrowhead);

    // Appends the point snapped to its pixel centre, so odd widths draw crisp.
    void addPoint(juce::Point<float> point);
    void addPointUnsnapped(float x, float y);
    void setColour(const juce::Colour& newColour) { colour = newColour; }
    const juce::Colour& getColour() const { return colour; }
    const std::vector<juce::Point<float>>& getPoints() const { return points; }

    // Draws nothing with fewer than two points.
    void draw(juce::Graphics& g) const;

    bool fill = false;
    bool stroke = true;

private:
    float thickness;
    bool arrowhead;
    juce::Colour colour;
    std::vector<juce::Point<float>> points;
};
