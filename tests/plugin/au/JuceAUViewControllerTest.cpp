// The portable part of the Audio Unit views: finding the processor, holding and sizing its editor, and who
// goes first.
#include "plugin/JuceAUViewController.h"
#include "AUTestHost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// An editor of a chosen size.
class SizedEditor : public juce::AudioProcessorEditor
{
public:
    // Setting the size in the constructor gives the editor its bounds before any view reads them,
    // so a holder made around it can be checked against 120 by 40.
    SizedEditor(juce::AudioProcessor& p, int w, int h) : juce::AudioProcessorEditor(p) { setSize(w, h); }
};

// A processor that may or may not give an editor.
class TestProcessor : public juce::AudioProcessor
{
public:
    // withEditor decides both hasEditor and whether createEditor makes a SizedEditor of 120 by 40
    // or returns nullptr, and the first test uses both kinds.
    explicit TestProcessor(bool withEditor) : editor(withEditor) {}
    const juce::String getName() const override { return "test"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override
    {
        // Returning nullptr here lets a test cover a processor that has no editor to give.
        return editor ? new SizedEditor(*this, 120, 40) : nullptr;
    }
    bool hasEditor() const override { return editor; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

private:
    // Read by both createEditor and hasEditor, so the two always agree.
    bool editor;
};

// Another component: answers the processor-pointer property as told.
struct ForeignUnit
{
    // The status that getProperty returns: anything but Err::none is passed straight back, so a
    // test can make the lookup fail with invalidProperty or with any other code, such as -1.
    static inline au::OSStatus result = au::Err::invalidProperty;
    // Copied byte for byte into the caller's buffer on a successful lookup; the tests put their
    // processor in the first slot and leave the second null.
    static inline JuceAU::ProcessorPointers pointers{nullptr, nullptr};
    // Only its address matters: open stores it as the instance storage.
    static inline int storage = 0;

    // Dispatches on the selector like a component entry point: open and close succeed, getProperty
    // answers as the statics say, and any other selector is refused with invalidProperty.
    static au::OSStatus entry(au::ComponentParameters* params, void*)
    {
        switch (params->what)
        {
        case au::Selector::open:
            au::SetComponentInstanceStorage(static_cast<au::OpenArgs*>(params->args)->instance, &storage);
            return au::Err::none;
        case au::Selector::close:
            return au::Err::none;
        case au::Selector::getProperty:
        {
            auto* args = static_cast<au::GetPropertyArgs*>(params->args);
            // A set error wins over the id check, and with no error an id other than
            // processorPointerProperty is still refused.
            if (result != au::Err::none || args->id != JuceAU::processorPointerProperty)
                return result != au::Err::none ? result : au::Err::invalidProperty;
            // The whole pair is copied and its size is written back through ioDataSize.
            std::memcpy(args->outData, &pointers, sizeof(pointers));
            *args->ioDataSize = sizeof(pointers);
            return au::Err::none;
        }
        default:
            return au::Err::invalidProperty;
        }
    }
};

// Installs autest::GuiCounter before the unit opens, then opens one instance through QuorvelEntry
// with JuceAU's own component description.
au::ComponentInstance openQuorvel()
{
    autest::GuiCounter::install();
    return au::OpenComponent(QuorvelEntry, JuceAU::componentDescription());
}

// Reads the instance storage as an au::AUBase and casts it down to JuceAU, so this holds only for
// units opened through QuorvelEntry, not for ForeignUnit, whose storage is an int.
juce::AudioProcessor* processorOf(au::ComponentInstance unit)
{
    return static_cast<JuceAU*>(static_cast<au::AUBase*>(au::GetComponentInstanceStorage(unit)))
        ->getProcessor();
}
} // namespace

// Each case opens a ForeignUnit that answers in its own way and expects a view only when the unit
// names a processor that has an editor; the view count must be one higher only while that view
// lives.
TEST(AUViews, UnitsThatNameNoProcessorOrGiveNoEditorGetNoView)
{
    TestProcessor noEditor(false), withEditor(true);
    struct Case
    {
        const char* what;
        au::OSStatus result;
        juce::AudioProcessor* processor;
        bool expectView;
    };
    // The cases run from a failed property lookup, through a null or editorless processor, to the
    // one case that should succeed.
    const Case cases[] = {{"property not answered", au::Err::invalidProperty, &withEditor, false},
                          {"other error", -1, &withEditor, false},
                          {"null processor", au::Err::none, nullptr, false},
                          {"processor without editor", au::Err::none, &noEditor, false},
                          {"processor with editor", au::Err::none, &withEditor, true}};
    autest::GuiCounter::install();
    // Taking a baseline lets the count checks hold whatever views earlier tests left open.
    const int viewsBefore = JuceAUInstances::numViews();
    for (const auto& c : cases)
    {
        // The statics are set before OpenComponent because entry reads them on every getProperty
        // call.
        ForeignUnit::result = c.result;
        ForeignUnit::pointers = {c.processor, nullptr};
        auto unit = au::OpenComponent(&ForeignUnit::entry, JuceAU::componentDescription());
        ASSERT_NE(unit, nullptr);
        {
            // The view lives only in this inner block, so the check after the block sees the count
            // once the view is gone.
            auto view = JuceAUViewController::createForAudioUnit(unit);
            EXPECT_EQ(view != nullptr, c.expectView) << c.what;
            if (view != nullptr)
            {
                ASSERT_NE(view->getHolder(), nullptr);
                // The holder takes the editor's 120 by 40 at the origin.
                EXPECT_EQ(view->getHolder()->getBounds(), juce::Rectangle<int>(0, 0, 120, 40));
            }
            EXPECT_EQ(JuceAUInstances::numViews(), viewsBefore + (c.expectView ? 1 : 0)) << c.what;
        }
        EXPECT_EQ(JuceAUInstances::numViews(), viewsBefore);
        au::CloseComponent(unit);
    }
    // With every view gone, withEditor has no active editor left, so each view deleted the editor
    // it made.
    EXPECT_EQ(withEditor.getActiveEditor(), nullptr);
}

// The Quorvel unit's editor is 300 by 96: the holder and the native view both take that size, and
// the holder's single child is the processor's active editor.
TEST(AUViews, QuorvelUnitGivesHolderOfTheEditorsSize)
{
    auto unit = openQuorvel();
    ASSERT_NE(unit, nullptr);
    auto view = JuceAUViewController::createForAudioUnit(unit);
    ASSERT_NE(view, nullptr);
    auto* holder = view->getHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getBounds(), juce::Rectangle<int>(0, 0, 300, 96));
    EXPECT_EQ(view->getViewBounds(), juce::Rectangle<int>(0, 0, 300, 96));
    EXPECT_TRUE(holder->isVisible());
    EXPECT_FALSE(holder->getWantsKeyboardFocus());
    ASSERT_EQ(holder->getNumChildComponents(), 1);
    EXPECT_EQ(holder->getEditor(), processorOf(unit)->getActiveEditor());
    EXPECT_TRUE(holder->getEditor()->isVisible());
    // The view is released before the unit closes; the opposite order has a test of its own.
    view.reset();
    au::CloseComponent(unit);
}

