/*
 * Tests the editor's framework against a prepared processor: the change queue that
 * readParameterChanges drains, the widget factories with the parameter and signal bindings they
 * record, the timer's signal refresh, and the host-position text. Values reach widgets only
 * through codes that the processor queues, so most tests set a parameter or push a refresh and
 * then drain. A TestEditor subclass binds counting viewers to signals. The look-and-feel is a
 * shared singleton that outlives each editor, so TearDown turns its animate flag off.
 */
#include "editor/TWPluginEditor.h"
#include "foundation/TWSignal.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWButton.h"
#include "widgets/TWEnvelope.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWMultiSlider.h"
#include "widgets/TWSlider.h"
#include "widgets/TWStepDisplay.h"

#include <gtest/gtest.h>

namespace
{
using edtest::preparedProcessor;
using edtest::queuedCodes;

// Counts the blocks a viewer is handed.
struct CountingViewer : public juce::Component, public TWSignalViewer
{
    // Records each call so that a test can count refreshes and check the block length and voice
    // count the editor passed.
    void viewSignal(const TWSignal& signal, int voices) override
    {
        ++calls;
        lastSize = signal.size;
        lastVoices = voices;
    }
    int calls = 0;
    int lastSize = 0;
    // Starts at -1 so that a viewer that was never called can be told apart from one that was
    // handed zero voices.
    int lastVoices = -1;
};

// Exposes the signal binding so that plain components can stand in for viewers.
class TestEditor : public TWPluginEditor
{
public:
    using TWPluginEditor::TWPluginEditor;
    // Binds a new viewer to the signal with a block length of 64 and the given animate level, and
    // keeps it in widgets next to the widgets the factories make.
    CountingViewer* addViewer(TWSymbol signal, int animate)
    {
        auto* v = new CountingViewer();
        widgets.push_back(v);
        // The same component is passed as both widget and viewer; 64 is the length that the
        // refresh test later reads back as lastSize.
        bindSignal(v, v, signal, 64, animate);
        addAndMakeVisible(v);
        return v;
    }
};

class EditorFramework : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = preparedProcessor();
        editor = std::make_unique<TestEditor>(processor.get());
    }
    // The editor goes first; animate is reset because the singleton look-and-feel would carry it
    // into the next test.
    void TearDown() override
    {
        editor.reset();
        TWLookAndFeel::getInstance()->setAnimate(false);
    }

    TWSlider* knob(const char* text, TWSymbol name, int x, int y, int size)
    {
        // Silences the factory's stdout, which reports a parameter it cannot find.
        twtest::StdoutCapture quiet;
        return editor->makeKnob(text, name, juce::Colours::white, x, y, size, {});
    }

    std::unique_ptr<TWPluginProcessor> processor;
    std::unique_ptr<TestEditor> editor;
};

TEST_F(EditorFramework, DrainTakesAtMost128CodesAndDropsUnknownOnes)
{
    // Codes at or above the parameter count and unknown negatives are dropped but count.
    for (int i = 0; i < 200; ++i)
        processor->pushParameterChange(i % 2 == 0 ? 3 : -7);
    editor->readParameterChanges();
    // One drain takes 128 of the 200 codes, valid or not, which leaves 200 - 128 = 72 queued.
    EXPECT_EQ(queuedCodes(*processor), 72);

    for (int i = 0; i < 200; ++i)
        processor->pushParameterChange(3);
    // Two drains of at most 128 codes each are expected to leave nothing queued.
    editor->readParameterChanges();
    editor->readParameterChanges();
    EXPECT_EQ(queuedCodes(*processor), 0);
}

TEST_F(EditorFramework, FullRefreshSetsEveryBoundWidgetAndTheNames)
{
    auto* dry = knob("dry", "dry_mix", 16, 52, 1);
    auto* wet = knob("wet", "wet_mix", 80, 52, 1);
    auto* bright = knob("bright", "brightness", 144, 52, 1);
    processor->setParameter(0, 0.25f);
    processor->setParameter(1, 0.8f);
    processor->setParameter(2, 0.4f);
    processor->setPresetName("Hall");
    // Empties the queue of whatever the setup pushed, so the knobs stay untouched until the full
    // refresh.
    queuedCodes(*processor);
    // Nothing shown until the queue says so: factories read no values.
    EXPECT_EQ(dry->getValue(), 0.0);

    // After a full refresh, one drain sets each bound knob to its parameter's value and reads the
    // preset and scale names.
    processor->pushFullRefresh();
    editor->readParameterChanges();
    EXPECT_FLOAT_EQ((float)dry->getValue(), 0.25f);
    EXPECT_FLOAT_EQ((float)wet->getValue(), 0.8f);
    EXPECT_FLOAT_EQ((float)bright->getValue(), 0.4f);
    EXPECT_EQ(editor->getPresetName(), "Hall");
    EXPECT_EQ(editor->getScaleName(), processor->getScaleName());
}

