#include "ProcRig.h"

#include "dsp/procs/control/TWProcScope.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A scope as the widgets use it: rate -1, layout params set before prepare.
struct ScopeRig : ProcRig
{
    ScopeRig(int width, int height, int scopemode = 0, int vectorSize = 128, int inputLength = 0)
        : ProcRig("scope", -1, vectorSize)
    {
        set("scopemode", static_cast<float>(scopemode));
        set("thickness", 1.0f);
        set("range_min", -1.0f);
        set("range_max", 1.0f);
        set("range_interval", 1.0f);
        set("width", static_cast<float>(width));
        set("height", static_cast<float>(height));
        in = &input(1, inputLength);
    }

    TWProcScope& scope() { return as<TWProcScope>(); }
    TWSignal& image() { return outSignal(1); }

    uint8_t pixel(int x, int y)
    {
        return reinterpret_cast<uint8_t*>(image().data)[x + (y << image().widthBits)];
    }

    // Draws a block of frames samples of value(i).
    template <class F>
    void draw(int frames, F value)
    {
        for (int i = 0; i < frames; ++i)
            in->data[i] = value(i);
        proc->process(frames);
    }
    void drawFlat(int frames, float v)
    {
        draw(frames, [v](int) { return v; });
    }

    std::vector<int> dirty()
    {
        int x, y, w, h;
        scope().getDirtyRect(x, y, w, h);
        return {x, y, w, h};
    }

    // Every byte of the output's storage outside the picture is still 0.
    bool outsideIsClean()
    {
        const TWSignal& s = image();
        const auto* bytes = reinterpret_cast<const uint8_t*>(s.data);
        const size_t rowMask = (size_t{1} << s.widthBits) - 1;
        for (size_t b = 0; b < sizeof(float) * static_cast<size_t>(s.size); ++b)
        {
            const size_t x = b & rowMask;
            const size_t y = b >> s.widthBits;
            const bool inside = x < static_cast<size_t>(s.width) && y < static_cast<size_t>(s.height);
            if (!inside && bytes[b] != 0)
                return false;
        }
        return true;
    }

    // Number of non-zero pixels inside the picture.
    int inked()
    {
        int n = 0;
        for (int y = 0; y < image().height; ++y)
            for (int x = 0; x < image().width; ++x)
                n += pixel(x, y) != 0;
        return n;
    }

    TWSignal* in = nullptr;
};

std::vector<int> column(ScopeRig& rig, int x)
{
    std::vector<int> c;
    for (int y = 0; y < rig.image().height; ++y)
        c.push_back(rig.pixel(x, y));
    return c;
}
} // namespace

TEST(Scope, PrepareShapesTheImage)
{
    ScopeRig rig(40, 20);
    ASSERT_EQ(rig.prepare(), 0);
    EXPECT_EQ(rig.image().width, 40);
    EXPECT_EQ(rig.image().height, 20);
    EXPECT_EQ(rig.image().widthBits, 6);
    EXPECT_EQ(rig.image().rate, -1);
    rig.drawFlat(128, 0.5f);
    EXPECT_EQ(rig.scope().getSliceCount(), 40u);
    EXPECT_EQ(rig.scope().getValueSpan(), 20u);
}

