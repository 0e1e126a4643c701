/*
 * Tests which notifications reach a recording host listener when the editor's widgets change
 * parameters, and in what order. Each test calls start() first to build a processor (optionally
 * from a description), an editor on it and the recorder; it then drives widgets by simulated mouse
 * input or by calling the editor's callbacks directly, and compares host.events, strings such as
 * "begin 0", "value 0 0.21" and "end 0", with the expected sequence. Dials wrap their values in
 * begin/end gestures, while multi-buttons and toggles send bare values. Patch cords change the
 * processor's matrix without notifying the host.
 */
#include "editor/TWPluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWButton.h"
#include "widgets/TWMultiButton.h"
#include "widgets/TWMultiSlider.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{
using Events = std::vector<std::string>;

// An editor on a processor whose host notifications are recorded.
class EditorNotifications : public ::testing::Test
{
protected:
    void start(const char* description)
    {
        // A null description gives the plain processor; familyDescription gives the "bar" family,
        // the "span" toggle and one patch matrix that later tests rely on.
        processor = edtest::preparedProcessor(description);
        editor = std::make_unique<TWPluginEditor>(processor.get());
        editor->setSize(300, 200);
        // The listener is attached only after the editor is built, so nothing sent during
        // construction is recorded.
        processor->juce::AudioProcessor::addListener(&host);
    }
    // Skipped tests never call start(), so processor may still be null here.
    void TearDown() override
    {
        // The recorder is the last member and so is destroyed first; detaching it here keeps the
        // processor from holding a pointer to it afterwards.
        if (processor)
            processor->juce::AudioProcessor::removeListener(&host);
        editor.reset();
    }

    std::unique_ptr<TWPluginProcessor> processor;
    std::unique_ptr<TWPluginEditor> editor;
    edtest::HostRecorder host;
};

TEST_F(EditorNotifications, DialDragIsOneGestureAndComesBackQuietly)
{
    start(nullptr);
    TWSlider* wet;
    {
        twtest::StdoutCapture quiet;
        // The capture swallows whatever makeKnob prints; "wet_mix" turns out to be parameter index
        // 1 in the events below.
        wet = editor->makeKnob("wet mix", "wet_mix", juce::Colours::white, 80, 52, 1, {});
    }
    twtest::MouseDriver mouse(*wet);
    // The point is in the knob's own coordinates; the two upward drags of 10 and 20 pixels raise
    // its value.
    const juce::Point<float> centre(25.0f, 22.0f);
    mouse.enter(centre);
    mouse.down(centre);
    mouse.drag(centre.translated(0, -10));
    mouse.drag(centre.translated(0, -20));
    mouse.up(centre.translated(0, -20));
    twtest::dispatchPendingMessages();

    // At least a begin, one value and an end.
    ASSERT_GE(host.events.size(), 3u);
    EXPECT_EQ(host.events.front(), "begin 1");
    EXPECT_EQ(host.events.back(), "end 1");
    // rfind with position 0 is a prefix test, so every event between the first and last must be a
    // value for parameter 1.
    for (size_t i = 1; i + 1 < host.events.size(); ++i)
        EXPECT_EQ(host.events[i].rfind("value 1 ", 0), 0u) << host.events[i];
    const float sent = processor->getParameter(1);
    EXPECT_GT(sent, 0.0f);

    // The value returns through the queue without a second notification.
    const auto count = host.events.size();
    // This pulls the queued parameter changes back into the editor; an unchanged event count shows
    // the round trip is not echoed to the host.
    editor->readParameterChanges();
    twtest::dispatchPendingMessages();
    EXPECT_EQ(host.events.size(), count);
    EXPECT_FLOAT_EQ((float)wet->getValue(), sent);
}