// The holder follows every resize of the editor but raises each side to at least 32, while the
// native view bounds follow the editor's own size unchanged.
TEST(AUViews, HolderFollowsEditorSizeButNeverBelow32)
{
    auto unit = openQuorvel();
    ASSERT_NE(unit, nullptr);
    auto view = JuceAUViewController::createForAudioUnit(unit);
    ASSERT_NE(view, nullptr);
    auto* holder = view->getHolder();
    auto* editor = holder->getEditor();

    struct Case
    {
        int w, h, holderW, holderH;
    };
    // For example, an editor of 31 by 33 gives a holder of 32 by 33, where only the short side is
    // raised, and 400 by 20 gives 400 by 32.
    for (const auto& c : {Case{10, 10, 32, 32}, Case{10, 200, 32, 200}, Case{400, 20, 400, 32},
                          Case{320, 120, 320, 120}, Case{31, 33, 32, 33}})
    {
        editor->setSize(c.w, c.h);
        EXPECT_EQ(holder->getWidth(), c.holderW) << c.w << "x" << c.h;
        EXPECT_EQ(holder->getHeight(), c.holderH) << c.w << "x" << c.h;
        // The native view takes the editor's own size.
        EXPECT_EQ(view->getViewBounds(), juce::Rectangle<int>(0, 0, c.w, c.h));
    }

    // Moves alone change nothing.
    holder->setSize(50, 50);
    // After the holder is set to 50 by 50, moving the editor alone leaves the holder's bounds as
    // they were.
    editor->setTopLeftPosition(3, 4);
    EXPECT_EQ(holder->getBounds(), juce::Rectangle<int>(0, 0, 50, 50));

    // An editor taken out of the holder is no longer followed, nor deleted with it.
    std::unique_ptr<juce::Component> taken(editor);
    // Once removed, the editor is no longer reported by the holder, and its later resize leaves
    // the holder at 50 by 50.
    holder->removeChildComponent(editor);
    EXPECT_EQ(holder->getEditor(), nullptr);
    editor->setSize(10, 10);
    EXPECT_EQ(holder->getBounds(), juce::Rectangle<int>(0, 0, 50, 50));
    // The processor is told the editor is going before the unique_ptr deletes it, so it stops
    // treating it as its active editor.
    processorOf(unit)->editorBeingDeleted(static_cast<juce::AudioProcessorEditor*>(taken.get()));
    taken.reset();

    view.reset();
    au::CloseComponent(unit);
}

