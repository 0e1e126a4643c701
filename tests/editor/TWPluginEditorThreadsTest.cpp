#include "editor/TWPluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/GuiHarness.h"
#include "widgets/TWSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using edtest::preparedProcessor;

std::vector<double> dialValues(TWPluginEditor& editor)
{
    std::vector<double> values;
    for (auto* w : editor.getWidgets())
        if (auto* dial = dynamic_cast<TWSlider*>(w))
            values.push_back(dial->getValue());
    return values;
}

// The host's audio thread automates every parameter and processes blocks while the message thread opens,
// refreshes and closes the product's editor.
TEST(EditorThreads, AudioAndAutomationRunWhileTheEditorOpensAndCloses)
{
    auto processor = preparedProcessor();
    const int numParams = processor->getNumParameters();
    twtest::StdoutCapture printed;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            for (int k = 0; !stop.load(); ++k)
            {
                for (int i = 0; i < numParams; ++i)
                    processor->setParameter(i, static_cast<float>((k + i) % 10) / 10.0f);
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.25f, 512);
                processor->processBlock(buffer, midi);
                blocks.fetch_add(1);
            }
            for (int i = 0; i < numParams; ++i)
                processor->setParameter(i, 0.25f * static_cast<float>(i + 1));
        });

    std::unique_ptr<juce::AudioProcessorEditor> open;
    for (int round = 0; round < 4 || blocks.load() < 8; ++round)
    {
        open.reset(processor->createEditor());
        for (int tick = 0; tick < 5; ++tick)
        {
            static_cast<TWPluginEditor*>(open.get())->timerCallback();
            twtest::dispatchPendingMessages();
        }
    }
    stop.store(true);
    audio.join();

    // Every code the audio thread pushed is drained within a few ticks, and the dials end on the last values.
    auto& editor = *static_cast<TWPluginEditor*>(open.get());
    for (int tick = 0; tick < 10; ++tick)
        editor.timerCallback();
    const auto values = dialValues(editor);
    ASSERT_EQ(values.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(values[static_cast<size_t>(i)], 0.25 * (i + 1), 1e-6) << i;
    open.reset();
    EXPECT_EQ(printed.text(), "");
}

// The audio thread sets parameters far faster than the editor drains the queue, so the queue fills and
// drops codes while the editor reads it: the editor still ends on the last value of each.
TEST(EditorThreads, AFloodedChangeQueueLosesNoValue)
{
    auto processor = preparedProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> open(processor->createEditor());
    auto& editor = *static_cast<TWPluginEditor*>(open.get());
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int k = 0; k < 8 * TWPluginProcessor::changeQueueSize; ++k)
                processor->setParameter(1, static_cast<float>(k % 100) / 100.0f);
            processor->setParameter(1, 0.99f);
            processor->setParameter(0, 0.9f);
            processor->setParameter(2, 0.3f);
            done.store(true);
        });
    while (!done.load())
        editor.timerCallback();
    audio.join();
    // What the queue still holds takes a few drains.
    for (int tick = 0; tick < 10; ++tick)
        editor.timerCallback();
    const auto values = dialValues(editor);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 0.9, 1e-6);
    EXPECT_NEAR(values[1], 0.99, 1e-6);
    EXPECT_NEAR(values[2], 0.3, 1e-6);
}

// Posting a change message takes the message queue's lock, so automation from the host's audio thread
// posts nothing: the editor's refresh timer shows it.
TEST(EditorThreads, AutomationOffTheMessageThreadPostsNothingAndTheTimerShowsIt)
{
    struct CountingListener : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    };
    auto processor = preparedProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> open(processor->createEditor());
    auto& editor = *static_cast<TWPluginEditor*>(open.get());
    editor.timerCallback();
    CountingListener listener;
    processor->addChangeListener(&listener);

    std::thread([&] { processor->setParameter(1, 0.75f); }).join();
    twtest::dispatchPendingMessages();
    EXPECT_EQ(listener.calls, 0);
    editor.timerCallback();
    EXPECT_NEAR(dialValues(editor)[1], 0.75, 1e-6);
    processor->removeChangeListener(&listener);
}
} // namespace