// A flat trace at position p covers [p - 0.5, p + 0.5]: p = 10 gives 120, 240, 120 on rows 8 to 10,
// p = 10.5 gives 240, 240 on rows 9 and 10. Range -1..1 puts 0 at the middle of rows 2..S-3.
TEST(Scope, FlatInputByteTable)
{
    struct Case
    {
        int height;
        std::vector<std::pair<int, int>> rows; // (row, byte); every other row is 0
    };
    const Case cases[] = {{21, {{8, 120}, {9, 240}, {10, 120}}}, {22, {{9, 240}, {10, 240}}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        ScopeRig rig(10, c.height);
        ASSERT_EQ(rig.prepare(), 0);
        rig.drawFlat(128, 0.5f); // elsewhere first: a block of zeros equals the cleared last input
        rig.drawFlat(128, 0.0f);
        ASSERT_TRUE(rig.scope().imageChanged());
        std::vector<int> expected(static_cast<size_t>(c.height), 0);
        for (auto [row, byte] : c.rows)
            expected[static_cast<size_t>(row)] = byte;
        for (int x = 0; x < 10; ++x)
        {
            SCOPED_TRACE(x);
            if (x >= 2 && x <= 7)
                EXPECT_EQ(column(rig, x), expected);
            else
                EXPECT_EQ(column(rig, x), std::vector<int>(static_cast<size_t>(c.height), 0));
        }
        EXPECT_TRUE(rig.outsideIsClean());
    }
}

TEST(Scope, IdenticalBlocksAndDirtyRectangle)
{
    ScopeRig rig(10, 21);
    ASSERT_EQ(rig.prepare(), 0);
    // Value 0.5 sits at row 6: rows 4 to 7 widened by one gives 3 to 8.
    rig.drawFlat(128, 0.5f);
    EXPECT_TRUE(rig.scope().imageChanged());
    EXPECT_EQ(rig.dirty(), (std::vector<int>{2, 3, 6, 6}));

    // Moving to row 10 rewrites 3 to 12: the union of the old and the new trace.
    rig.drawFlat(128, 0.0f);
    EXPECT_EQ(rig.dirty(), (std::vector<int>{2, 3, 6, 10}));
    EXPECT_EQ(rig.pixel(4, 6), 0); // the old trace is gone

    std::vector<std::vector<int>> before;
    for (int x = 0; x < 10; ++x)
        before.push_back(column(rig, x));
    // Differences of at most 1e-6 count as no change.
    rig.draw(128, [](int i) { return i % 2 ? 1e-6f : -1e-6f; });
    EXPECT_FALSE(rig.scope().imageChanged());
    EXPECT_EQ(rig.dirty(), (std::vector<int>{255, 255, -254, -254}));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(column(rig, x), before[static_cast<size_t>(x)]);

    rig.draw(128, [](int i) { return i == 127 ? 1e-5f : 0.0f; });
    EXPECT_TRUE(rig.scope().imageChanged());
}

TEST(Scope, FewSlicesDrawLittleOrNothing)
{
    // Five slices draw slice 2 only.
    ScopeRig five(5, 21);
    ASSERT_EQ(five.prepare(), 0);
    five.drawFlat(128, 0.0f + 0.25f);
    EXPECT_GT(five.inked(), 0);
    for (int x : {0, 1, 3, 4})
        EXPECT_EQ(column(five, x), std::vector<int>(21, 0));

    // Four draw nothing; the dirty rectangle is then the previous drawing's.
    ScopeRig four(4, 21);
    ASSERT_EQ(four.prepare(), 0);
    four.drawFlat(128, 0.25f);
    EXPECT_EQ(four.inked(), 0);
    EXPECT_EQ(four.dirty(), (std::vector<int>{255, 255, -254, -254}));
}

TEST(Scope, FlippedHorizontalLayout)
{
    // Layout 1, flipped: time runs down the rows, "range_min" lies at column 2 and "range_max" at
    // column S - 3, so 0.5 maps to 14.
    ScopeRig rig(21, 10, 1);
    rig.set("flip", 1.0f);
    ASSERT_EQ(rig.prepare(), 0);
    rig.drawFlat(128, 0.5f);
    for (int y = 2; y <= 7; ++y)
    {
        SCOPED_TRACE(y);
        EXPECT_EQ(rig.pixel(12, y), 120);
        EXPECT_EQ(rig.pixel(13, y), 240);
        EXPECT_EQ(rig.pixel(14, y), 120);
    }
    EXPECT_EQ(rig.inked(), 6 * 3);
    EXPECT_EQ(rig.dirty(), (std::vector<int>{11, 2, 6, 6}));

    // At the far end of the span the lower half pixel is not drawn.
    rig.drawFlat(128, 1.0f);
    EXPECT_EQ(rig.pixel(16, 4), 120);
    EXPECT_EQ(rig.pixel(17, 4), 240);
    EXPECT_EQ(rig.pixel(18, 4), 0);
    EXPECT_EQ(rig.pixel(13, 4), 0);
}

TEST(Scope, LogModeClampsToRange)
{
    ScopeRig rig(10, 21);
    rig.set("logmode", 1.0f);
    rig.set("range_min", 0.1f);
    rig.set("range_max", 10.0f);
    ASSERT_EQ(rig.prepare(), 0);
    // 1 lies halfway between 0.1 and 10 on a log scale: row 10.
    rig.drawFlat(128, 1.0f);
    EXPECT_NEAR(rig.pixel(4, 9), 240, 1);
    EXPECT_NEAR(rig.pixel(4, 8), 120, 1);
    EXPECT_NEAR(rig.pixel(4, 10), 120, 1);
    // Above the range: held at "range_max" (row 2); below it and negative: "range_min" (row 18).
    rig.drawFlat(128, 1000.0f);
    EXPECT_EQ(rig.pixel(4, 2), 120);
    EXPECT_EQ(rig.pixel(4, 9), 0);
    rig.drawFlat(128, -5.0f);
    EXPECT_EQ(rig.pixel(4, 17), 240);
    EXPECT_EQ(rig.pixel(4, 2), 0);
}

// Interleaved voices: each span joins two samples of one voice. Voice 0 near the top and voices 1 to 3
// near the bottom leave the rows between them empty; read as one voice they are joined by lines.
TEST(Scope, InterleavedVoicesAreNotJoined)
{
    auto voices = [](int i) { return i % 4 == 0 ? 0.8f : -0.8f; };
    auto middleInk = [](ScopeRig& rig)
    {
        int n = 0;
        for (int x = 0; x < 40; ++x)
            for (int y = 12; y <= 27; ++y)
                n += rig.pixel(x, y) != 0;
        return n;
    };

    ScopeRig four(40, 40, 0, 128, 512);
    ASSERT_EQ(four.prepare(), 0);
    four.scope().setVoiceCount(4);
    four.draw(512, voices);
    EXPECT_GT(four.inked(), 0);
    EXPECT_EQ(middleInk(four), 0);

    ScopeRig one(40, 40, 0, 128, 512);
    ASSERT_EQ(one.prepare(), 0);
    one.draw(512, voices);
    EXPECT_GT(middleInk(one), 0);
}

// The dial display draws 512 frames through a container of vector size 128; a steep input splits
// slices into sub-steps whose coverage never passes 240.
TEST(Scope, FramesBeyondTheVectorSize)
{
    ScopeRig rig(254, 100, 0, 128, 512);
    ASSERT_EQ(rig.prepare(), 0);
    rig.draw(512, [](int i) { return std::sin(static_cast<float>(i) * 0.3f); });
    EXPECT_TRUE(rig.scope().imageChanged());
    int ink = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 254; ++x)
        {
            ASSERT_LE(rig.pixel(x, y), 240);
            ink += rig.pixel(x, y) != 0;
        }
    EXPECT_GT(ink, 1000);
    EXPECT_TRUE(rig.outsideIsClean());
}