// A user's gestures on the "dry_mix" dial in a window, through JUCE's own mouse source: what the host is
// told, and the mouse left for the next editor.
TEST_F(EditorNotifications, DialGesturesTellTheHostOnlyChangesAndLeaveTheMouseClean)
{
    if (!twtest::StandInWindow::available())
        GTEST_SKIP() << "JUCE has a window system here";
    // One scenario: the parameter 0 value it starts from, what the user does, the events the host
    // must see and the value left at the end.
    struct Row
    {
        const char* name;
        float start;
        // The dial is passed by reference so that an action which destroys the editor can null it,
        // telling the loop to reopen.
        std::function<void(twtest::StandInWindow&, TWSlider*&)> act;
        Events expected;
        float end;
    };
    // The dial's own centre, the point its click test measures from, in the window.
    auto centreOf = [](TWSlider* dial)
    { return dial->getPosition().toFloat() + dial->getDialCentre(dial->getSliderRect()); };
    // A press at the centre and one drag of 4 pixels up: half an interval, snapped to one.
    auto pressAndDrag = [&](twtest::StandInWindow& window, TWSlider* dial)
    {
        window.pointerMove(centreOf(dial));
        window.pointerDown(centreOf(dial));
        window.pointerMove(centreOf(dial).translated(0.0f, -4.0f));
        // While dragging, the dial hides the pointer and moves it without bounds.
        EXPECT_TRUE(twtest::StandInWindow::mouse().isUnboundedMouseMovementEnabled());
    };
    const Row rows[] = {
        {"drag then click without moving",
         0.2f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             window.pointerUp(centreOf(dial).translated(0.0f, -4.0f));
             // Where the dial put the pointer back; a double-click needs two presses within 400 ms.
             const auto back = dial->getMouseRestorePosition() - window.getScreenPosition().toFloat();
             // This waits well past the double-click window, so the press below counts as a single
             // click; a click without movement gives an empty begin/end pair.
             window.advanceTime(1000);
             window.pointerMove(back);
             window.pointerDown(back);
             window.pointerUp(back);
         },
         {"begin 0", "value 0 0.21", "end 0", "begin 0", "end 0"},
         0.21f},
        {"drag then editor destroyed before mouse up",
         0.2f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             // The host closes the editor; the release reaches the host's window, not this one.
             editor.reset();
             // The editor owned the dial, so it is dangling from here on.
             dial = nullptr;
         },
         {"begin 0", "value 0 0.21", "end 0"},
         0.21f},
        {"drag then editor taken out of its window before mouse up",
         0.2f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             // Reparenting mid-drag must still end the gesture exactly once.
             window.removeChildComponent(editor.get());
             window.addAndMakeVisible(*editor);
         },
         {"begin 0", "value 0 0.21", "end 0"},
         0.21f},
        // Ctrl (the command key) returns the dial to its default: within the press's own gesture, which
        // ends at the release.
        {"Ctrl held for the press",
         0.8f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             // With Ctrl held from the press, the default 0.50 is the only value sent; the
             // following moves change nothing.
             window.holdKeys(juce::ModifierKeys::ctrlModifier);
             window.pointerMove(centreOf(dial));
             window.pointerDown(centreOf(dial));
             window.pointerMove(centreOf(dial).translated(0.0f, -4.0f));
             window.pointerMove(centreOf(dial).translated(0.0f, -8.0f));
             window.pointerUp(centreOf(dial).translated(0.0f, -8.0f));
             window.holdKeys({});
         },
         {"begin 0", "value 0 0.50", "end 0"},
         0.5f},
        {"Ctrl pressed and let go mid-drag",
         0.8f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             window.holdKeys(juce::ModifierKeys::ctrlModifier);
             // Ctrl arriving mid-drag resets the dial to 0.50; the later 4-pixel move then adds
             // one step, 0.50 to 0.51.
             window.pointerMove(centreOf(dial).translated(0.0f, -8.0f));
             window.holdKeys({});
             // The drag goes on from the default.
             window.pointerMove(centreOf(dial).translated(0.0f, -12.0f));
             window.pointerUp(centreOf(dial).translated(0.0f, -12.0f));
         },
         {"begin 0", "value 0 0.81", "value 0 0.50", "value 0 0.51", "end 0"},
         0.51f},
        // The refresh between events brings each value back from the host as a float: a step the dial
        // already holds is no change, and a default it holds makes no gesture.
        {"drag with the refresh between its events",
         0.2f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             for (float dy : {-8.0f, -12.0f})
             {
                 // The editor's periodic refresh, run between mouse events as it would be in a
                 // host.
                 editor->timerCallback();
                 window.pointerMove(centreOf(dial).translated(0.0f, dy));
             }
             window.pointerUp(centreOf(dial).translated(0.0f, -12.0f));
         },
         {"begin 0", "value 0 0.21", "value 0 0.22", "end 0"},
         0.22f},
        {"Ctrl double-click, with the refresh between its clicks",
         0.8f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             window.holdKeys(juce::ModifierKeys::ctrlModifier);
             window.pointerMove(centreOf(dial));
             for (int click = 0; click < 2; ++click)
             {
                 window.pointerDown(centreOf(dial));
                 window.pointerUp(centreOf(dial));
                 // The first click sets the default 0.50; the second click's gesture carries no
                 // value because the dial already holds the default.
                 editor->timerCallback();
             }
             window.holdKeys({});
         },
         {"begin 0", "value 0 0.50", "end 0", "begin 0", "end 0"},
         0.5f},
        // The host hides its window mid-drag and the button is let go while it is hidden: no release
        // reaches the editor. The drag ends for the host then, and hovering afterwards edits nothing.
        {"window hidden mid-drag, the button let go unseen, shown and hovered",
         0.2f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             window.setVisible(false);
             editor->timerCallback();
             // The button is let go without the window receiving the event.
             window.releaseUnseen();
             window.setVisible(true);
             editor->timerCallback();
             for (float dy : {-8.0f, -12.0f, -16.0f})
                 window.pointerMove(centreOf(dial).translated(0.0f, dy));
         },
         {"begin 0", "value 0 0.21", "end 0"},
         0.21f},
        {"button let go unseen, hovered before any refresh",
         0.2f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             window.releaseUnseen();
             for (float dy : {-8.0f, -12.0f, -16.0f})
                 window.pointerMove(centreOf(dial).translated(0.0f, dy));
         },
         {"begin 0", "value 0 0.21", "end 0"},
         0.21f},
        // The first tick follows the drag's events, which showed the button held: the window system is
        // asked at the next one.
        {"button let go unseen, no event after it",
         0.2f,
         [&](twtest::StandInWindow& window, TWSlider*& dial)
         {
             pressAndDrag(window, dial);
             window.releaseUnseen();
             // Two ticks are needed: the first still trusts the drag's last events, and the second
             // asks the window system.
             editor->timerCallback();
             editor->timerCallback();
         },
         {"begin 0", "value 0 0.21", "end 0"},
         0.21f},
        {"wheel up at 1.0",
         1.0f,
         [&](twtest::StandInWindow& window, TWSlider*& dial) { window.wheel(centreOf(dial), 1.0f); },
         {},
         1.0f},
        {"wheel down at 0.0",
         0.0f,
         [&](twtest::StandInWindow& window, TWSlider*& dial) { window.wheel(centreOf(dial), -1.0f); },
         {},
         0.0f},
    };
    // One processor serves every row; each row opens its own editor in a fresh window.
    start(nullptr);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        twtest::StandInWindow window(300, 200);
        // Builds the editor inside this row's window and returns its dry dial; it is called again
        // below if the row destroyed the editor.
        auto open = [&]
        {
            twtest::StdoutCapture quiet;
            editor = std::make_unique<TWPluginEditor>(processor.get());
            editor->setSize(300, 200);
            window.addAndMakeVisible(*editor);
            return editor->makeKnob("dry mix", "dry_mix", juce::Colours::white, 16, 52, 1, {});
        };
        TWSlider* dial = open();
        // The row's start value is set and read into the dial; the events are cleared so that only
        // the action's events are compared.
        processor->setParameter(0, row.start);
        editor->readParameterChanges();
        host.events.clear();

        row.act(window, dial);
        twtest::dispatchPendingMessages();
        EXPECT_EQ(host.events, row.expected);
        EXPECT_FLOAT_EQ(processor->getParameter(0), row.end);

        // The mouse is free for the next editor: no button held, no unbounded movement (which hides the
        // pointer); the pointer finds its dial and a press reaches the host.
        if (dial != nullptr)
            EXPECT_FALSE(dial->isMouseHidden());
        else
            dial = open();
        auto mouse = twtest::StandInWindow::mouse();
        // This keeps the check's press from joining the row's last click as a double-click.
        window.advanceTime(1000);
        window.pointerMove(centreOf(dial));
        EXPECT_FALSE(mouse.isDragging());
        EXPECT_FALSE(mouse.isUnboundedMouseMovementEnabled());
        EXPECT_EQ(mouse.getComponentUnderMouse(), dial);
        host.events.clear();
        window.pointerDown(centreOf(dial));
        window.pointerUp(centreOf(dial));
        // An untouched dial's plain click opens and closes an empty gesture, which shows that no
        // earlier drag state is left.
        EXPECT_EQ(host.events, (Events{"begin 0", "end 0"}));
        // The editor is destroyed while this row's window still exists.
        editor.reset();
    }
}