// Codes that a full queue drops are not lost: the editor reads every value afresh, and the next edit
// starts from the value the host holds.
TEST_F(EditorFramework, ChangesAFullQueueDroppedAreReadAfresh)
{
    auto* dry = knob("dry", "dry_mix", 16, 52, 1);
    auto* wet = knob("wet", "wet_mix", 80, 52, 1);
    {
        // As hosts automate, on their audio thread: a full queue makes that allocate nothing either.
        twtest::AllocationCounter counter;
        // There are more edits than the queue holds, so some codes are dropped; the counter checks
        // that neither pushing nor dropping allocates.
        for (int i = 0; i < TWPluginProcessor::changeQueueSize + 76; ++i)
            processor->setParameter(1, (float)(i % 100) / 100.0f);
        processor->setParameter(0, 0.9f);
        EXPECT_EQ(counter.count(), 0u);
    }
    processor->setPresetName("Hall");
    // Several drains follow, and the dials must still show the last values, including any whose
    // codes were dropped.
    for (int drain = 0; drain < 10; ++drain)
        editor->readParameterChanges();
    EXPECT_FLOAT_EQ((float)dry->getValue(), 0.9f);
    EXPECT_FLOAT_EQ((float)wet->getValue(), processor->getParameter(1));
    EXPECT_EQ(editor->getPresetName(), "Hall");

    edtest::HostRecorder host;
    processor->juce::AudioProcessor::addListener(&host);
    twtest::MouseDriver mouse(*dry);
    // The wheel step starts from 0.9, the value read afresh, and reaches the host as a single
    // begin/value/end gesture at 0.93.
    mouse.wheel({25.0f, 22.0f}, 50.0f / 256.0f);
    processor->juce::AudioProcessor::removeListener(&host);
    EXPECT_EQ(host.events, (std::vector<std::string>{"begin 0", "value 0 0.93", "end 0"}));
}

// A dial holds the value a host sets, not the nearest step, so its number and the host's text round the
// same value by the same rule, and a drag goes on from the host's value.
TEST_F(EditorFramework, DialHoldsAndShowsTheHostsValue)
{
    auto* wet = knob("wet", "wet_mix", 80, 52, 1);
    // These are values near rounding boundaries plus both ends. The dial must hold each one
    // exactly as the processor stores it and format it to the same text as getParameterText.
    for (float v : {0.125f, 0.015f, 0.005f, 0.675f, 0.994f, 1.0f, 0.0f})
    {
        processor->setParameter(1, v);
        editor->readParameterChanges();
        EXPECT_EQ((float)wet->getValue(), processor->getParameter(1)) << v;
        EXPECT_EQ(TWLookAndFeel::formatNumber((float)wet->getValue(), wet->getNumDigits(),
                                              wet->getPrecision(), wet->getSignFlag(), 0),
                  processor->getParameterText(1))
            << v;
    }
    processor->setParameter(1, 0.125f);
    editor->readParameterChanges();
    twtest::MouseDriver mouse(*wet);
    const juce::Point<float> centre(25.5f, 33.5f);
    mouse.down(centre);
    mouse.drag(centre.translated(0.0f, -4.0f));
    mouse.up(centre.translated(0.0f, -4.0f));
    // The drag starts from the held 0.125, not from a rounded value, and ends at 0.13.
    EXPECT_FLOAT_EQ(processor->getParameter(1), 0.13f);
}

TEST_F(EditorFramework, ValuesFromTheProcessorDoNotTravelBack)
{
    knob("wet", "wet_mix", 80, 52, 1);
    edtest::HostRecorder host;
    processor->juce::AudioProcessor::addListener(&host);
    processor->setParameter(1, 0.6f);
    editor->readParameterChanges();
    twtest::dispatchPendingMessages();
    processor->juce::AudioProcessor::removeListener(&host);
    // A value that arrives from the processor updates the dial without becoming a host gesture or
    // edit, and queues no new code.
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(queuedCodes(*processor), 0);
}