TEST(Scope, ThickWindowsAndNonFiniteSamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float thickness : {1.0f, 8.0f, 1000.0f, -3.0f, 0.0f, nan})
    {
        SCOPED_TRACE(thickness);
        for (int voices : {1, 4})
        {
            ScopeRig rig(60, 30, 0, 128, 512);
            rig.set("thickness", thickness);
            ASSERT_EQ(rig.prepare(), 0);
            rig.scope().setVoiceCount(voices);
            rig.draw(512, [](int i) { return std::sin(static_cast<float>(i) * 0.05f); });
            rig.draw(512, [&](int i)
                     { return i % 5 == 0 ? nan : (i % 7 == 0 ? inf : (i % 11 == 0 ? -inf : 0.1f)); });
            rig.draw(512, [&](int) { return nan; });
            EXPECT_TRUE(rig.outsideIsClean());
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 60; ++x)
                    ASSERT_LE(rig.pixel(x, y), 240);
        }
    }
}

TEST(Scope, RangeGivingNonFinitePositionsDrawsNothing)
{
    ScopeRig rig(20, 20);
    rig.set("range_min", 1.0f);
    rig.set("range_max", 1.0f);
    ASSERT_EQ(rig.prepare(), 0);
    rig.drawFlat(128, 0.5f);
    EXPECT_TRUE(rig.scope().imageChanged());
    EXPECT_EQ(rig.inked(), 0);
}

