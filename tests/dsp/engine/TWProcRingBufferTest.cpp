// The ring-buffer tap that carries a monitor signal from the audio thread to a reader.

#include "ContainerTestProcs.h"

#include "dsp/engine/TWProcRingBuffer.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace
{
// Builds a root of vector size 128 at the given rate, adds one "ringbuffer" proc named tap, sets
// its length and mode and connects input 1 to the fixture's own signal `in`. The ring is not
// prepared here, so each test calls prepare() before feeding. Mode 0 is the trigger mode used
// below.
struct TapFixture
{
    explicit TapFixture(int rate = 44100, float length = 0.1f, float mode = 2.0f) : root(128, rate)
    {
        root.addProc(TWSymbol("ringbuffer"), TWSymbol("tap"));
        tap = procAs<TWProcRingBuffer>(root, "tap");
        tap->setParam(TWSymbol("length"), length);
        tap->setParam(TWSymbol("mode"), mode);
        tap->setInput(1, &in);
    }
    int prepare() { return tap->prepareToProcess(); }
    // Writes n samples starting at value start (start, start + 1, ...).
    void feed(int n, float start)
    {
        for (int i = 0; i < n; ++i)
            in.data[i] = start + static_cast<float>(i);
        // A mask of -1 marks the input as full, so the tap reads all n samples. With mask 0 only
        // data[0] counts (see ConstantInputFillsFramesSamples).
        in.mask = -1;
        tap->process(n);
    }

    Root root;
    // Sized to the root's vector size, so feed() takes at most 128 samples per call.
    TWSignal in{128};
    TWProcRingBuffer* tap = nullptr;
};

TEST(ContainerRingBuffer, DefaultsAndDeclaration)
{
    Root root;
    root.addProc(TWSymbol("ringbuffer"), TWSymbol("tap"));
    auto* tap = procAs<TWProcRingBuffer>(root, "tap");
    ASSERT_NE(tap, nullptr);
    EXPECT_FLOAT_EQ(tap->getParam(TWSymbol("length")), 0.01f);
    EXPECT_EQ(tap->getParam(TWSymbol("mode")), 2.0f);
    EXPECT_EQ(tap->getNumInputs(), 1u);
    EXPECT_EQ(tap->getNumOutputs(), 0u);
    EXPECT_EQ(tap->getInputIndex(TWSymbol("in")), 1u);
}

TEST(ContainerRingBuffer, RingSizeFollowsLengthAndRate)
{
    struct Case
    {
        int rate;
        float length;
        int size;
    };
    // Each expected size is the next power of two at or above rate * length. For example 44100 *
    // 0.1 = 4410 gives 8192, and 96000 * 0.1 = 9600 gives 16384. A zero or negative length or rate
    // gives the minimum of 2, and a huge length is capped at 1 << 24.
    const Case cases[] = {
        {44100, 0.1f, 8192}, {48000, 0.1f, 8192}, {96000, 0.1f, 16384},    {44100, 0.0f, 2},
        {44100, -3.0f, 2},   {-1, 0.1f, 2},       {44100, 1e30f, 1 << 24},
    };
    for (const Case& c : cases)
    {
        TapFixture f(c.rate, c.length);
        EXPECT_EQ(f.prepare(), 0);
        EXPECT_EQ(f.tap->getRingSize(), c.size) << c.rate << " Hz, " << c.length << " s";
    }
}

TEST(ContainerRingBuffer, NewestModeReadsTheLastSamples)
{
    TapFixture f;
    ASSERT_EQ(f.prepare(), 0);
    for (int v = 0; v < 3; ++v)
        f.feed(128, static_cast<float>(v * 128));
    TWSignal dest(128);
    // Samples 0..383 have been fed. In mode 2 a read of 128 returns only the newest block,
    // 256..383, and consumes it, so the next read finds nothing.
    EXPECT_EQ(f.tap->readToSignal(dest, 128, 1, 0), 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(dest.data[i], 256.0f + static_cast<float>(i));
    EXPECT_EQ(f.tap->readToSignal(dest, 128, 1, 0), 0);
    EXPECT_EQ(f.tap->readToSignal(dest, 0, 1, 0), 0);
    f.feed(10, 5.0f);
    EXPECT_EQ(f.tap->readToSignal(dest, 128, 0, 0), 0); // a zero stride takes nothing
    EXPECT_EQ(f.tap->readToSignal(dest, 128, 1, 0), 10);
}

TEST(ContainerRingBuffer, ConstantInputFillsFramesSamples)
{
    TapFixture f;
    ASSERT_EQ(f.prepare(), 0);
    // Mask 0 makes the input constant: only element 0 is meaningful, and the tap repeats it once
    // for each processed frame.
    f.in.mask = 0;
    f.in.data[0] = 0.5f;
    f.tap->process(64);
    TWSignal dest(128);
    ASSERT_EQ(f.tap->readToSignal(dest, 128, 1, 0), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(dest.data[i], 0.5f);
}

TEST(ContainerRingBuffer, TriggerModeStartsAfterARiseThroughZero)
{
    TapFixture f(44100, 0.1f, 0.0f);
    ASSERT_EQ(f.prepare(), 0);
    // 3 blocks of 4 that the whole-block discards take, then the search data and more.
    const float samples[] = {9, 9,    9,     9,     9,    9,    9,    9,    9,    9,    9,
                             9, 0.3f, -0.2f, -0.1f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    const int n = static_cast<int>(sizeof(samples) / sizeof(samples[0]));
    for (int i = 0; i < n; ++i)
        f.in.data[i] = samples[i];
    f.tap->process(n);
    // 22 samples, n = 4: blocks are discarded while 16 or more remain (22 -> 18 -> 14), then the
    // single-sample search runs while 5 or more remain.
    TWSignal dest(4);
    // The expected 0.5 and 0.8 lie just after the only negative-to-positive step in the data, -0.1
    // to 0.4.
    ASSERT_EQ(f.tap->readToSignal(dest, 4, 1, 0), 4);
    EXPECT_EQ(dest.data[0], 0.5f);
    EXPECT_EQ(dest.data[3], 0.8f);
}

TEST(ContainerRingBuffer, TriggerModeWithTooFewSamplesDiscardsNothing)
{
    TapFixture f(44100, 0.1f, 0.0f);
    ASSERT_EQ(f.prepare(), 0);
    // Four samples are too few for any discard or search, so they come out unchanged, and the test
    // expects element 4 to stay at 0.
    f.feed(4, -2.0f); // -2, -1, 0, 1
    TWSignal dest(8);
    EXPECT_EQ(f.tap->readToSignal(dest, 8, 1, 0), 4);
    EXPECT_EQ(dest.data[0], -2.0f);
    EXPECT_EQ(dest.data[3], 1.0f);
    EXPECT_EQ(dest.data[4], 0.0f);
}

TEST(ContainerRingBuffer, StrideInterleavesVoices)
{
    TapFixture a;
    TapFixture b;
    ASSERT_EQ(a.prepare(), 0);
    ASSERT_EQ(b.prepare(), 0);
    a.feed(128, 0.0f);
    a.feed(128, 128.0f);
    b.feed(128, 1000.0f);
    b.feed(128, 1128.0f);
    TWSignal dest(256);
    EXPECT_EQ(a.tap->readToSignal(dest, 256, 2, 0), 256);
    // Stride 2 with offsets 0 and 1 fills the even and odd elements of the same destination. Each
    // even element j holds a's sample j and each odd element holds b's sample j.
    EXPECT_EQ(b.tap->readToSignal(dest, 256, 2, 1), 256);
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(dest.data[j], (j % 2 == 0 ? 0.0f : 1000.0f) + static_cast<float>(j)) << j;
}

TEST(ContainerRingBuffer, FullRingKeepsTheOldestSamples)
{
    TapFixture f(1000, 0.2f); // 200 samples -> a ring of 256
    ASSERT_EQ(f.prepare(), 0);
    ASSERT_EQ(f.tap->getRingSize(), 256);
    for (int v = 0; v < 4; ++v)
        f.feed(128, static_cast<float>(v * 128));
    TWSignal dest(512);
    // 512 samples were fed into a ring of 256. Only the first 256 (0..255) were kept, and later
    // blocks were dropped while the ring was full.
    ASSERT_EQ(f.tap->readToSignal(dest, 512, 1, 0), 256);
    EXPECT_EQ(dest.data[0], 0.0f);
    EXPECT_EQ(dest.data[255], 255.0f);
    f.feed(128, 1000.0f); // room again
    EXPECT_EQ(f.tap->readToSignal(dest, 512, 1, 0), 128);
    EXPECT_EQ(dest.data[0], 1000.0f);
}

TEST(ContainerRingBuffer, PrepareEmptiesTheRing)
{
    TapFixture f;
    ASSERT_EQ(f.prepare(), 0);
    f.feed(128, 0.0f);
    // Preparing again discards the 128 samples already held.
    ASSERT_EQ(f.prepare(), 0);
    TWSignal dest(128);
    EXPECT_EQ(f.tap->readToSignal(dest, 128, 1, 0), 0);
}
} // namespace
