/*
 * Helpers for driving and checking JUCE components without a real screen. Images are rendered from
 * components or drawing code, compared pixel by pixel, and written out as PNG files, each with a
 * copy enlarged four times. The message loop helpers pump JUCE's system queue either for a set
 * time or until a condition holds. MouseDriver calls a component's mouse handlers directly with
 * events it builds on a clock of its own, while StandInWindow puts a component on the desktop
 * through a peer that draws nowhere, feeds events through that peer, and installs a fake display
 * while any such window is open. RepaintRecorder sits in a component as its cached image and
 * records the areas invalidated.
 */
#include "GuiHarness.h"

#include "StdoutCapture.h"

namespace juce
{
// JUCE's own message loop step (juce_events); declared here because JUCE keeps it internal and modal
// loops, which would expose it as runDispatchLoopUntil, are off in this project.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace twtest
{
juce::Image renderComponent(juce::Component& component, float scale, juce::Colour background)
{
    // Width and height are scaled and rounded, so 100 at scale 1.5 gives 150, and jmax keeps a
    // zero-sized component from making an empty image.
    const int w = juce::roundToInt((float)component.getWidth() * scale);
    const int h = juce::roundToInt((float)component.getHeight() * scale);
    juce::Image image(juce::Image::ARGB, juce::jmax(1, w), juce::jmax(1, h), true);
    juce::Graphics g(image);
    g.fillAll(background);
    // The transform is added after the fill, so the background covers the whole image and the
    // component draws at its scaled size.
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, true);
    return image;
}

juce::Image renderDrawing(int width, int height, juce::Colour background,
                          const std::function<void(juce::Graphics&)>& draw)
{
    // Unlike renderComponent, this applies no scale and no minimum size, so width and height are
    // taken as given.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(background);
    draw(g);
    return image;
}

juce::Image enlarged(const juce::Image& image, int factor)
{
    juce::Image big(juce::Image::ARGB, image.getWidth() * factor, image.getHeight() * factor, true);
    const juce::Image::BitmapData src(image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(big, juce::Image::BitmapData::writeOnly);
    // Each big pixel takes the source pixel at its coordinates divided by factor, so every source
    // pixel becomes a factor-by-factor block; with factor 4, big pixels 0 to 3 all map to source
    // pixel 0.
    for (int y = 0; y < big.getHeight(); ++y)
        for (int x = 0; x < big.getWidth(); ++x)
            dst.setPixelColour(x, y, src.getPixelColour(x / factor, y / factor));
    return big;
}

std::string writeArtifact(const juce::Image& image, const std::string& name)
{
    const juce::File folder(artifactsDir());
    folder.createDirectory();
    auto write = [&folder](const juce::Image& img, const std::string& fileName)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream(img, out);
        auto file = folder.getChildFile(fileName);
        file.replaceWithData(out.getData(), out.getDataSize());
        return file.getFullPathName().toStdString();
    };
    // Only the path of the full-size PNG is returned; the enlarged copy is written beside it with
    // -x4 in its name.
    auto path = write(image, name + ".png");
    write(enlarged(image, 4), name + "-x4.png");
    return path;
}

// The largest difference over the four channels, not a sum: colours that differ by 3 in red and 10
// in alpha give 10.
int channelDistance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                      std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue()));
}

int differingPixels(const juce::Image& a, const juce::Image& b, int tolerance)
{
    const int w = juce::jmax(a.getWidth(), b.getWidth()), h = juce::jmax(a.getHeight(), b.getHeight());
    const int commonW = juce::jmin(a.getWidth(), b.getWidth()),
              commonH = juce::jmin(a.getHeight(), b.getHeight());
    // Pixels outside the overlap of the two images always count as differing, so a 10 by 10 image
    // against a 12 by 10 one starts at 20 before any pixel is compared.
    int n = w * h - commonW * commonH;
    for (int y = 0; y < commonH; ++y)
        for (int x = 0; x < commonW; ++x)
            n += channelDistance(a.getPixelAt(x, y), b.getPixelAt(x, y)) > tolerance ? 1 : 0;
    return n;
}

void dispatchPendingMessages()
{
    // Keeps dispatching until the queue reports nothing pending, and returns at once if the queue
    // is already empty.
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

void dispatchMessagesFor(int milliseconds)
{
    // A negative duration becomes zero, so the loop body still runs once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, milliseconds);
    do
    {
        // When nothing was waiting, the loop sleeps a millisecond instead of spinning.
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    } while (juce::Time::getMillisecondCounter() < end);
    // A final drain handles messages that arrived around the deadline.
    dispatchPendingMessages();
}

bool dispatchMessagesUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, timeoutMilliseconds);
    // done is checked before the time, so a condition that already holds returns true even with a
    // zero timeout.
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// --- MouseDriver

