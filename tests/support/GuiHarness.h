#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

// Headless GUI testing: components painted with the software renderer into images, mouse events handed
// straight to a component's handlers, repaint requests recorded, and pictures written for people to look
// at. Needs no display.
namespace twtest
{
// Paints the component and its children into a new ARGB image (scale 2 gives twice the pixels), over the
// background colour (transparent by default).
juce::Image renderComponent(juce::Component& component, float scale = 1.0f,
                            juce::Colour background = juce::Colours::transparentBlack);

// Runs a drawing function on a new ARGB image of the given size filled with the background.
juce::Image renderDrawing(int width, int height, juce::Colour background,
                          const std::function<void(juce::Graphics&)>& draw);

// Nearest-neighbour enlargement.
juce::Image enlarged(const juce::Image& image, int factor);

// Writes <name>.png and its 4x enlargement <name>-x4.png into artifactsDir(); returns the first path.
std::string writeArtifact(const juce::Image& image, const std::string& name);

// Largest difference of the four channels of two colours.
int channelDistance(juce::Colour a, juce::Colour b);

// Pixels of two pictures whose channels differ by more than the tolerance; pixels outside the smaller
// picture count as differing.
int differingPixels(const juce::Image& a, const juce::Image& b, int tolerance = 0);

// Delivers JUCE's pending messages (async updates, callAsync) on this thread until none is left, or for
// at least the given time, so that timers can fire as well.
void dispatchPendingMessages();
void dispatchMessagesFor(int milliseconds);
// Delivers JUCE's messages until the condition holds, and says whether it does: it gives up only after
// the given time (ten seconds unless said otherwise), far beyond what the awaited event takes, so that a
// test decides on the event and not on the time.
bool dispatchMessagesUntil(const std::function<bool()>& done, int timeoutMilliseconds = 10000);

// Builds mouse events in the component's coordinates and calls its handlers directly. Keeps the press
// position, press time, click count and whether the mouse moved while pressed, as the real mouse source
// would. Event times advance 20 ms per event (see advanceTime), so double clicks are deterministic.
class MouseDriver
{
public:
    explicit MouseDriver(juce::Component& target);

    void enter(juce::Point<float> pos);
    void exit(juce::Point<float> pos);
    void move(juce::Point<float> pos);
    void down(juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void drag(juce::Point<float> pos);
    void up(juce::Point<float> pos);
    void doubleClick(juce::Point<float> pos);
    void wheel(juce::Point<float> pos, float deltaY, float deltaX = 0.0f);
    // Down and up at one point.
    void click(juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void advanceTime(int milliseconds);

    // Event as the component would receive it at that point now (for handlers called by hand).
    juce::MouseEvent eventAt(juce::Point<float> pos) const;

private:
    juce::Component& component;
    juce::Time now;
    juce::Time downTime;
    juce::Time lastUpTime;
    juce::Point<float> downPos;
    juce::ModifierKeys buttons;
    int clicks = 0;
    bool dragged = false;
};

// A top-level component on the desktop through a stand-in window and screen, so that JUCE's own main
// mouse source handles the pointer events given here as it handles a window system's: the source's state
// (dragging, unbounded movement, the component under the mouse) is the real one. The buttons held are kept
// in juce::ModifierKeys::currentModifiers, as JUCE's platform layer keeps them: a press the window never
// sees released stays held for the next event. The buttons as the window system knows them are JUCE's
// real-time modifiers (juce::ComponentPeer::getNativeRealtimeModifiers) while a stand-in window is open.
// Works only where JUCE has no window system (available()).
class StandInWindow : public juce::Component
{
public:
    static bool available();

    // Placed at (100, 100) on a stand-in screen of 1280 x 1024.
    StandInWindow(int width, int height);
    ~StandInWindow() override;

    // Pointer events at a point of the window, 20 ms apart (see advanceTime).
    void pointerMove(juce::Point<float> pos);
    void pointerDown(juce::Point<float> pos);
    void pointerUp(juce::Point<float> pos);
    // The button is let go where this window does not see it (the window hidden, or another window
    // holding the pointer): no event comes, and JUCE still takes the button as held.
    void releaseUnseen();
    // Keyboard modifiers held from now on (Ctrl for the command key), sent with every pointer event.
    void holdKeys(juce::ModifierKeys keys);
    void wheel(juce::Point<float> pos, float deltaY);
    void advanceTime(int milliseconds) { now += milliseconds; }

    static juce::MouseInputSource mouse();

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void* nativeWindowToAttachTo) override;

private:
    void send(juce::Point<float> pos);
    juce::int64 now;
};

// Records the areas a component asks to repaint. Installed as the component's cached image (the
// component owns it); painting goes on as usual. The component is made visible, since hidden components
// drop their repaints.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    static RepaintRecorder& attach(juce::Component& component);

    const std::vector<juce::Rectangle<int>>& getAreas() const { return areas; }
    // Smallest rectangle holding every recorded area (empty when none).
    juce::Rectangle<int> getUnion() const;
    int getCount() const { return (int)areas.size(); }
    void clear() { areas.clear(); }

    void paint(juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate(const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    explicit RepaintRecorder(juce::Component& c) : owner(c) {}
    juce::Component& owner;
    std::vector<juce::Rectangle<int>> areas;
};
} // namespace twtest