TEST_F(EditorNotifications, DoubleClickSendsTheDefaultInItsOwnGesture)
{
    start(nullptr);
    TWSlider* dry;
    {
        twtest::StdoutCapture quiet;
        dry = editor->makeKnob("dry mix", "dry_mix", juce::Colours::white, 16, 52, 1, {});
    }
    // The parameter starts away from its default, so the double-click has a value to send.
    processor->setParameter(0, 0.9f);
    editor->readParameterChanges();
    twtest::MouseDriver mouse(*dry);
    mouse.doubleClick({25.0f, 22.0f});
    twtest::dispatchPendingMessages();
    // The two clicks before it are gestures of their own; every value lies inside a gesture.
    bool open = false;
    // std::exchange returns the previous state: a begin while a gesture is open, or an end while
    // none is, fails.
    for (const auto& ev : host.events)
    {
        if (ev == "begin 0")
            EXPECT_FALSE(std::exchange(open, true));
        else if (ev == "end 0")
            EXPECT_TRUE(std::exchange(open, false));
        else
            EXPECT_TRUE(open) << ev;
    }
    EXPECT_FALSE(open);
    ASSERT_GE(host.events.size(), 3u);
    // The double-click's own gesture comes last and holds only the default.
    EXPECT_EQ(Events(host.events.end() - 3, host.events.end()), (Events{"begin 0", "value 0 0.50", "end 0"}));
    EXPECT_FLOAT_EQ(processor->getParameter(0), 0.5f);
}

