#include "widgets/TWPolyline.h"

#include "widgets/TWLookAndFeel.h"

#include <cmath>

TWPolyline::TWPolyline(float thickness_, bool arrowhead_)
    : thickness(thickness_), arrowhead(arrowhead_),
      colour(TWLookAndFeel::getInstance()->findColour(TWLookAndFeel::textColourId))
{
}

void TWPolyline::addPoint(juce::Point<float> point)
{
    points.emplace_back(std::floor(point.x) + 0.5f, std::floor(point.y) + 0.5f);
}

void TWPolyline::addPointUnsnapped(float x, float y) { points.emplace_back(x, y); }

void TWPolyline::draw(juce::Graphics& g) const
{
    if (points.size() < 2)
        return;

    juce::Path path;
    path.startNewSubPath(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);

    if (fill)
    {
        // The renderer fills only closed outlines: close a copy, the stroke stays open.
        juce::Path area(path);
        area.closeSubPath();
        g.setColour(colour.withAlpha(0.5f));
        g.fillPath(area);
    }
    if (!stroke)
        return;

    g.setColour(colour);
    g.strokePath(path,
                 juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    if (arrowhead)
    {
        // A triangle pointing down the y axis, turned to the direction of the last segment, tip on its end.
        const auto p = points.back(), q = points[points.size() - 2];
        const float angle = std::atan2(-(p.x - q.x), p.y - q.y);
        juce::Path head;
        head.addTriangle(0.0f, 0.0f, -2.25f, -5.5f, 2.25f, -5.5f);
        g.fillPath(head, juce::AffineTransform::rotation(angle).translated(p.x, p.y));
    }
}
