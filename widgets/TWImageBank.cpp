/*
 * Keeps frame images and views apart. The owner draws into the frames it gets from getImage and
 * sets each view's value; draw then copies a view's frame only when frameShown differs from
 * frameDrawn. Resizing or renumbering throws the frames away, so their artwork must be drawn again
 * afterwards.
 */
#include "widgets/TWImageBank.h"

void TWImageBank::setNumFrames(int n)
{
    numFrames = n;
    rebuildFrames();
}

void TWImageBank::setFrameSize(int width, int height)
{
    frameWidth = width;
    frameHeight = height;
    rebuildFrames();
}

void TWImageBank::rebuildFrames()
{
    // The frames are recreated blank on every call, even when nothing changed.
    frames.clear();
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    for (int i = 0; i < numFrames; ++i)
        frames.emplace_back(juce::Image::ARGB, frameWidth, frameHeight, true, juce::SoftwareImageType());
}

juce::Image TWImageBank::getImage(int i) const
{
    if ((unsigned)i >= (unsigned)frames.size())
        return {};
    return frames[(size_t)i];
}

int TWImageBank::getFrameForValue(float value) const
{
    if (numFrames <= 0)
        return -1;
    // Clamped as a float: a huge or infinite level must not reach the integer conversion.
    const float f = (float)numFrames * value;
    // With 5 frames, 0.5 gives 2, 1.0 gives 4, and −0.2 or NaN gives 0.
    if (!(f >= 0.0f))
        return 0;
    if (f >= (float)(numFrames - 1))
        return numFrames - 1;
    return (int)f;
}

void TWImageBank::clearViews() { views.clear(); }

void TWImageBank::addView(int x, int y)
{
    View v;
    v.x = x;
    v.y = y;
    views.push_back(v);
}

void TWImageBank::setViewValue(int i, float value)
{
    if (isView(i))
        views[(size_t)i].frameShown = getFrameForValue(value);
}

int TWImageBank::getViewFrame(int i) const { return isView(i) ? views[(size_t)i].frameShown : -1; }

bool TWImageBank::isViewDirty(int i) const
{
    return isView(i) && views[(size_t)i].frameShown != views[(size_t)i].frameDrawn;
}

void TWImageBank::getViewBounds(int i, juce::Rectangle<int>& bounds) const
{
    if (isView(i))
        bounds = {views[(size_t)i].x, views[(size_t)i].y, frameWidth, frameHeight};
}

void TWImageBank::setAllViewsDirty()
{
    // −1 differs from every frame index a view can show, except −1 itself, which a view gets when
    // there are no frames.
    for (auto& v : views)
        v.frameDrawn = -1;
}

void TWImageBank::draw(juce::Graphics& g)
{
    for (auto& v : views)
    {
        if (v.frameShown == v.frameDrawn)
            continue;
        const juce::Image frame = getImage(v.frameShown);
        // A view whose frame does not exist stays dirty and is drawn once the frame appears.
        if (!frame.isValid())
            continue;
        g.drawImage(frame, v.x, v.y, frameWidth, frameHeight, 0, 0, frameWidth, frameHeight, false);
        v.frameDrawn = v.frameShown;
    }
}