TEST_F(EditorNotifications, MultiSliderSendsOnlyTheChangedBarInItsOwnGesture)
{
    start(edtest::familyDescription);
    // With the family description, bar i maps to parameter i + 1, so the editor's bars start equal
    // to the processor's values.
    auto* bars = editor->makeMultiSlider("bar", 4, 0, 0, 100, 50, juce::Colours::green);
    const float values[] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i)
    {
        processor->setParameter(i + 1, values[i]);
        bars->setSliderValue(values[i], i, false, false);
    }
    // Only bar 2 differs from its parameter, so only parameter 3 is sent, inside its own gesture.
    bars->setSliderValue(0.5, 2, false, false);
    host.events.clear();
    editor->multiSliderValueChanged(bars);
    EXPECT_EQ(host.events, (Events{"begin 3", "value 3 0.50", "end 3"}));

    // A bar without a parameter is reported and skipped.
    auto* wide = editor->makeMultiSlider("bar", 5, 0, 60, 100, 50, juce::Colours::green);
    // The first four bars match the processor, leaving only the fifth, which has no parameter.
    for (int i = 0; i < 4; ++i)
        wide->setSliderValue(processor->getParameter(i + 1), i, false, false);
    host.events.clear();
    twtest::StdoutCapture capture;
    editor->multiSliderValueChanged(wide);
    EXPECT_EQ(capture.text(),
              "TWPluginEditor::multiSliderValueChanged: couldn't get param index for bar#4\n");
    EXPECT_TRUE(host.events.empty());
}

// Every button's value is sent, changed or not, as bare values for parameters 1 to 3.
TEST_F(EditorNotifications, MultiButtonSendsEveryButtonWithoutGestures)
{
    start(edtest::familyDescription);
    auto* buttons = editor->makeMultiButton("bar", 3, 0, 0, 100, 20, juce::Colours::green);
    buttons->setButtonValue(1.0, 1, false, false);
    editor->multiButtonValueChanged(buttons);
    EXPECT_EQ(host.events, (Events{"value 1 0.00", "value 2 1.00", "value 3 0.00"}));
}