// Closing the view first deletes the editor and clears the processor's active editor at once,
// while the GUI shutdown count moves only when the unit itself closes.
TEST(AUViews, ViewClosedFirstTellsTheProcessorAndLastOneShutsGuiDown)
{
    auto unit = openQuorvel();
    ASSERT_NE(unit, nullptr);
    auto* processor = processorOf(unit);
    auto view = JuceAUViewController::createForAudioUnit(unit);
    ASSERT_NE(view, nullptr);
    // A SafePointer becomes null when its component is deleted, so it shows whether view.reset()
    // deleted the editor.
    juce::Component::SafePointer<juce::Component> editor(view->getHolder()->getEditor());
    // A baseline, so the test does not depend on shutdowns counted by earlier tests.
    const int shutDowns = autest::GuiCounter::shutDown;

    view.reset();
    EXPECT_EQ(editor.getComponent(), nullptr);
    EXPECT_EQ(processor->getActiveEditor(), nullptr);
    EXPECT_EQ(JuceAUInstances::numViews(), 0);
    EXPECT_EQ(autest::GuiCounter::shutDown, shutDowns); // the adapter still lives

    au::CloseComponent(unit);
    // Closing the last unit, with no view left, runs exactly one GUI shutdown.
    EXPECT_EQ(autest::GuiCounter::shutDown, shutDowns + 1);
}

// Under the sanitizer build a call into the deleted processor shows up as a use after free.
TEST(AUViews, AdapterClosedFirstDropsTheEditorAndLeavesTheProcessorAlone)
{
    // Two units each get a view; closing the first unit makes its view drop its holder and editor
    // at once while the other view keeps its own, and the GUI shutdown waits for the last view
    // even after both units are closed.
    auto unit = openQuorvel();
    ASSERT_NE(unit, nullptr);
    auto view = JuceAUViewController::createForAudioUnit(unit);
    ASSERT_NE(view, nullptr);
    auto other = openQuorvel();
    auto otherView = JuceAUViewController::createForAudioUnit(other);
    ASSERT_NE(otherView, nullptr);
    juce::Component::SafePointer<juce::Component> editor(view->getHolder()->getEditor());
    const int shutDowns = autest::GuiCounter::shutDown;

    au::CloseComponent(unit);
    // The closing adapter's view drops its editor at once; the other view keeps its own.
    EXPECT_EQ(view->getHolder(), nullptr);
    EXPECT_EQ(editor.getComponent(), nullptr);
    ASSERT_NE(otherView->getHolder(), nullptr);
    EXPECT_NE(otherView->getHolder()->getEditor(), nullptr);

    // deleteEditor is still called on the view whose unit is gone before that view is released,
    // after which one view is still counted.
    view->deleteEditor();
    view.reset();
    EXPECT_EQ(JuceAUInstances::numViews(), 1);

    au::CloseComponent(other);
    EXPECT_EQ(otherView->getHolder(), nullptr);
    EXPECT_EQ(autest::GuiCounter::shutDown, shutDowns); // a view still lives
    otherView.reset();
    // Releasing the last view runs the single shutdown, and no adapter remains.
    EXPECT_EQ(autest::GuiCounter::shutDown, shutDowns + 1);
    EXPECT_EQ(JuceAUInstances::numAdapters(), 0);
}
