#pragma once

#include "widgets/TWImageBank.h"
#include "widgets/TWOutletListener.h"
#include "widgets/TWSignalViewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TWLookAndFeel;

// A patch point of the patch bay: a small square with its name, a lamp whose brightness follows a
// published signal (16 pre-rendered stages), and a ring while the mouse is over it. Presses, drags and
// releases go to its listeners. Message thread only.
class TWOutlet : public juce::Component, public TWSignalViewer
{
public:
    enum ColourIds
    {
        litColourId = 0x100a000,   // lamp at full level, ring, cord highlight
        unlitColourId = 0x100a001, // lamp at level 0
        darkColourId = 0x100a002,  // cord colour
        textColourId = 0x100a003,  // kept for editors; the outlet does not read it
    };

    static constexpr int numLampFrames = 16;

    explicit TWOutlet(const juce::String& name);
    ~TWOutlet() override = default;

    // Derives the lit, unlit and dark colours; the lamp frames take them at the next resize.
    void setFillColour(const juce::Colour& base);
    // Sums absolute values of the voices instead of signed ones.
    void setAbsoluteMode(bool on) { absoluteMode = on; }
    // Shows the ring, as while the mouse is over the outlet.
    void setHighlight(bool on);

    void addListener(TWOutletListener* listener);
    void removeListener(TWOutletListener* listener);

    void viewSignal(const TWSignal& signal, int voices) override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool isHighlighted() const { return mouseOver; }
    const TWImageBank& getLevelBank() const { return levelBank; }

private:
    template <typename Call>
    void notify(Call&& call);

    juce::SortedSet<TWOutletListener*> listeners;
    bool absoluteMode = false;
    bool mouseOver = false;
    bool ringDrawn = false;
    TWLookAndFeel* lookAndFeel;
    bool bodyDirty = true;
    bool ringDirty = true;
    bool levelOnly = true;
    juce::Image bodyImage;
    juce::Image ringImage;
    TWImageBank levelBank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWOutlet)
};
