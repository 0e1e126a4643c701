// warp: a polar re-map of an 8-bit image signal.
#include "tests/dsp/procs/GraphHarness.h"
#include "tests/dsp/procs/ProcHarness.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using twtest::ProcHarness;

namespace
{
constexpr uint32_t stale = 0x40123456; // what another signal left in the output's buffer

struct WarpFixture : ::testing::Test
{
    WarpFixture()
    {
        twtest::StdoutCapture quiet;
        h = std::make_unique<ProcHarness>("warp");
    }
    ~WarpFixture() override
    {
        twtest::StdoutCapture quiet;
        h.reset();
    }

    // The 16 x 16 example: centre (8, 8), a full turn onto columns 1..64, radius 4 onto rows 10..0.
    void example(float c = 16.0f, float d = 16.0f)
    {
        const std::pair<const char*, float> params[] = {{"mode", 4.0f}, {"a", 10.0f}, {"b", 66.0f},
                                                        {"c", c},       {"d", d},     {"e", 8.0f},
                                                        {"f", 8.0f},    {"g", 0.0f},  {"h", 6.2831855f}};
        for (const auto& p : params)
            h->set(p.first, p.second);
    }

    // Prepares, then gives the output rows x cols elements holding stale. The input image is
    // 64 x 64 floats (rows of 64 bytes, 256 of them) unless asked to stay one 128-float row.
    void prepare(int rows = 16, int cols = 16, bool largeInput = true)
    {
        TWSignal& in = h->in(1); // connected before preparing
        if (largeInput)
        {
            ASSERT_NE(in.setDims(64, 64), nullptr);
        }
        ASSERT_EQ(h->prepare(), 0);
        TWSignal& out = h->out();
        ASSERT_NE(out.setDims(rows, cols), nullptr);
        for (int i = 0; i < out.size; ++i)
            std::memcpy(out.data + i, &stale, 4);
    }
    void setPixel(int x, int y, unsigned char v)
    {
        TWSignal& in = h->in(1);
        reinterpret_cast<unsigned char*>(in.data)[(y << in.widthBits) + x] = v;
    }
    uint32_t element(int i, int j)
    {
        TWSignal& out = h->out();
        uint32_t u;
        std::memcpy(&u, out.data + j + (i << out.widthBits), 4);
        return u;
    }
    std::string run()
    {
        twtest::StdoutCapture cap;
        h->run();
        return cap.text();
    }

    std::unique_ptr<ProcHarness> h;
};
} // namespace

TEST(Warp, AnnouncesConstructionAndDestruction)
{
    twtest::StdoutCapture cap;
    {
        ProcHarness h("warp");
    }
    EXPECT_EQ(cap.text(), "TWProcWarp constructor\nTWProcWarp destructor\n");
}

TEST_F(WarpFixture, UnknownModePrintsOncePerParamsChangeAndOutputsSilence)
{
    prepare();
    setPixel(0, 0, 50);
    EXPECT_EQ(run(), "TWProcWarp: unknown mode!\n");
    EXPECT_EQ(run(), "");
    for (float mode : {3.99f, 5.0f, -4.0f, NAN})
    {
        h->set("mode", mode);
        EXPECT_EQ(run(), "TWProcWarp: unknown mode!\n") << mode;
        EXPECT_EQ(run(), "") << mode;
    }
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(element(i, j), 0u);
    h->set("mode", 4.7f);
    EXPECT_EQ(run(), "");
}

TEST_F(WarpFixture, ExampleMapsAboveTheCentreToTheFirstColumn)
{
    example();
    prepare();
    setPixel(1, 0, 77);
    EXPECT_EQ(run(), "");
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(element(i, j), (i == 4 && j == 8 ? 77u << 24 : 0u)) << i << " " << j;

    // Not cleared between calls: the source adds again, modulo 256.
    run();
    EXPECT_EQ(element(4, 8), (154u << 24));
    run();
    run();
    EXPECT_EQ(element(4, 8), ((4u * 77u % 256u) << 24));
}

TEST_F(WarpFixture, CentreReadsSourceRowA)
{
    example();
    prepare();
    for (int x = 0; x < 64; ++x)
        setPixel(x, 10, 200);
    run();
    EXPECT_EQ(element(8, 8) >> 24, 200u);
    EXPECT_EQ(element(8, 9) >> 24, 0u);
}

