/*
 * Checks a delay proc that hands back its input exactly one vector later. Its ring is sized, and
 * the size printed, once at prepare from the harness's vector, and later runs neither allocate nor
 * print. A second test feeds a ramp in calls of uneven length, including empty and partial ones.
 * It checks each output sample against the input one vector earlier, then that clear empties the
 * ring.
 */
#include "dsp/procs/filters/TWProcOneVectorDelay.h"
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <vector>

using twtest::linearRamp;
using twtest::ProcHarness;

TEST(OneVectorDelay, SizesItsRingFromTheVectorAtPrepareOnly)
{
    struct Case
    {
        int vector;
        const char* text;
    };
    // Each printed sample count is twice the vector and each mask is one less than four times it:
    // 128 gives 256 and 511, 64 gives 128 and 255, 1 gives 2 and 3.
    for (const Case c : {Case{128, "TWProcOneVectorDelay::resize: 256samples.\nmLengthMask: 511\n"},
                         Case{64, "TWProcOneVectorDelay::resize: 128samples.\nmLengthMask: 255\n"},
                         Case{1, "TWProcOneVectorDelay::resize: 2samples.\nmLengthMask: 3\n"}})
    {
        ProcHarness h("one_vector_delay", 44100, c.vector);
        h.in(1);
        std::string printed;
        {
            twtest::StdoutCapture cap;
            ASSERT_EQ(h.prepare(), 0);
            printed = cap.text();
        }
        EXPECT_EQ(printed, c.text);

        // Nothing re-sizes, prints or allocates on the audio thread.
        twtest::StdoutCapture cap;
        twtest::AllocationCounter allocations;
        h.run();
        h.run(0);
        EXPECT_EQ(allocations.count(), 0u);
        EXPECT_EQ(cap.text(), "");
    }

    // A proc made outside a harness has no context, so resize returns 0 and prints a complaint
    // instead of sizing anything.
    TWProcOneVectorDelay bare;
    twtest::StdoutCapture cap;
    EXPECT_EQ(bare.resize(), 0);
    EXPECT_EQ(cap.text(), "TWProcOneVectorDelay::resize: bad context!\n");
}

TEST(OneVectorDelay, OutputsItsInputOneVectorLater)
{
    const int vector = 8;
    ProcHarness h("one_vector_delay", 44100, vector);
    h.in(1);
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(h.prepare(), 0);
    }
    // Calls shorter than the vector, as the last chunk of a host block is, keep the delay.
    const std::vector<float> x = linearRamp(1.0f, 1.0f, 64);
    std::vector<float> y;
    size_t at = 0;
    // The counts sum to 64, the ramp's length, so no slice runs past the end; a zero count sets no
    // input but still runs the proc.
    for (int frames : {8, 3, 8, 0, 1, 8, 5, 8, 8, 7, 8})
    {
        if (frames > 0)
            h.setFull(1, std::vector<float>(x.begin() + static_cast<long>(at),
                                            x.begin() + static_cast<long>(at) + frames));
        const TWSignal& out = h.run(frames);
        EXPECT_EQ(out.mask, -1);
        for (int i = 0; i < frames; ++i)
            y.push_back(out.data[i]);
        at += static_cast<size_t>(frames);
    }
    for (size_t n = 0; n < y.size(); ++n)
        EXPECT_EQ(y[n], n >= vector ? x[n - vector] : 0.0f) << n;

    // After clear the ring is silent again.
    h.proc->clearOutputsAndState();
    h.setFull(1, linearRamp(100.0f, 1.0f, 8));
    h.run(8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(h.outAt(i), 0.0f);
}
