#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A fixed number of pre-rendered frames (the stages of a lamp, dark to lit) and the places, views,
// where one of them is shown. A view's value picks its frame; only views whose frame changed since they
// were last drawn are drawn again.
class TWImageBank
{
public:
    TWImageBank() = default;

    // Both rebuild the frames: new transparent ARGB images for the owner to draw into (none while
    // either frame dimension is 0).
    void setNumFrames(int n);
    void setFrameSize(int width, int height);

    int getNumFrames() const { return numFrames; }
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }

    // Frame i (shares its pixels, so drawing into it renders the frame), or a null image when there is
    // no such frame.
    juce::Image getImage(int i) const;
    // Frame shown for a value: (int)(frames * value) clamped to the frames (a NaN gives frame 0); -1
    // without frames.
    int getFrameForValue(float value) const;

    void clearViews();
    void addView(int x, int y);
    int getNumViews() const { return (int)views.size(); }
    // Out-of-range view indices are ignored.
    void setViewValue(int i, float value);
    int getViewFrame(int i) const;
    bool isViewDirty(int i) const;
    // bounds := (x, y, frame width, frame height) of view i; left as it was for no such view.
    void getViewBounds(int i, juce::Rectangle<int>& bounds) const;
    void setAllViewsDirty();

    // Draws the dirty views that show an existing frame and marks them drawn.
    void draw(juce::Graphics& g);

private:
    struct View
    {
        int frameShown = 0;
        int frameDrawn = -1;
        int x = 0;
        int y = 0;
    };

    bool isView(int i) const { return (unsigned)i < (unsigned)views.size(); }
    void rebuildFrames();

    std::vector<juce::Image> frames;
    std::vector<View> views;
    int frameWidth = 0;
    int frameHeight = 0;
    int numFrames = 0;
};