MouseDriver::MouseDriver(juce::Component& target) : component(target), now(juce::Time::getCurrentTime()) {}

// Each action moves the driver's own clock forward by 20 ms before it sends, so successive events
// carry increasing times.
void MouseDriver::advanceTime(int milliseconds) { now += juce::RelativeTime::milliseconds(milliseconds); }

// While a button is down, or after any press, the event carries the last press position and time
// as its mouse-down data; before the first press it uses the current position and time, and the
// click count is never below 1.
juce::MouseEvent MouseDriver::eventAt(juce::Point<float> pos) const
{
    const bool pressed = buttons.isAnyMouseButtonDown();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), pos, buttons,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now,
                            pressed || clicks > 0 ? downPos : pos, pressed || clicks > 0 ? downTime : now,
                            juce::jmax(1, clicks), dragged);
}

void MouseDriver::enter(juce::Point<float> pos)
{
    advanceTime(20);
    component.mouseEnter(eventAt(pos));
}

void MouseDriver::exit(juce::Point<float> pos)
{
    advanceTime(20);
    component.mouseExit(eventAt(pos));
}

void MouseDriver::move(juce::Point<float> pos)
{
    advanceTime(20);
    component.mouseMove(eventAt(pos));
}

void MouseDriver::down(juce::Point<float> pos, juce::ModifierKeys mods)
{
    advanceTime(20);
    // A press soon after the last release, close to the last press, counts as a further click.
    const bool again =
        clicks > 0 && (now - lastUpTime).inMilliseconds() <= 400 && pos.getDistanceFrom(downPos) < 4.0f;
    clicks = again ? juce::jmin(clicks + 1, 3) : 1;
    // A press whose mods hold no button is taken as a left-button press.
    buttons = mods.isAnyMouseButtonDown() ? mods : mods.withFlags(juce::ModifierKeys::leftButtonModifier);
    downPos = pos;
    downTime = now;
    // dragged is cleared on each press and set by drag or up only when the position differs from
    // where the press was made.
    dragged = false;
    component.mouseDown(eventAt(pos));
}

void MouseDriver::drag(juce::Point<float> pos)
{
    advanceTime(20);
    if (pos != downPos)
        dragged = true;
    component.mouseDrag(eventAt(pos));
}

void MouseDriver::up(juce::Point<float> pos)
{
    advanceTime(20);
    if (pos != downPos)
        dragged = true;
    // The event is built before the buttons are cleared, so mouseUp still sees the held button and
    // the press data.
    const auto event = eventAt(pos);
    buttons = juce::ModifierKeys(); // the keys held for the press are let go with it
    lastUpTime = now;
    component.mouseUp(event);
}

void MouseDriver::click(juce::Point<float> pos, juce::ModifierKeys mods)
{
    down(pos, mods);
    up(pos);
}

// Two press and release pairs at one point bring clicks to 2 before mouseDoubleClick is sent with
// the resulting state.
void MouseDriver::doubleClick(juce::Point<float> pos)
{
    click(pos);
    down(pos);
    up(pos);
    component.mouseDoubleClick(eventAt(pos));
}

void MouseDriver::wheel(juce::Point<float> pos, float deltaY, float deltaX)
{
    advanceTime(20);
    // Only the two deltas vary; the rest describes a plain wheel step that is neither reversed,
    // smooth nor inertial.
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    component.mouseWheelMove(eventAt(pos), details);
}

// --- StandInWindow