TEST_F(WarpFixture, NoElementInsideGivesPixelZeroEverywhereAndNothingBeyondTheMap)
{
    // c = d = 4: rmax = -2, so the whole 4 x 4 map names pixel (0, 0); the 16 x 16 output beyond
    // the map gets nothing added. What another signal left in the buffer plays no part.
    example(4.0f, 4.0f);
    h->set("e", 2.0f);
    h->set("f", 2.0f);
    prepare();
    setPixel(0, 0, 10);
    TWSignal& out = h->out();
    uint32_t top = 250u << 24;
    std::memcpy(out.data, &top, 4);
    run();
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(element(i, j), (i < 4 && j < 4 ? 10u << 24 : 0u)) << i << " " << j;
    // Sums go on modulo 256 in warp's own image: 26 x 10 = 260.
    for (int k = 1; k < 26; ++k)
        run();
    EXPECT_EQ(element(0, 0), 4u << 24);
    // A clear starts them from zero again.
    h->proc->clearOutputsAndState();
    run();
    EXPECT_EQ(element(0, 0), 10u << 24);
}

TEST_F(WarpFixture, EndAngleBelowStartLeavesEveryElementOutside)
{
    example();
    h->set("g", 3.0f);
    h->set("h", 2.0f);
    prepare();
    setPixel(0, 0, 3);
    setPixel(1, 0, 99);
    run();
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(element(i, j), (3u << 24));
}

TEST_F(WarpFixture, SourcePixelsBeyondTheInputReadZero)
{
    // "a" 300 puts the centre on source row 44 (300 mod 256), far past a 128-float input
    // (rows of 128 bytes, 4 of them).
    example();
    h->set("a", 300.0f);
    prepare(16, 16, false);
    TWSignal& in = h->in(1);
    std::memset(in.data, 0xFF, size_t(in.size) * sizeof(float));
    run();
    EXPECT_EQ(element(8, 8), 0u);
    EXPECT_EQ(element(4, 8), (255u << 24)); // row 0 is inside
}

TEST_F(WarpFixture, ExtremeParamsTerminate)
{
    const float inf = std::numeric_limits<float>::infinity();
    example();
    prepare();
    setPixel(0, 0, 1);
    for (auto [name, v] : std::initializer_list<std::pair<const char*, float>>{{"g", 1e30f},
                                                                               {"h", 2e30f},
                                                                               {"g", inf},
                                                                               {"h", inf},
                                                                               {"g", NAN},
                                                                               {"c", 1e9f},
                                                                               {"d", 1e30f},
                                                                               {"a", 1e30f},
                                                                               {"b", -1e30f},
                                                                               {"e", NAN},
                                                                               {"f", -inf},
                                                                               {"c", -5.0f}})
    {
        h->set(name, v);
        EXPECT_EQ(run(), "") << name << " " << v;
    }
    // A one-row output (as in a graph) under the same params.
    h->out().setDims(128);
    EXPECT_EQ(run(), "");
}

TEST_F(WarpFixture, LargeMapParamsAreClippedToTheOutput)
{
    example(1e9f, 1e9f); // rmax huge: every element is inside
    prepare(8, 8);
    setPixel(0, 0, 5);
    run();
    // Element (0, 0) of the 8 x 8 output is at the edge of a huge map; it reads some pixel.
    EXPECT_EQ(element(0, 0) & 0x00FFFFFFu, 0u);
}

// In a graph warp's output is a pool buffer that another signal wrote first (thru, thru, warp: it
// shares the first thru's). An unknown mode outputs silence; mode 4 adds into what warp itself wrote,
// exactly as when warp runs alone with a buffer of its own.
TEST(WarpInAGraph, OutputHoldsOnlyWhatWarpWrote)
{
    std::vector<float> x(128);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f + 0.01f * static_cast<float>(i);
    const std::string params = R"( a="10" b="66" c="16" d="16" e="8" f="0" g="0" h="6.2831855")";
    for (const char* mode : {"1", "4"})
    {
        twtest::GraphHarness g(R"(<rootproc><proc class="thru" name="a"/><proc class="thru" name="b"/>
            <proc class="warp" name="w" mode=")" +
                                   std::string(mode) + "\"" + params + R"(/>
            <connect from="a" output="out" to="b" input="in"/><connect from="b" output="out" to="w" input="in"/>
            <input proc="a" input="in" alias="1"/><output proc="w" output="out" alias="1"/></rootproc>)",
                               1, 44100.0, 128, 128);
        ASSERT_TRUE(g.ready()) << g.prepareOutput;
        auto quiet = std::make_unique<twtest::StdoutCapture>(); // warp announces itself
        ProcHarness alone("warp");
        for (const char* p : {"mode", "a", "b", "c", "d", "e", "f", "g", "h"})
            alone.set(p, g.proc<TWProc>("w")->getParam(TWSymbol(p)));
        alone.setFull(1, x);
        ASSERT_EQ(alone.prepare(), 0);
        quiet.reset();
        g.in[0] = x;
        for (int block = 0; block < 3; ++block)
        {
            g.run(128);
            alone.run(128);
            for (int i = 0; i < 128; ++i)
            {
                uint32_t got, want;
                std::memcpy(&got, &g.out[0][static_cast<size_t>(i)], 4);
                const float w = alone.outAt(i);
                std::memcpy(&want, &w, 4);
                if (std::strcmp(mode, "1") == 0)
                    ASSERT_EQ(got, 0u) << "mode 1 block " << block << " frame " << i;
                else
                    ASSERT_EQ(got, want) << "mode 4 block " << block << " frame " << i;
            }
        }
    }
}

