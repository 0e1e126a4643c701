// Control procs inside graphs built from description text: the engine as the processor drives it,
// and the scope in a private container as the signal widgets drive it.

#include "dsp/engine/TWDSPEngine.h"
#include "dsp/engine/TWProcContainer.h"
#include "dsp/procs/control/TWProcScope.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
// A glide into a peak follower on host channel 1; a phasor clocking a looping 4-step sequencer on
// channel 2, whose step index goes out.
const char* const controlDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<rootproc>
  <proc class="glide" name="g" time="0.01"/>
  <proc class="peak" name="pk"/>
  <proc class="phasor" name="ph"/>
  <proc class="sequencer" name="seq" loop="1" steps="4"/>
  <input proc="g" input="in" alias="1"/>
  <input proc="ph" input="frequency" alias="2"/>
  <connect from="g" output="out" to="pk" input="in"/>
  <connect from="ph" output="out" to="seq" input="clock"/>
  <output proc="pk" output="out" alias="1"/>
  <output proc="seq" output="step" alias="2"/>
</rootproc>
)";
} // namespace

TEST(ControlGraph, EngineRunsGlidePeakAndClockedSequencer)
{
    TWDSPEngine engine;
    {
        twtest::StdoutCapture quiet;
        engine.setInputChannels(2);
        engine.setOutputChannels(2);
        juce::XmlDocument document{juce::String(controlDescription)};
        ASSERT_EQ(engine.buildGraphAndInputs(document, true, false, true), 0);
        engine.compileEngine();
        engine.prepareToPlay(44100.0, 512, 128);
        ASSERT_TRUE(engine.isEngineEnabled()) << quiet.text();
    }

    const unsigned frames = 512;
    std::vector<float> in1(frames, 1.0f), in2(frames, 441.0f), out1(frames), out2(frames);
    std::array<const float*, 8> ins{in1.data(), in2.data()};
    std::array<float*, 8> outs{out1.data(), out2.data()};
    engine.setIOBuffers(ins.data(), outs.data());
    std::vector<float> level, step;
    for (int block = 0; block < 2; ++block)
    {
        engine.processBlock(frames, 0.0, 0.0, 0.0, false);
        level.insert(level.end(), out1.begin(), out1.end());
        step.insert(step.end(), out2.begin(), out2.end());
    }

    // The peak of a rising glide is the glide itself: 1/485 per sample up to 1. An input equal to the
    // level takes the decay step, so on the held 1 it alternates between 1 and 1 - k.
    EXPECT_FLOAT_EQ(level[0], 1.0f / 485.0f);
    EXPECT_NEAR(level[99], 100.0f / 485.0f, 1e-5f);
    EXPECT_EQ(std::max(level[600], level[601]), 1.0f);
    EXPECT_FLOAT_EQ(std::min(level[600], level[601]), 1.0f - 6.2831855f / 44100.0f / 0.25f);
    // 441 Hz at 44.1 kHz: one step per 100 samples, four steps in a loop.
    const int expected[] = {0, 1, 2, 3, 0, 1, 2, 3, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(step[static_cast<size_t>(k * 100 + 50)], static_cast<float>(expected[k])) << k;
}

// The dial display: a container of vector size 128 at rate -1, fed a 512-sample signal of four
// interleaved voices and drawn with 512 frames in the circular layout.
TEST(ControlGraph, ScopeDrawsFramesBeyondItsContainersVectorSize)
{
    TWProcContainer container;
    container.makeRoot();
    container.setSampleRate(-1);
    container.setVectorSize(128);
    juce::XmlDocument document{juce::String(R"(<rootproc>
  <proc class="scope" name="slider_scope_proc" scopemode="2" flip="0" thickness="1" logmode="0"
        range_min="-1" range_max="1" range_interval="1" cx="20" cy="20" radius="16" rstart="-2.3"
        rend="2.3" width="40" height="40" voices="4"/>
  <input proc="slider_scope_proc" input="in" alias="in"/>
  <output proc="slider_scope_proc" output="out" alias="out"/>
</rootproc>)")};
    std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    ASSERT_NE(root, nullptr);
    twtest::StdoutCapture quiet;
    container.buildGraph(*root);
    container.compile();
    ASSERT_EQ(container.prepareToProcess(), 0) << quiet.text();
    container.clear();

    TWSignal viewed(512);
    container.clearInputs();
    ASSERT_EQ(container.setInput(1, &viewed), 0);
    auto scope = std::dynamic_pointer_cast<TWProcScope>(container.getProc(TWPath("slider_scope_proc")));
    ASSERT_NE(scope, nullptr);
    const TWSignal* image = scope->getOutput(1);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 40);
    EXPECT_EQ(image->rate, -1);

    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 512; ++i)
            viewed.data[i] = 0.2f * static_cast<float>(i % 4) - 0.3f + 0.1f * static_cast<float>(round);
        twtest::AllocationCounter counter;
        scope->setVoiceCount(4);
        scope->process(512);
        EXPECT_TRUE(scope->imageChanged());
        if (round > 0)
        {
            EXPECT_EQ(counter.count(), 0u);
        }
    }
    int ink = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image->data);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ink += bytes[x + (y << image->widthBits)] != 0;
    EXPECT_GT(ink, 40);
    int x, y, w, h;
    scope->getDirtyRect(x, y, w, h);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_LE(x + w, 40);
    EXPECT_LE(y + h, 40);
}