namespace
{
// The buttons as the stand-in window system knows them.
juce::ModifierKeys physicalButtons;

// A window that exists for JUCE only: it has bounds and takes pointer events, and draws nowhere.
class StandInPeer : public juce::ComponentPeer
{
public:
    explicit StandInPeer(juce::Component& c) : juce::ComponentPeer(c, 0) {}

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    // Bounds are only stored, and the position conversions and hit tests read them back.
    void setBounds(const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override
    {
        return p + bounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override
    {
        return p - bounds.getPosition().toFloat();
    }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    // Hit tests use the bounds moved to the origin, since points arrive in the peer's own
    // coordinates.
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    // Always reports focus, so code that depends on focus behaves as it would in a front window.
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

    // JUCE's real-time modifiers report the buttons as the stand-in window system knows them, or are
    // left to JUCE.
    static void reportButtons(bool report)
    {
        // The hook is cleared first, so turning reporting off leaves JUCE's own modifiers in use.
        getNativeRealtimeModifiers = nullptr;
        if (report)
            getNativeRealtimeModifiers = []
            {
                // Keyboard modifiers come from JUCE's current modifiers and mouse buttons from
                // physicalButtons, so releaseUnseen can let a button go that JUCE has not yet seen
                // released.
                return juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags(
                    physicalButtons.getRawFlags());
            };
    }

private:
    juce::Rectangle<int> bounds;
};

juce::Displays& displays() { return const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()); }

int openStandInWindows = 0;
} // namespace

bool StandInWindow::available() { return openStandInWindows > 0 || displays().displays.isEmpty(); }

StandInWindow::StandInWindow(int width, int height) : now(juce::Time::currentTimeMillis())
{
    // JUCE keeps unbounded drags inside the screen under the pointer: without one it has nothing to read.
    if (openStandInWindows++ == 0)
    {
        juce::Displays::Display screen;
        screen.isMain = true;
        // A fixed 1280 by 1024 main screen at scale 1, which holds a window placed at 100,100.
        screen.totalArea = screen.userArea = {0, 0, 1280, 1024};
        screen.scale = 1.0;
        screen.dpi = 96.0;
        displays().displays.add(screen);
        StandInPeer::reportButtons(true);
    }
    // Each new window starts with no button held, while any held keyboard modifiers are kept.
    physicalButtons = {};
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    // addToDesktop goes through createNewPeer, so the window gets a StandInPeer.
    setBounds(100, 100, width, height);
    setVisible(true);
    addToDesktop(0);
}

StandInWindow::~StandInWindow()
{
    // A press left open is let go, and the pointer leaves, so that the next window's source starts clean.
    pointerUp({-1000.0f, -1000.0f});
    removeFromDesktop();
    // Keys held through holdKeys are cleared only after the window has left the desktop.
    holdKeys({});
    if (--openStandInWindows == 0)
    {
        displays().displays.clear();
        StandInPeer::reportButtons(false);
    }
}

// Every peer of this window is a StandInPeer, whatever flags or native parent are passed.
juce::ComponentPeer* StandInWindow::createNewPeer(int, void*) { return new StandInPeer(*this); }

juce::MouseInputSource StandInWindow::mouse() { return juce::Desktop::getInstance().getMainMouseSource(); }

void StandInWindow::send(juce::Point<float> pos)
{
    // Each event comes 20 ms after the last one on the window's own clock and carries JUCE's
    // current modifiers, so the peer sees the press state that pointerDown and pointerUp set;
    // without a peer, nothing is sent.
    now += 20;
    if (auto* peer = getPeer())
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos,
                               juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, now);
}

void StandInWindow::pointerMove(juce::Point<float> pos) { send(pos); }

void StandInWindow::pointerDown(juce::Point<float> pos)
{
    // The physical buttons and JUCE's modifiers are both set before sending, so the peer and the
    // real-time hook agree that the left button is down.
    physicalButtons = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys::currentModifiers.withFlags(juce::ModifierKeys::leftButtonModifier);
    send(pos);
}

void StandInWindow::pointerUp(juce::Point<float> pos)
{
    physicalButtons = {};
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    send(pos);
}

// Only the physical state changes: JUCE's current modifiers keep the button, while the real-time
// hook already reports it as released.
void StandInWindow::releaseUnseen() { physicalButtons = {}; }

void StandInWindow::holdKeys(juce::ModifierKeys keys)
{
    // Replaces the keyboard part of the modifiers and keeps whatever mouse buttons are held.
    juce::ModifierKeys::currentModifiers = keys.withoutMouseButtons().withFlags(
        juce::ModifierKeys::currentModifiers.withOnlyMouseButtons().getRawFlags());
}

void StandInWindow::wheel(juce::Point<float> pos, float deltaY)
{
    // Uses the same 20 ms clock as send, so wheel and pointer events stay in time order.
    now += 20;
    juce::MouseWheelDetails details;
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    if (auto* peer = getPeer())
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, pos, now, details);
}

// --- RepaintRecorder

RepaintRecorder& RepaintRecorder::attach(juce::Component& component)
{
    component.setVisible(true);
    auto* recorder = new RepaintRecorder(component);
    // The component takes ownership of the recorder, and the reference returned below refers to
    // that component-owned object.
    component.setCachedComponentImage(recorder);
    // clear() runs after attaching, so the recorded areas start from the attached state.
    recorder->clear();
    return *recorder;
}

juce::Rectangle<int> RepaintRecorder::getUnion() const
{
    juce::Rectangle<int> all;
    for (auto& a : areas)
        all = all.isEmpty() ? a : all.getUnion(a);
    return all;
}

// Paints the component directly each time without keeping an image, so drawing still works with
// the recorder in place.
void RepaintRecorder::paint(juce::Graphics& g) { owner.paintEntireComponent(g, false); }

bool RepaintRecorder::invalidateAll()
{
    // A full invalidation is recorded as the whole local bounds, and returning true reports the
    // request as handled.
    areas.push_back(owner.getLocalBounds());
    return true;
}

bool RepaintRecorder::invalidate(const juce::Rectangle<int>& area)
{
    areas.push_back(area);
    return true;
}
} // namespace twtest