TEST_F(EditorFramework, NaNIsReportedAndDropped)
{
    auto* dry = knob("dry", "dry_mix", 16, 52, 1);
    editor->setParameterValue("dry_mix", 0.3f);
    twtest::StdoutCapture capture;
    editor->setParameterValue("dry_mix", std::nanf(""));
    // NaN is printed with the parameter's name and then ignored, so the dial keeps 0.3.
    EXPECT_EQ(capture.text(), "setParameterValue: parameter dry_mix is NaN!\n");
    EXPECT_FLOAT_EQ((float)dry->getValue(), 0.3f);
    // A name nobody shows does nothing.
    editor->setParameterValue("nobody", 1.0f);
    // An unknown name creates no binding.
    EXPECT_TRUE(editor->getParamBindings("nobody").empty());
}

TEST_F(EditorFramework, RefreshFollowsTheAnimateProperty)
{
    auto* always = editor->addViewer("out_to_scope", 2);
    auto* onlyAnimated = editor->addViewer("out_to_scope", 1);
    auto* never = editor->addViewer("out_to_scope", 0);
    auto* lf = TWLookAndFeel::getInstance();

    lf->setAnimate(false);
    editor->timerCallback();
    // A signal shared by several widgets refreshes all its viewers for each widget that animates.
    EXPECT_EQ(always->calls, 1);
    EXPECT_EQ(onlyAnimated->calls, 1);
    EXPECT_EQ(never->calls, 1);
    // lastSize is the 64 given to bindSignal, and the published scope signal reports one voice.
    EXPECT_EQ(always->lastSize, 64);
    EXPECT_EQ(always->lastVoices, 1);

    lf->setAnimate(true);
    editor->timerCallback();
    // With animate on, the widgets at levels 2 and 1 both trigger a refresh, and each refresh
    // reaches all three viewers: 1 + 2 = 3 calls.
    EXPECT_EQ(always->calls, 3);
    EXPECT_EQ(never->calls, 3);

    // A signal nobody publishes reads as silence with no voices.
    auto* unpublished = editor->addViewer("no_such_signal", 2);
    editor->timerCallback();
    // This is one call, because only this viewer shares the unpublished signal.
    EXPECT_EQ(unpublished->calls, 1);
    EXPECT_EQ(unpublished->lastVoices, 0);
}

TEST_F(EditorFramework, ProductHasNoLookAndFeelFlagParameters)
{
    auto* lf = TWLookAndFeel::getInstance();
    lf->setDrawNumbers(true);
    lf->setAnimate(true);
    processor->pushFullRefresh();
    editor->readParameterChanges();
    // A full refresh leaves both look-and-feel flags as they were set.
    EXPECT_TRUE(lf->getDrawNumbers());
    EXPECT_TRUE(lf->getAnimate());
}