TEST_F(EditorNotifications, ToggleButtonsSendTheirValuesWithoutGestures)
{
    start(edtest::familyDescription);
    auto* ranged = editor->makeToggleButton("", "span", 20, 20, juce::Colours::blue, 0, false);
    // The "span" parameter's toggle stores its off and on values as properties; clicks send these
    // raw values to parameter 5, not 0 and 1.
    EXPECT_EQ((double)ranged->getProperties()["off_value"], 2.0);
    EXPECT_EQ((double)ranged->getProperties()["on_value"], 5.0);
    twtest::MouseDriver mouse(*ranged);
    mouse.click({8.0f, 8.0f});
    twtest::dispatchPendingMessages();
    EXPECT_EQ(host.events, (Events{"value 5 5.00"}));
    mouse.click({8.0f, 8.0f});
    twtest::dispatchPendingMessages();
    EXPECT_EQ(host.events, (Events{"value 5 5.00", "value 5 2.00"}));

    // No such parameter: nothing.
    host.events.clear();
    // With no "patch_anim" parameter, clicks reach no host.
    auto* anim = editor->makeToggleButton("", "patch_anim", 100, 20, juce::Colours::blue, 0, false);
    twtest::MouseDriver animMouse(*anim);
    animMouse.click({8.0f, 8.0f});
    twtest::dispatchPendingMessages();
    EXPECT_TRUE(host.events.empty());
}

TEST_F(EditorNotifications, RadioGroupSendsTheClickedOnValueThenTheOthersOffOnce)
{
    start(edtest::familyDescription);
    // The three toggles share radio group 7 and map to parameters 1, 2 and 3.
    auto* a = editor->makeToggleButton("", "bar", 20, 20, juce::Colours::blue, 7, true);
    auto* b = editor->makeToggleButton("", "bar#1", 40, 20, juce::Colours::blue, 7, false);
    auto* c = editor->makeToggleButton("", "bar#2", 60, 20, juce::Colours::blue, 7, false);
    // Messages posted while the buttons were created are flushed first so that they are not
    // counted.
    twtest::dispatchPendingMessages();
    host.events.clear();

    twtest::MouseDriver mouse(*c);
    mouse.click({8.0f, 8.0f});
    twtest::dispatchPendingMessages();
    EXPECT_TRUE(c->getToggleState());
    EXPECT_FALSE(a->getToggleState());
    EXPECT_FALSE(b->getToggleState());
    // The clicked button's on value goes first, then each other member's off value once.
    EXPECT_EQ(host.events, (Events{"value 3 1.00", "value 1 0.00", "value 2 0.00"}));
}

TEST_F(EditorNotifications, PatchCordsDriveTheMatrix)
{
    start(edtest::familyDescription);
    ASSERT_EQ(processor->getPatcherList().size(), 1u);
    auto matrix = processor->getPatcherList().front();

    // The cord is applied to the processor's matrix and mirrored in the editor's own copy of the
    // connections.
    editor->patchCordAdded(nullptr, 4, 4);
    EXPECT_TRUE(matrix->isConnected(4, 4));
    EXPECT_EQ(editor->getConnections().count, 1u);
    EXPECT_EQ(editor->getConnections().pairs[0][0], 4);
    editor->patchCordAdded(nullptr, 1, 2);
    editor->patchCordRemoved(nullptr, 4, 4);
    EXPECT_FALSE(matrix->isConnected(4, 4));
    EXPECT_TRUE(matrix->isConnected(1, 2));
    editor->patchCordsCleared(nullptr);
    EXPECT_FALSE(matrix->isConnected(1, 2));
    EXPECT_EQ(editor->getConnections().count, 0u);
    // Cord edits neither notify the host nor queue codes for the editor.
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(edtest::queuedCodes(*processor), 0);

    // A patch change from the processor refreshes the editor's copy of the connections.
    matrix->connect(3, 1);
    processor->pushParameterChange(TWPluginProcessor::codePatchChanged);
    editor->readParameterChanges();
    EXPECT_EQ(editor->getConnections().count, 1u);
}

TEST_F(EditorNotifications, PatchCordsWithoutAMatrixChangeNothing)
{
    start(nullptr);
    // Without a matrix, the cord callbacks leave the editor's connections empty.
    EXPECT_TRUE(processor->getPatcherList().empty());
    editor->patchCordAdded(nullptr, 1, 1);
    editor->patchCordsCleared(nullptr);
    EXPECT_EQ(editor->getConnections().count, 0u);
}
} // namespace