// Layout 2 places the value along arcs of rings of a circle table; pairs outside the image (here most
// of them) are skipped, and pairs with a zero coordinate are reported.
TEST(Scope, CircleLayoutOutsideTheImage)
{
    ScopeRig rig(40, 20, 2, 128, 512);
    rig.set("cx", 20.0f);
    rig.set("cy", 10.0f);
    rig.set("radius", 30.0f);
    rig.set("rstart", 0.5f);
    rig.set("rend", 5.5f);
    rig.scope().setVoiceCount(4);
    ASSERT_EQ(rig.prepare(), 0);
    std::string text;
    {
        twtest::StdoutCapture cap;
        rig.draw(512, [](int i) { return std::sin(static_cast<float>(i) * 0.02f); });
        rig.draw(512, [](int i) { return std::cos(static_cast<float>(i) * 0.03f); });
        text = cap.text();
    }
    EXPECT_EQ(rig.scope().getSliceCount(), 57u);
    EXPECT_EQ(rig.scope().getValueSpan(), 150u);
    EXPECT_NE(text.find("null !!!\n"), std::string::npos);
    EXPECT_GT(rig.inked(), 0);
    EXPECT_TRUE(rig.outsideIsClean());
    int x, y, w, h;
    rig.scope().getDirtyRect(x, y, w, h);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 40);
    EXPECT_LE(y + h, 20);
}

TEST(Scope, CircleLayoutInsideTheImage)
{
    ScopeRig rig(64, 64, 2);
    rig.set("cx", 32.0f);
    rig.set("cy", 32.0f);
    rig.set("radius", 24.0f);
    rig.set("rstart", 0.0f);
    rig.set("rend", 4.0f);
    ASSERT_EQ(rig.prepare(), 0);
    twtest::StdoutCapture cap;
    rig.drawFlat(128, 0.0f + 0.3f);
    EXPECT_EQ(cap.text(), "");
    EXPECT_GT(rig.inked(), 20);
    EXPECT_TRUE(rig.outsideIsClean());
    // Redrawing elsewhere erases the old trace ring by ring: the same amount of ink moves.
    const int before = rig.inked();
    rig.drawFlat(128, -0.3f);
    EXPECT_NEAR(rig.inked(), before, before / 4);
}

TEST(Scope, SmallRadiusClampsSliceCount)
{
    for (float radius : {0.0f, 1.0f})
    {
        ScopeRig rig(16, 16, 2);
        rig.set("radius", radius);
        rig.set("rend", 1.0f);
        ASSERT_EQ(rig.prepare(), 0);
        twtest::StdoutCapture cap;
        rig.drawFlat(128, 0.5f);
        EXPECT_EQ(rig.scope().getSliceCount(), 254u);
        EXPECT_TRUE(rig.outsideIsClean());
    }
}

TEST(Scope, ZeroFramesChangeNothing)
{
    ScopeRig rig(10, 21);
    ASSERT_EQ(rig.prepare(), 0);
    rig.drawFlat(128, 0.5f);
    const int ink = rig.inked();
    rig.set("scopemode", 1.0f);
    rig.proc->process(0);
    EXPECT_TRUE(rig.proc->getParamsChanged());
    EXPECT_EQ(rig.inked(), ink);
    // The layout update at the next block empties the image; an unchanged block leaves it empty.
    rig.proc->process(128);
    EXPECT_EQ(rig.inked(), 0);
    EXPECT_FALSE(rig.scope().imageChanged());
}

TEST(Scope, UnknownLayoutKeepsThePrevious)
{
    ScopeRig rig(10, 21);
    rig.set("scopemode", 7.0f);
    ASSERT_EQ(rig.prepare(), 0);
    rig.drawFlat(128, 0.5f);
    EXPECT_EQ(rig.inked(), 0); // no layout chosen yet
    rig.set("scopemode", 0.0f);
    rig.drawFlat(128, 0.0f);
    EXPECT_GT(rig.inked(), 0);
    rig.set("scopemode", 5.0f);
    rig.drawFlat(128, 0.25f);
    EXPECT_GT(rig.inked(), 0);
    EXPECT_EQ(rig.scope().getSliceCount(), 10u);
}