TEST(EditorHostPosition, LineForTheSignatures)
{
    juce::AudioPlayHead::CurrentPositionInfo pos;
    pos.resetToDefault();
    pos.bpm = 120.0;
    pos.timeSigNumerator = 4;
    pos.timeSigDenominator = 4;
    pos.timeInSeconds = 61.5;
    pos.ppqPosition = 10.5;
    pos.isPlaying = true;

    auto processor = preparedProcessor();
    TWPluginEditor editor(processor.get());
    {
        twtest::StdoutCapture capture;
        editor.printHostPosition(pos);
        // 61.5 s prints as 00:01:01:500. In 4/4, ppq 10.5 is two full bars plus 2.5 beats, shown
        // as bar 3, beat 3 and 480 ticks for the half beat.
        EXPECT_EQ(capture.text(), "\n120.00 bpm, 4/4  -  00:01:01:500  -  3|3|480  (playing)");
    }
    // Printing also stores the position that getHostPosition returns.
    EXPECT_EQ(editor.getHostPosition().ppqPosition, 10.5);

    struct Case
    {
        int num, den;
        double seconds, ppq;
        bool playing, recording;
        const char* expected;
    };
    const Case cases[] = {
        // Fewer than one quarter note per bar: no division by zero.
        {1, 8, 1.0, 7.25, false, false, "120.00 bpm, 1/8  -  00:00:01:000  -  1|1|0  (stopped)"},
        {3, 16, 1.0, 7.25, false, false, "120.00 bpm, 3/16  -  00:00:01:000  -  1|1|0  (stopped)"},
        {0, 4, 1.0, 7.25, true, true, "120.00 bpm, 0/4  -  00:00:01:000  -  1|1|0  (recording)"},
        {3, 4, -3725.25, 4.0, true, false, "120.00 bpm, 3/4  -  -01:02:05:250  -  2|2|0  (playing)"},
        {6, 8, 0.0, 4.5, false, false, "120.00 bpm, 6/8  -  00:00:00:000  -  2|4|0  (stopped)"},
    };
    // In 6/8 a bar holds 3 quarter notes, so ppq 4.5 is bar 2 plus 1.5 quarters, that is 3
    // eighths, which shows as beat 4. -3725.25 s is 1 h 2 min 5.25 s, printed with a sign.
    for (const auto& c : cases)
    {
        pos.timeSigNumerator = c.num;
        pos.timeSigDenominator = c.den;
        pos.timeInSeconds = c.seconds;
        pos.ppqPosition = c.ppq;
        pos.isPlaying = c.playing;
        pos.isRecording = c.recording;
        EXPECT_EQ(TWPluginEditor::formatHostPosition(pos), c.expected) << c.num << "/" << c.den;
    }

    // The host may have set a global locale whose decimal point is a comma.
    twtest::CommaLocale comma;
    ASSERT_TRUE(comma.ok());
    pos.bpm = 97.5;
    // Under the comma locale, 97.5 must still print with a point, as 97.50.
    EXPECT_TRUE(TWPluginEditor::formatHostPosition(pos).startsWith("97.50 bpm, 6/8"));
}

TEST_F(EditorFramework, KnobBoundsRangeAndBindings)
{
    auto* dry = knob("dry mix", "dry_mix", 16, 52, 1);
    EXPECT_EQ(dry->getBounds(), juce::Rectangle<int>(7, 38, 51, 51));
    EXPECT_EQ(dry->getStyle(), TWSlider::rotary);
    EXPECT_EQ(dry->getMinimum(), 0.0);
    EXPECT_EQ(dry->getMaximum(), 1.0);
    EXPECT_FLOAT_EQ((float)dry->getInterval(), 0.01f);
    // getDoubleClickValue reports through enabled whether the double-click reset is on; its value
    // here is 0.5.
    bool enabled = false;
    EXPECT_FLOAT_EQ((float)dry->getDoubleClickValue(enabled), 0.5f);
    EXPECT_TRUE(enabled);
    // A knob made without a signal gets neither the signal property nor the animate property, and
    // no signal binding.
    EXPECT_FALSE(dry->getProperties().contains("signal"));
    EXPECT_FALSE(dry->getProperties().contains("animate"));
    EXPECT_EQ(editor->getWidgetParam(dry), TWSymbol("dry_mix"));
    EXPECT_TRUE(editor->getSignalBindings("dry_mix").empty());
    EXPECT_EQ(dry->getParentComponent(), editor.get());

    // A second knob on the same parameter adds a second binding instead of replacing the first.
    auto* small = knob("", "dry_mix", 16, 52, 0);
    EXPECT_EQ(small->getBounds(), juce::Rectangle<int>(7, 50, 43, 31));
    EXPECT_EQ(editor->getParamBindings("dry_mix").size(), 2u);

    twtest::StdoutCapture capture;
    // A missing parameter is reported, but the knob is still made with a 0..1 range. Passing a
    // signal gives the knob signal and animate 1 and binds the signal with a length of 83, equal
    // to the knob's width.
    auto* withSignal = editor->makeKnob("lfo", "missing", juce::Colours::red, 100, 100, 4, "out_to_scope");
    EXPECT_EQ(capture.text(), "TWPluginEditor::makeKnob: parameter missing not found!\n");
    EXPECT_EQ(withSignal->getBounds(), juce::Rectangle<int>(91, 86, 83, 83));
    EXPECT_EQ(withSignal->getMaximum(), 1.0);
    EXPECT_TRUE((bool)withSignal->getProperties()["signal"]);
    EXPECT_EQ((int)withSignal->getProperties()["animate"], 1);
    ASSERT_EQ(editor->getSignalBindings("out_to_scope").size(), 1u);
    EXPECT_EQ(editor->getSignalBindings("out_to_scope")[0].length, 83);
    // Three knobs were made, so the editor holds three widgets.
    EXPECT_EQ(editor->getWidgets().size(), 3u);
}

