/*
 * Compares the adapter's render path with the processor driven directly, block by block. makeHost
 * configures a host for one buffer layout, initialises it and sets the same three parameter values
 * that the direct processor gets. The tests then check sample-exact output across layouts and
 * irregular block sizes. They also check the error codes returned before initialising, above the
 * maximum frame count and after uninitialising, silence from a suspended processor, and that a
 * render call allocates no memory.
 */
#include "AUTestHost.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

using namespace au;
using autest::Host;
using autest::Layout;

namespace
{
// Shared by makeHost and the direct processor, so both sides run at the same rate, maximum block
// size and parameter values.
constexpr double rate = 44100.0;
constexpr uint32_t maxFrames = 512;
const float params[] = {0.3f, 0.9f, 0.25f};

// Returns a raw pointer that the caller wraps in a unique_ptr. EXPECT is used rather than ASSERT
// because a fatal gtest assertion cannot return from a function that yields a value. Input and
// output are both set to two channels with the layout's interleaving, because render later checks
// the host's buffers against these formats.
Host* makeHost(Layout layout)
{
    auto* host = new Host();
    const bool interleaved = autest::isInterleaved(layout);
    EXPECT_EQ(host->setFormat(Scope::input, rate, 2, interleaved), Err::none);
    EXPECT_EQ(host->setFormat(Scope::output, rate, 2, interleaved), Err::none);
    EXPECT_EQ(host->setMaxFrames(maxFrames), Err::none);
    twtest::StdoutCapture quiet;
    EXPECT_EQ(host->initialise(), Err::none);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(host->setParameter(i, params[i]), Err::none);
    return host;
}
} // namespace

// What the processor makes of the same input called directly, block by block.
TEST(JuceAURender, EveryBufferLayoutGivesTheProcessorsOwnSamples)
{
    // Irregular sizes, including a single frame, so any offset or carried-over state in the
    // adapter shows up as a mismatch against the direct run.
    const uint32_t blocks[] = {512, 100, 1, 256, 512, 77};

    std::unique_ptr<juce::AudioProcessor> direct(createPluginFilter());
    std::vector<std::vector<float>> expected[2];
    {
        twtest::StdoutCapture quiet;
        direct->setPlayConfigDetails(2, 2, rate, int(maxFrames));
        direct->prepareToPlay(rate, int(maxFrames));
    }
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    for (int i = 0; i < 3; ++i)
        direct->setParameter(i, params[i]);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    int64_t frame = 0;
    juce::MidiBuffer midi;
    for (const uint32_t n : blocks)
    {
        juce::AudioSampleBuffer buffer(2, int(n));
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                buffer.setSample(c, int(i), autest::inputSample(c, frame + i));
        direct->processBlock(buffer, midi);
        // After all six blocks frame is 512+100+1+256+512+77 = 1458, so frame - 77 + 10 in the
        // check below is 1391, which is sample 10 of the last block.
        frame += n;
        for (int c = 0; c < 2; ++c)
            expected[c].emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + n);
    }
    // The comparison means something only if the reverb changed the input.
    EXPECT_NE(expected[0].back()[10], autest::inputSample(0, frame - 77 + 10));

    for (const Layout layout :
         {Layout::split, Layout::interleaved, Layout::splitInPlace, Layout::interleavedInPlace})
    {
        std::unique_ptr<Host> host(makeHost(layout));
        for (size_t b = 0; b < std::size(blocks); ++b)
        {
            std::vector<float> left, right;
            ASSERT_EQ(host->render(blocks[b], layout, left, right), Err::none);
            EXPECT_EQ(left, expected[0][b]) << "layout " << int(layout) << ", block " << b;
            EXPECT_EQ(right, expected[1][b]) << "layout " << int(layout) << ", block " << b;
            EXPECT_EQ(host->flags & RenderAction::outputIsSilence, 0u);
        }
        // Each render pulls its input exactly once, whatever its size or layout.
        EXPECT_EQ(host->inputCalls, int(std::size(blocks)));
    }
}

TEST(JuceAURender, RefusedBeforeInitialiseAboveTheMaximumAndAfterCleanup)
{
    Host host;
    std::vector<float> l, r;
    // Refused before initialise with a code that is returned again after uninitialising.
    EXPECT_EQ(host.render(64, Layout::split, l, r), -10867);
    ASSERT_EQ(host.setMaxFrames(256), Err::none);
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(host.initialise(), Err::none);
    }
    // 257 is one frame over the 256 maximum set above and is refused, while exactly 256 is
    // accepted.
    EXPECT_EQ(host.render(257, Layout::split, l, r), -10874);
    EXPECT_EQ(host.render(256, Layout::split, l, r), Err::none);
    // The host's buffers must fit the formats the unit was initialised with.
    EXPECT_EQ(host.render(64, Layout::interleaved, l, r), Err::param);
    // Only the single successful render pulled input; the refused calls return before asking for
    // any.
    EXPECT_EQ(host.inputCalls, 1);

    AudioUnitUninitialize(host.unit);
    EXPECT_EQ(host.render(64, Layout::split, l, r), -10867);
}

TEST(JuceAURender, SuspendedProcessorRendersSilence)
{
    std::unique_ptr<Host> host(makeHost(Layout::split));
    std::vector<float> l, r;
    // A first render before suspending shows that this host renders normally.
    ASSERT_EQ(host->render(128, Layout::split, l, r), Err::none);
    host->processor().suspendProcessing(true);
    // The call still succeeds once the processor is suspended, but both channels come back as 128
    // zeros.
    ASSERT_EQ(host->render(128, Layout::split, l, r), Err::none);
    EXPECT_EQ(l, std::vector<float>(128, 0.0f));
    EXPECT_EQ(r, std::vector<float>(128, 0.0f));
}

TEST(JuceAURender, RenderAllocatesNothing)
{
    for (const Layout layout : {Layout::split, Layout::interleaved})
    {
        std::unique_ptr<Host> host(makeHost(layout));
        std::vector<float> l, r;
        l.reserve(maxFrames);
        r.reserve(maxFrames);
        // A render made before counting starts, so allocation that happens only on a first render
        // stays outside the count.
        ASSERT_EQ(host->render(maxFrames, layout, l, r), Err::none);
        // The host's own list and output vectors are built before the counter starts.
        AudioBufferList list;
        std::vector<float> out(maxFrames * 2);
        const bool interleaved = autest::isInterleaved(layout);
        if (interleaved)
        {
            list.numberBuffers = 1;
            // One buffer of two interleaved channels: maxFrames * 8 bytes is 512 frames of two
            // 4-byte floats, 4096 bytes.
            list.buffers[0] = {2, maxFrames * 8, out.data()};
        }
        else
        {
            list.numberBuffers = 2;
            // Two mono buffers of maxFrames * 4 bytes each, with the second starting maxFrames
            // floats into out.
            list.buffers[0] = {1, maxFrames * 4, out.data()};
            list.buffers[1] = {1, maxFrames * 4, out.data() + maxFrames};
        }
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts;
        twtest::AllocationCounter counter;
        ASSERT_EQ(AudioUnitRender(host->unit, &flags, &ts, 0, maxFrames, &list), Err::none);
        EXPECT_EQ(counter.count(), 0u) << int(layout);
    }
}
