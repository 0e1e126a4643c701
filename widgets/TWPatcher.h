#pragma once

#include "widgets/TWOutletListener.h"
#include "widgets/TWPatcherListener.h"
#include "widgets/TWPolyline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class TWOutlet;
class TWSlider;

// The patch-bay editor: a panel sharing its parent with outlets (sources) and dials (destinations) that
// draws the cords between them. Dragging from an outlet to a dial makes a cord; dragging a cord's end
// handle moves it (dropping it elsewhere deletes it); double-clicking a handle deletes its cords. Every
// edit goes to the listeners, which change the model and rebuild the cords from it. Outlets, dials and
// the patcher must have the same parent; cord geometry is in the patcher's coordinates. Message thread
// only.
class TWPatcher : public juce::Component, public TWOutletListener
{
public:
    static constexpr int textColourId = 0x1008a00;
    static constexpr int cordColourId = 0x1008900;

    class TWPatchCord
    {
    public:
        // Handles are the grab areas at both ends of the route.
        void updateHandles();
        void draw(juce::Graphics& g) const;

        int outlet = 0;
        int input = 0; // 0 while it ends at no input
        bool connected = false;
        bool overStart = false;
        bool overEnd = false;
        juce::Colour colour{0xff808080};
        juce::Colour highlightColour;
        juce::Point<float> start;
        juce::Point<float> end;
        juce::Rectangle<int> startHandle;
        juce::Rectangle<int> endHandle;
        std::vector<juce::Point<float>> points;
        juce::Path path;
    };
    using CordPtr = std::shared_ptr<TWPatchCord>;

    TWPatcher();
    ~TWPatcher() override;

    // n < 0 is refused. A dial below the patcher's middle gets its cords on its top edge ("bottom").
    void addInput(TWSlider* dial, int n);
    void addOutlet(TWOutlet* outlet, int n);
    void addListener(TWPatcherListener* listener);
    void removeListener(TWPatcherListener* listener);

    // A cord from outlet number outlet to input number input (unconnected when there is no such input);
    // null, with a message, when there is no such outlet.
    CordPtr addPatchCord(int outlet, int input);
    void clearPatchCords();
    void removePatchCord(const CordPtr& cord);
    void addPendingConnection(int outlet, int input);
    // Rebuilds the cords from the pending connections, reporting each as added.
    void restorePatchCords();

    const std::vector<CordPtr>& getCords() const { return cords; }
    const std::vector<TWPolyline>& getBorderLines() const { return borderLines; }
    // Where cords attach to an outlet or dial, in the patcher's coordinates; (0, 0) for null.
    juce::Point<float> getAttachPoint(const juce::Component* q) const;
    void routeCord(TWPatchCord& cord) const;

    void outletDragged(TWOutlet* outlet, int x, int y) override;
    void outletPressed(TWOutlet* outlet, int x, int y) override;
    void outletReleased(TWOutlet* outlet) override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override { lookAndFeelChanged(); }
    void lookAndFeelChanged() override {}

private:
    TWOutlet* getOutlet(int n) const;
    TWSlider* getInput(int n) const;
    int findInputAt(juce::Point<int> p) const;
    int findOutletAt(juce::Point<int> p) const;
    void removeCord(const CordPtr& cord);
    void dropCordStarts();
    void dropCordEnds();
    template <typename Call>
    void notify(Call&& call);

    juce::SortedSet<TWPatcherListener*> listeners;
    std::vector<TWOutlet*> outlets;
    std::vector<TWSlider*> inputs;
    std::map<TWOutlet*, int> outletNumbers;
    std::vector<TWPolyline> borderLines;
    std::vector<CordPtr> cords;
    std::vector<CordPtr> grabbedCords;
    std::vector<std::pair<int, int>> pendingConnections;
    CordPtr newCord;
    juce::Point<float> startOffset;
    juce::Point<float> dragPoint;
    bool draggingStarts = false;
    bool draggingEnds = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWPatcher)
};