// Every factory that takes a parameter's range finds it in the description, before the graph exists
// as after: the widgets are the same whenever the editor was made.
TEST(EditorFactories, TakeTheDeclaredRangeBeforeTheGraphExists)
{
    // Two parameters with non-default ranges: an integer range 2..5 with default 3, and a log
    // range with a zero threshold.
    const char* const description = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="param_to_sig" name="p0"/>
  <proc class="param_to_sig" name="p1"/>
  <param proc="p0" param="in" alias="span"><range low="2" high="5" interval="1"/><default value="3"/></param>
  <param proc="p1" param="in" alias="cutoff"><range low="20" high="20000" interval="0.5" log="1" zt="30"/>
    <default value="1000"/></param>
</rootproc>)";
    // Built from the description without being prepared, so no graph exists; the output of the
    // construction is silenced.
    std::unique_ptr<TWPluginProcessor> unprepared;
    {
        twtest::StdoutCapture quiet;
        unprepared = std::make_unique<TWPluginProcessor>(juce::String(description));
    }
    auto prepared = preparedProcessor(description);
    TWPluginEditor early(unprepared.get()), late(prepared.get());

    using Make = TWSlider* (*)(TWPluginEditor&, TWSymbol);
    // Each factory is run on both editors for each parameter, and the two widgets it makes must
    // agree on every range property.
    const std::pair<const char*, Make> factories[] = {
        {"knob", [](TWPluginEditor& e, TWSymbol n)
         { return e.makeKnob("k", n, juce::Colours::white, 20, 20, 1, {}); }},
        {"patcher dial",
         [](TWPluginEditor& e, TWSymbol n) { return e.makePatcherDial(n, false, 20, 20, nullptr, false); }},
        {"vertical slider", [](TWPluginEditor& e, TWSymbol n)
         { return e.makeVerticalSlider("v", n, 0.0f, 1.0f, 0.1f, juce::Colours::white, 20, 20, 80); }},
        {"horizontal slider", [](TWPluginEditor& e, TWSymbol n)
         { return e.makeHorizontalSlider("h", n, 0.0f, 1.0f, 0.1f, juce::Colours::white, 20, 20, 80, {}); }},
    };
    for (const char* name : {"span", "cutoff"})
        for (const auto& [what, make] : factories)
        {
            twtest::StdoutCapture capture;
            const TWSlider* a = make(early, name);
            const TWSlider* b = make(late, name);
            // No factory may print, so none of them fails to find the parameter in the early
            // editor.
            EXPECT_EQ(capture.text(), "") << what << " " << name;
            EXPECT_EQ(a->getMinimum(), b->getMinimum()) << what << " " << name;
            EXPECT_EQ(a->getMaximum(), b->getMaximum()) << what << " " << name;
            EXPECT_EQ(a->getInterval(), b->getInterval()) << what << " " << name;
            EXPECT_EQ(a->getZeroThreshold(), b->getZeroThreshold()) << what << " " << name;
            EXPECT_EQ(a->isLogScale(), b->isLogScale()) << what << " " << name;
            bool enabledA = false, enabledB = false;
            EXPECT_EQ(a->getDoubleClickValue(enabledA), b->getDoubleClickValue(enabledB))
                << what << " " << name;
            EXPECT_EQ(enabledA, enabledB) << what << " " << name;
        }
    // The declared range itself, as a dial made early shows it.
    const TWSlider* span = early.makeKnob("k", "span", juce::Colours::white, 20, 20, 1, {});
    EXPECT_EQ(span->getMinimum(), 2.0);
    EXPECT_EQ(span->getMaximum(), 5.0);
    EXPECT_EQ(span->getInterval(), 1.0);
    bool enabled = false;
    EXPECT_EQ(span->getDoubleClickValue(enabled), 3.0);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(early.makeKnob("k", "cutoff", juce::Colours::white, 20, 20, 1, {})->isLogScale());

    // A toggle sends the declared range's ends.
    for (auto* editor : {&early, &late})
    {
        // The toggle's off and on values are the range's low and high ends, 2 and 5, on both
        // editors.
        const auto* toggle = editor->makeToggleButton("", "span", 50, 50, juce::Colours::blue, 0, false);
        EXPECT_EQ((double)toggle->getProperties()["off_value"], 2.0);
        EXPECT_EQ((double)toggle->getProperties()["on_value"], 5.0);
    }
}