// A one-row input holds this vector's samples in its first frames and, past them, whatever shared
// its pool buffer last; a constant input holds its value in element 0. What warp reads of either must
// not depend on the rest of the buffer.
TEST(WarpInput, ReadsOnlyTheSamplesTheInputHolds)
{
    const std::pair<const char*, float> params[] = {{"mode", 4.0f}, {"a", 0.0f},  {"b", 66.0f},
                                                    {"c", 1.0f},    {"d", 16.0f}, {"e", 8.0f},
                                                    {"f", 0.0f},    {"g", 0.0f},  {"h", 6.2831855f}};
    const struct
    {
        const char* what;
        bool constant;
        int frames;
    } cases[] = {{"full, short vector", false, 5}, {"constant", true, 128}};
    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> outputs;
        for (float rest : {0.0f, -7.5e33f})
        {
            auto quiet = std::make_unique<twtest::StdoutCapture>(); // warp announces itself
            ProcHarness h("warp");
            for (const auto& p : params)
                h.set(p.first, p.second);
            TWSignal& in = h.in(1);
            ASSERT_EQ(h.prepare(), 0);
            std::fill_n(in.data, in.size, rest);
            for (int i = 0; i < (c.constant ? 1 : c.frames); ++i)
                in.data[i] = 0.3f + 0.05f * static_cast<float>(i);
            in.mask = c.constant ? 0 : -1;
            h.run(c.frames);
            outputs.emplace_back(h.out().data, h.out().data + c.frames);
            quiet.reset();
        }
        for (int i = 0; i < c.frames; ++i)
        {
            uint32_t a, b;
            std::memcpy(&a, &outputs[0][static_cast<size_t>(i)], 4);
            std::memcpy(&b, &outputs[1][static_cast<size_t>(i)], 4);
            ASSERT_EQ(a, b) << c.what << " frame " << i;
        }
    }
}

// The same graph flat and with its last two procs in a sub-container: flat, the buffer warp reads
// shares its lane with the one the last thru reads, so after a short vector its frames past the
// vector hold another signal's samples.
TEST(WarpInAGraph, ReadsTheSameFlatAndNested)
{
    const std::string warp = R"(<proc class="thru" name="a"/><proc class="warp" name="w" mode="4" a="0"
        b="66" c="1" d="16" e="8" f="0" g="0" h="6.2831855"/><connect from="a" output="out" to="w" input="in"/>
        <input proc="a" input="in" alias="1"/>)";
    const std::string flat =
        "<rootproc>" + warp + R"(<proc class="thru" name="b"/><proc class="thru" name="c"/>
        <connect from="w" output="out" to="b" input="in"/><connect from="b" output="out" to="c" input="in"/>
        <output proc="c" output="out" alias="1"/></rootproc>)";
    const std::string nested = "<rootproc>" + warp + R"(<proc class="container" name="s">
        <proc class="thru" name="b"/><proc class="thru" name="c"/><connect from="b" output="out" to="c" input="in"/>
        <input proc="b" input="in" alias="in"/><output proc="c" output="out" alias="out"/></proc>
        <connect from="w" output="out" to="s" input="in"/><output proc="s" output="out" alias="1"/></rootproc>)";
    std::vector<std::vector<float>> results;
    for (const std::string& text : {flat, nested})
    {
        twtest::GraphHarness g(text, 1, 44100.0, 128, 128);
        ASSERT_TRUE(g.ready()) << g.prepareOutput;
        std::vector<float> all;
        int t = 0;
        for (unsigned frames : {128u, 5u, 128u, 37u, 128u, 1u, 128u})
        {
            for (unsigned i = 0; i < frames; ++i)
                g.in[0][i] = 0.001f * static_cast<float>(++t);
            g.run(frames);
            all.insert(all.end(), g.out[0].begin(), g.out[0].begin() + frames);
        }
        results.push_back(all);
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i)
        ASSERT_EQ(std::memcmp(&results[0][i], &results[1][i], 4), 0) << "sample " << i;
}