TEST_F(EditorFramework, ButtonAndMultiWidgetFactories)
{
    auto* toggle = editor->makeToggleButton("", "patch_anim", 600, 14, juce::Colours::blue, 0, false);
    // With no text, the toggle is 16 by 16 and sits 4 up and left of the point: 600 - 4 = 596, 14
    // - 4 = 10.
    EXPECT_EQ(toggle->getBounds(), juce::Rectangle<int>(596, 10, 16, 16));
    EXPECT_EQ(editor->getWidgetParam(toggle), TWSymbol("patch_anim"));
    // The defaults apply if the properties are absent, so a 0..1 parameter passes whether it sets
    // them or not.
    EXPECT_EQ((double)toggle->getProperties().getWithDefault("off_value", 0.0), 0.0);
    EXPECT_EQ((double)toggle->getProperties().getWithDefault("on_value", 1.0), 1.0);
    EXPECT_TRUE((bool)toggle->getProperties()["button"]);

    auto* texted = editor->makeToggleButton("on", "dry_mix", 50, 50, juce::Colours::blue, 0, false);
    // With text, the toggle grows to 32 by 26.
    EXPECT_EQ(texted->getBounds(), juce::Rectangle<int>(38, 34, 32, 26));
    EXPECT_EQ((double)texted->getProperties()["on_value"], 1.0);

    auto* plain = editor->makeButton({}, "wet_mix", 5, 6, 20, 12, juce::Colours::blue, 0, false);
    EXPECT_EQ(plain->getBounds(), juce::Rectangle<int>(5, 6, 20, 12));
    // makeButton takes its bounds as given and leaves out the button property that the toggles
    // carry.
    EXPECT_FALSE(plain->getProperties().contains("button"));

    auto* gain = editor->makeMultiSlider("gain", 3, 0, 0, 80, 40, juce::Colours::green);
    EXPECT_EQ(gain->getNumSliders(), 3);
    const char* names[] = {"gain", "gain#1", "gain#2"};
    // The three sliders bind gain, gain#1 and gain#2, each to its own element index.
    for (int i = 0; i < 3; ++i)
    {
        const auto& b = editor->getParamBindings(names[i]);
        ASSERT_EQ(b.size(), 1u) << names[i];
        EXPECT_EQ(b[0].widget, gain);
        EXPECT_EQ(b[0].element, i);
    }

    auto* env = editor->makeEnvelope("env1", 0, 0, 100, 50);
    // The envelope's parameters share the env1 prefix: delay is element 0 and repeat is element 5,
    // and a value set by name reaches the envelope's sustain.
    EXPECT_EQ(editor->getParamBindings("env1_delay")[0].element, 0);
    EXPECT_EQ(editor->getParamBindings("env1_repeat")[0].element, 5);
    EXPECT_EQ(editor->getParamBindings("env1_repeat")[0].widget, env);
    editor->setParameterValue("env1_sustain", 0.7f);
    EXPECT_FLOAT_EQ((float)env->getEnvelopeValue(TWEnvelope::sustainIndex), 0.7f);

    auto* steps = editor->makeStepDisplay("steps", 8, 0, 60, 120, 10, juce::Colours::yellow);
    EXPECT_EQ(steps->getNumSteps(), 8);
    // A step display animates at level 2 and binds its signal with a length of 4.
    EXPECT_EQ((int)steps->getProperties()["animate"], 2);
    EXPECT_EQ(editor->getSignalBindings("steps")[0].length, 4);
}

TEST_F(EditorFramework, WidenAndHeighten)
{
    juce::Component c;
    c.setBounds(10, 0, 20, 10);
    TWPluginEditor::widenComponent(&c, 5);
    // Widening keeps the centre: x goes from 10 to 8 and the width from 20 to 24, so the centre
    // stays at 20.
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(8, 0, 24, 10));
    c.setBounds(10, 0, 20, 10);
    TWPluginEditor::heightenComponent(&c, 5);
    // Heightening here doubles the height from 10 to 20 and moves y up by 5, so the centre stays
    // at 5.
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(10, -5, 20, 20));
}
} // namespace
