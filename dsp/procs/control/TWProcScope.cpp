/*
 * Draws each input block as a trace in an 8-bit image. doParams picks the slice writer and the
 * slice count N and value span S from "scopemode" and the image size, and clears the image.
 * process skips blocks that match the last one; otherwise it maps each sample to a value pixel,
 * linearly or logarithmically. drawSlices then builds each slice's coverage in the shared column
 * buffer through renderSingleVoice or renderVoices and drawSpan. The chosen writer copies that
 * column into the image, and the touched rectangles are merged into dirtyRect.
 */
#include "dsp/procs/control/TWProcScope.h"

#include "foundation/TWDiagnosticLog.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
const TWSymbol kScopeMode("scopemode");
const TWSymbol kLogMode("logmode");
const TWSymbol kFlip("flip");
const TWSymbol kThickness("thickness");
const TWSymbol kRangeMin("range_min");
const TWSymbol kRangeMax("range_max");
const TWSymbol kCx("cx");
const TWSymbol kCy("cy");
const TWSymbol kRadius("radius");
const TWSymbol kRStart("rstart");
const TWSymbol kREnd("rend");
const TWSymbol kWidth("width");
const TWSymbol kHeight("height");
const TWSymbol kVoices("voices");

const TWProcRegistration<TWProcScope> registration("scope",
                                                   {"scopemode", "logmode", "flip", "thickness", "intensity",
                                                    "range_min", "range_max", "range_interval", "offset",
                                                    "cx", "cy", "radius", "rstart", "rend", "width", "height",
                                                    "voices"},
                                                   {"in"}, {"out"});

// One slice's coverage by value pixel, shared by every scope proc (all of them run on the message
// thread). Between slices it is zero outside the range the last slice wrote.
uint8_t column[256];

constexpr float halfPi = 1.5707964f;
constexpr float changeTolerance = 1e-6f;
// Inverted bounds: merging any rectangle into this one yields that rectangle's bounds exactly.
constexpr TWProcScope::Rect emptyRect{255, 0, 255, 0};

// Grows into to the smallest rectangle that holds both inclusive rectangles.
void merge(TWProcScope::Rect& into, const TWProcScope::Rect& r)
{
    into.left = std::min(into.left, r.left);
    into.right = std::max(into.right, r.right);
    into.top = std::min(into.top, r.top);
    into.bottom = std::max(into.bottom, r.bottom);
}

uint8_t* bytesOf(TWSignal& s) { return reinterpret_cast<uint8_t*>(s.data); }
const uint8_t* bytesOf(const TWSignal& s) { return reinterpret_cast<const uint8_t*>(s.data); }

// The integer of (byte + value), kept a byte. One slice adds at most 240 to a byte.
inline void addCoverage(uint8_t& byte, float value)
{
    // The sum saturates and is then clamped, so 200 plus 120 gives 255 instead of wrapping to 64.
    const int v = toI32Sat(static_cast<float>(byte) + value);
    byte = static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Caps a huge width or height at INT_MAX so the cast cannot turn it negative.
int toDimension(uint32_t n) { return n > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }
} // namespace

TWProcScope::TWProcScope()
{
    for (Extent& e : sliceExtents)
        e = {0, 0};
    // One voice by default selects renderSingleVoice in drawSlices.
    setParam(kVoices, 1.0f);
    setParam(kLogMode, 0.0f);
    setParam(kFlip, 0.0f);
}

// A negative count becomes 0, which drawSlices treats like 1.
void TWProcScope::setVoiceCount(int voices) { voiceCount = voices < 0 ? 0u : static_cast<uint32_t>(voices); }

void TWProcScope::getDirtyRect(int& x, int& y, int& width, int& height) const
{
    x = dirtyRect.left;
    y = dirtyRect.top;
    // Bounds are inclusive, hence the + 1: left 10 and right 19 give a width of 10.
    width = dirtyRect.right + 1 - dirtyRect.left;
    height = dirtyRect.bottom + 1 - dirtyRect.top;
}

int TWProcScope::resize()
{
    // Never shorter than a block already drawn: the dial display draws 512 frames through a container
    // of vector size 128.
    const int n = std::max(getContextVectorSize(), positions.width);
    return positions.setDims(n) == nullptr ? memErr : noErr;
}

int TWProcScope::prepareToProcess()
{
    // Width and height are read before the base preparation runs; each output other than the
    // scratch one is then sized to height rows of width bytes.
    const uint32_t w = toU32Sat(getParam(kWidth));
    const uint32_t h = toU32Sat(getParam(kHeight));
    const int err = TWProc::prepareToProcess();
    if (err != noErr)
        return err;
    const TWSignal* scratch = nullOutput();
    for (TWSignal* out : outputs)
    {
        if (out == nullptr || out == scratch)
            continue; // the context's scratch output keeps its shape
        out->rate = -1;
        if (out->setDims(toDimension(h), toDimension(w)) == nullptr)
            return memErr;
    }
    return resize();
}

// Consumes the changed flag and recomputes the layout from the current image size. It then resets
// every rectangle and slice extent and clears the image, so the next drawn block starts from a
// blank picture.
void TWProcScope::doParams()
{
    takeParamsChanged();
    TWSignal* image = getOutput(1);
    const uint32_t W = static_cast<uint32_t>(std::max(0, image->width));
    const uint32_t H = static_cast<uint32_t>(std::max(0, image->height));
    const uint32_t layout = toU32Sat(getParam(kScopeMode));
    switch (layout)
    {
    case 0:
        sliceWriter = &TWProcScope::writeVerticalSlice;
        // For example, a 320 by 200 image in layout 0 gives N = 320, clamped to 254 below, and S =
        // 200.
        sliceCount = W;
        valueSpan = H;
        break;
    case 1:
        sliceWriter = &TWProcScope::writeHorizontalSlice;
        sliceCount = H;
        valueSpan = W;
        break;
    case 2:
    {
        sliceWriter = &TWProcScope::writeCircleSlice;
        const uint32_t R = toU32Sat(getParam(kRadius));
        sliceCount = 2u * R - 3u; // a radius of 0 or 1 wraps and is clamped below
        // S is the radius times the span from "rstart" to "rend": R = 50 with a span of 2 gives S
        // = 100.
        valueSpan = toU32Sat(static_cast<float>(R) * (getParam(kREnd) - getParam(kRStart)));
        break;
    }
    default:
        break; // any other layout keeps the previous one
    }
    // Both are kept at most 254, so slice and value indices fit the byte-sized rectangles, the
    // extents and the 256-byte column.
    sliceCount = std::min(sliceCount, 254u);
    valueSpan = std::min(valueSpan, 254u);
    if (layout == 2)
        makeCircleTable();

    // An extent of {255, 0} makes the first drawSlices write exactly the new range of each slice.
    previousRect = currentRect = dirtyRect = emptyRect;
    for (uint32_t i = 0; i < sliceCount; ++i)
        sliceExtents[i] = {255, 0};
    image->clear();
}

// Fills circleTable with the image pixel of every (ring i, value j) pair. If allocation fails it
// returns with the table unfilled, and writeCircleSlice then returns an empty rectangle for a
// table without data.
void TWProcScope::makeCircleTable()
{
    const float cx = getParam(kCx);
    const float cy = getParam(kCy);
    const float rStart = getParam(kRStart);
    const float rEnd = getParam(kREnd);
    const uint32_t N = sliceCount;
    const uint32_t S = valueSpan;
    if (circleTable.setDims(static_cast<int>(N), static_cast<int>(S)) == nullptr)
        return;
    const uint32_t R = toU32Sat(getParam(kRadius));

    // Angle 0 points up and grows clockwise (y grows downward); value pixel 0 sits at "rend".
    const float sEnd = static_cast<float>(S - 4u);
    // Value 0 maps to angle rend − π/2 and value S − 4 to rstart − π/2; each value j is sampled at
    // its centre j + 0.5.
    const float angleSlope = linearMapSlope(0.0f, sEnd, rEnd - halfPi, rStart - halfPi);
    const float angleOffset = linearMapOffset(0.0f, sEnd, rEnd - halfPi, rStart - halfPi);
    // Ring 1 lies at the full radius, ring N - 2 at the centre.
    const float nEnd = static_cast<float>(N - 2u);
    // Ring 1 maps to radius R and ring N − 2 to radius 0, falling linearly between them.
    const float radiusSlope = linearMapSlope(1.0f, nEnd, static_cast<float>(R), 0.0f);
    const float radiusOffset = linearMapOffset(1.0f, nEnd, static_cast<float>(R), 0.0f);

    uint8_t* pairs = bytesOf(circleTable);
    const int tableBits = circleTable.widthBits;
    for (uint32_t i = 0; i < N; ++i)
    {
        const float r = radiusSlope * static_cast<float>(i) + radiusOffset;
        for (uint32_t j = 0; j < S; ++j)
        {
            const float a =
                static_cast<float>((0.5 + static_cast<double>(j)) * static_cast<double>(angleSlope) +
                                   static_cast<double>(angleOffset));
            const int32_t x = toI32Sat(static_cast<float>(
                std::cos(static_cast<double>(a)) * static_cast<double>(r) + static_cast<double>(cx)));
            const int32_t y = toI32Sat(static_cast<float>(
                std::sin(static_cast<double>(a)) * static_cast<double>(r) + static_cast<double>(cy)));
            // Rows are 2 << widthBits bytes apart; each entry is an x byte followed by a y byte.
            const size_t at = 2 * (static_cast<size_t>(j) + (static_cast<size_t>(i) << tableBits));
            // Low bytes only; pairs that fall outside the image are skipped when drawing.
            pairs[at] = static_cast<uint8_t>(static_cast<uint32_t>(x) & 0xffu);
            pairs[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(y) & 0xffu);
            // Queued: this may be the audio thread.
            if (pairs[at] == 0 || pairs[at + 1] == 0)
                TWDiagnosticLog::post(TWDiagnosticLine() << "null !!!\n");
        }
    }
}

// Runs in this order: parameter update, input checks, change test, value mapping, then slice
// drawing and the dirty rectangle.
void TWProcScope::process(int frames)
{
    if (frames <= 0)
        return;
    if (getParamsChanged())
        doParams();

    const TWSignal* in = getInput(1);
    // Returning here leaves changed and dirtyRect as the previous call left them.
    if (in->data == nullptr)
        return;
    // A full input is read up to its storage only.
    if (in->mask != 0 && frames > in->size)
        frames = in->size;
    const uint32_t n = static_cast<uint32_t>(frames);
    if (n != lastFrames)
    {
        // lastFrames is zeroed first so that a failed allocation makes the next call try again.
        lastFrames = 0;
        if (lastInput.setDims(frames) == nullptr)
            return;
        lastFrames = n;
    }
    if (positions.size < frames && positions.setDims(frames) == nullptr)
        return;

    // Change test: stop at the first sample that differs from the last block's by more than 1e-6
    // (NaN on either side counts as equal), then take the rest of the block as it is.
    changed = false;
    const float* x = in->data;
    const int32_t mask = in->mask;
    float* last = lastInput.data;
    int first = -1;
    for (int i = 0; i < frames; ++i)
    {
        const float v = x[i & mask];
        const float p = last[i];
        last[i] = v;
        if (v - changeTolerance > p || p > v + changeTolerance)
        {
            first = i;
            break;
        }
    }
    // An unchanged block reports an empty dirty rectangle and leaves the image, previousRect and
    // currentRect as they are.
    if (first < 0)
    {
        dirtyRect = emptyRect;
        return;
    }
    changed = true;
    // The rest of the block is stored without testing, so the next call compares against the whole
    // block.
    for (int j = first; j < frames; ++j)
        last[j] = x[j & mask];

    const float lo = getParam(kRangeMin);
    const float hi = getParam(kRangeMax);
    const float thickness = getParam(kThickness);
    const bool logMode = getParam(kLogMode) != 0.0f;
    const bool flip = getParam(kFlip) != 0.0f;

    // Values are placed on pixels 2 to S − 3. The signed cast keeps S below 3 from wrapping to a
    // huge unsigned value.
    const float spanEnd = static_cast<float>(static_cast<int64_t>(valueSpan) - 3);
    // Unflipped, range_min maps to pixel S − 3 and range_max to pixel 2; with S = 200 that is 197
    // and 2.
    const float targetLo = flip ? 2.0f : spanEnd;
    const float targetHi = flip ? spanEnd : 2.0f;
    float* pos = positions.data;
    if (!logMode)
    {
        const float slope = linearMapSlope(lo, hi, targetLo, targetHi);
        const float offset = linearMapOffset(lo, hi, targetLo, targetHi);
        for (int i = 0; i < frames; ++i)
            pos[i] = slope * x[i & mask] + offset;
    }
    else
    {
        // Each sample is held in [lo, hi] and mapped to ln(v / lo) / ln(hi / lo) in [0, 1]. With
        // lo 20 and hi 20000, v ≈ 632 gives 3.45 / 6.91, about 0.5, the middle of the span.
        const float invLo = 1.0f / lo;
        const float g = static_cast<float>(1.0 / std::log(static_cast<double>(hi / lo)));
        const float slope = linearMapSlope(0.0f, 1.0f, targetLo, targetHi);
        const float offset = linearMapOffset(0.0f, 1.0f, targetLo, targetHi);
        for (int i = 0; i < frames; ++i)
        {
            float v = x[i & mask];
            v = v < lo ? lo : std::min(v, hi);
            const double l = std::log(static_cast<double>(v * invLo)) * static_cast<double>(g);
            pos[i] = static_cast<float>(l) * slope + offset;
        }
    }

    drawSlices(frames, thickness);

    // The previous rectangle is included because this block erased the old trace there.
    dirtyRect = previousRect;
    merge(dirtyRect, currentRect);
}

// Walks slices 2 to N − 3 with a window centred on k · step. With 512 frames, N = 254 and
// thickness 1, step = 512 / 255 ≈ 2.008 and the half-width is about 1.008, so slice 2 reads
// samples about 3.01 to 5.02.
void TWProcScope::drawSlices(int frames, float thickness)
{
    previousRect = currentRect;
    currentRect = emptyRect;
    const uint32_t N = sliceCount;
    // Slices 2 to N - 3 are drawn: fewer than 5 slices draw nothing.
    if (sliceWriter == nullptr || N < 5)
        return;
    TWSignal* image = getOutput(1);
    const int S = static_cast<int>(valueSpan);

    const float half = static_cast<float>(frames) / static_cast<float>(N) * thickness * 0.5f;
    const float step = static_cast<float>(frames) / static_cast<float>(N + 1);
    float s = step - half;
    float e = half + step;
    int clearLow = 0;
    // The first slice clears the whole value span; later slices clear only what the slice before
    // them wrote, which keeps the column zero outside the range being drawn.
    int clearHigh = static_cast<uint8_t>(valueSpan - 1u);

    for (uint32_t k = 2; k <= N - 3; ++k)
    {
        // The window [s, e] is centred on k * step and (frames / N) * thickness samples wide.
        s = s + step;
        e = e + step;
        if (clearHigh >= clearLow)
            std::memset(column + clearLow, 0, static_cast<size_t>(clearHigh - clearLow + 1));

        int low = 255;
        int high = 0;
        if (voiceCount <= 1)
            renderSingleVoice(s, e, frames, low, high);
        else
            renderVoices(s, e, frames, low, high);
        // The written range is widened one more pixel each side, within 0 to S − 1. A slice that
        // drew nothing leaves low above high, so the next memset is skipped.
        if (low != 0)
            low -= 1;
        if (high < S - 1)
            high += 1;

        // Rewrite the union of what this slice wrote last time and writes now, so the old trace goes.
        Extent& extent = sliceExtents[k];
        // The union ensures that pixels lit by the old trace but not by the new one are
        // overwritten with the zeroed column bytes.
        const uint32_t writeLow = std::min<uint32_t>(extent.low, static_cast<uint32_t>(low));
        const uint32_t writeHigh = std::max<uint32_t>(extent.high, static_cast<uint32_t>(high));
        extent = {static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
        // The writer returns the rectangle it touched, which is merged into this block's
        // rectangle.
        merge(currentRect, sliceWriter(column, *image, circleTable, k, writeLow, writeHigh));
        clearLow = low;
        clearHigh = high;
    }
}

namespace
{
// The interpolated position at time t, t held inside the block.
inline float positionAt(const float* pos, int frames, float t)
{
    // Example: t = 3.25 gives pos[3] + 0.25 · (pos[4] − pos[3]). A NaN t falls to 0, since the
    // first test fails for it.
    const float lastIndex = static_cast<float>(frames - 1);
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > lastIndex)
        t = lastIndex;
    const int a = static_cast<int>(t);
    const int b = a + 1 < frames ? a + 1 : a;
    return pos[a] + (t - static_cast<float>(a)) * (pos[b] - pos[a]);
}

// Sub-steps for a window: |rise| per window, at most 4; 0 (one step) when not a finite number.
inline int subSteps(float rise)
{
    // A rise of 10 gives 4 sub-steps; an infinite or NaN rise gives 0.
    const float q = std::fabs(rise);
    return std::isfinite(q) ? std::min(toI32Sat(q), 4) : 0;
}
} // namespace

// With n sub-steps, each draws the span from the position one sample before t to the position at
// t, weighted 240 / n, so a slice adds at most 240 to any byte. With no sub-steps, one span ends
// at the window's centre.
void TWProcScope::renderSingleVoice(float s, float e, int frames, int& low, int& high) const
{
    const float* pos = positions.data;
    const float w = e - s;
    const float ys = positionAt(pos, frames, s);
    const float ye = positionAt(pos, frames, e);
    int n = subSteps((ye - ys) / w);
    float scale;
    float t;
    float dt;
    if (n <= 0)
    {
        n = 1;
        scale = 1.0f;
        t = s + 0.5f * w;
        dt = w;
    }
    else
    {
        scale = 1.0f / static_cast<float>(n);
        dt = scale * w;
        // The first sub-step sits at s + w / (n + 1), and later ones follow w / n apart.
        t = s + w / static_cast<float>(n + 1);
    }
    const float amount = 240.0f * scale;
    for (int j = 0; j < n; ++j)
    {
        const float t0 = t - 1.0f;
        const float y0 = t0 < 0.0f ? pos[0] : positionAt(pos, frames, t0);
        const float y1 = positionAt(pos, frames, t);
        drawSpan(y0, y1, amount, low, high);
        t = t + dt;
    }
}

// Sub-step u joins sample a + u to the sample voiceCount later, which is the next sample of the
// same voice. Both indices are held at the block's last sample.
void TWProcScope::renderVoices(float s, float e, int frames, int& low, int& high) const
{
    // The voices are interleaved sample by sample: each span joins two samples of one voice, so no
    // interpolation is done here.
    const float* pos = positions.data;
    const uint32_t lastIndex = static_cast<uint32_t>(frames - 1);
    const uint32_t a = std::min(toU32Sat(s), lastIndex);
    const uint32_t b = std::min(toU32Sat(e), lastIndex);
    // When a equals b the rise is 0 / 0, which is NaN, so subSteps gives 0 and one span is drawn.
    int n = subSteps((pos[b] - pos[a]) / static_cast<float>(b - a));
    float scale = 1.0f;
    if (n <= 0)
        n = 1;
    else
        scale = 1.0f / static_cast<float>(n);
    const float amount = 240.0f * scale;
    for (int u = 0; u < n; ++u)
    {
        const uint64_t i0 = std::min<uint64_t>(uint64_t{a} + static_cast<uint64_t>(u), lastIndex);
        const uint64_t i1 = std::min<uint64_t>(i0 + voiceCount, lastIndex);
        drawSpan(pos[i0], pos[i1], amount, low, high);
    }
}

// Adds amount to the column pixels covered by [y0, y1]. It partly covers the pixels at both ends
// and widens low and high to one pixel beyond the drawn range.
void TWProcScope::drawSpan(float y0, float y1, float amount, int& low, int& high) const
{
    // A span with a NaN end draws nothing; infinite ends are held at the edges below.
    if (std::isnan(y0) || std::isnan(y1))
        return;
    const float spanLow = std::min(y0, y1);
    const float spanHigh = std::max(y0, y1);
    const float d = std::fabs(y1 - y0);
    // A span shorter than one pixel is widened to one pixel.
    const float pad = 0.5f * (1.0f - std::min(1.0f, d));
    const float edge = static_cast<float>(valueSpan) - 2.0f;
    auto clampToSpan = [edge](float v) { return v < 2.0f ? 2.0f : std::min(v, edge); };
    const float top = clampToSpan(spanLow - pad);
    const float bottom = clampToSpan(spanHigh + pad);
    if (!(bottom > top))
        return;
    const int iTop = static_cast<int>(top);
    const int iBot = static_cast<int>(bottom);
    // The limit of 254 keeps iBot + 1 inside the 256-byte column.
    if (iTop < 2 || iBot > 254)
        return;
    if (iTop - 1 < low)
        low = iTop - 1;
    if (iBot + 1 > high)
        high = iBot + 1;
    // Example: top 5.3 and bottom 8.6 give column 4 0.7 of amount, columns 5 to 7 the full amount,
    // and column 8 0.6 of it.
    if (top > 2.5f)
        addCoverage(column[iTop - 1], (1.0f - (top - static_cast<float>(iTop))) * amount);
    for (int j = iTop; j < iBot; ++j)
        addCoverage(column[j], amount);
    if (static_cast<double>(bottom) < static_cast<double>(edge) - 0.5)
        addCoverage(column[iBot], (bottom - static_cast<float>(iBot)) * amount);
}

// Writes column x = k, rows low to high, limited to the image height. The returned rectangle
// covers that column and those rows even when the checks below write nothing.
TWProcScope::Rect TWProcScope::writeVerticalSlice(const uint8_t* col, TWSignal& image, const TWSignal&,
                                                  uint32_t k, uint32_t low, uint32_t high)
{
    const Rect r{static_cast<uint8_t>(k), static_cast<uint8_t>(k), static_cast<uint8_t>(low),
                 static_cast<uint8_t>(high)};
    const uint32_t height = static_cast<uint32_t>(std::max(0, image.height));
    if (low > high || low >= height || image.data == nullptr ||
        k >= static_cast<uint32_t>(std::max(0, image.width)))
        return r;
    const uint32_t end = std::min(high, height - 1);
    uint8_t* px = bytesOf(image);
    for (uint32_t y = low; y <= end; ++y)
        px[k + (static_cast<size_t>(y) << image.widthBits)] = col[y];
    return r;
}

// Writes row y = k, columns low to high, limited to the image width, with one copy.
TWProcScope::Rect TWProcScope::writeHorizontalSlice(const uint8_t* col, TWSignal& image, const TWSignal&,
                                                    uint32_t k, uint32_t low, uint32_t high)
{
    const Rect r{static_cast<uint8_t>(low), static_cast<uint8_t>(high), static_cast<uint8_t>(k),
                 static_cast<uint8_t>(k)};
    if (low > high || image.data == nullptr || k >= static_cast<uint32_t>(std::max(0, image.height)))
        return r;
    const uint32_t width = static_cast<uint32_t>(std::max(0, image.width));
    if (low >= width)
        return r;
    const uint32_t end = std::min(high, width - 1);
    std::memcpy(bytesOf(image) + low + (static_cast<size_t>(k) << image.widthBits), col + low, end - low + 1);
    return r;
}

// First zeroes the pixels of every pair from low to high on ring k. It then adds to each pair's
// pixel the mean of its coverage and the next value's coverage. The returned rectangle holds only
// the pixels that received a sum.
TWProcScope::Rect TWProcScope::writeCircleSlice(const uint8_t* col, TWSignal& image, const TWSignal& table,
                                                uint32_t k, uint32_t low, uint32_t high)
{
    Rect r = emptyRect;
    if (low > high || image.data == nullptr || table.data == nullptr)
        return r;
    if (k >= static_cast<uint32_t>(std::max(0, table.height)) || table.width <= 0)
        return r;
    high = std::min(high, static_cast<uint32_t>(table.width - 1));
    if (low > high)
        return r;
    const uint8_t* pairs = bytesOf(table);
    const size_t row = static_cast<size_t>(k) << table.widthBits;
    const uint32_t width = static_cast<uint32_t>(std::max(0, image.width));
    const uint32_t height = static_cast<uint32_t>(std::max(0, image.height));
    uint8_t* px = bytesOf(image);
    // The pixel of value v on this ring, or null when its pair lies outside the image.
    auto pixel = [&](uint32_t v, uint32_t& x, uint32_t& y) -> uint8_t*
    {
        const size_t at = 2 * (v + row);
        x = pairs[at];
        y = pairs[at + 1];
        if (x >= width || y >= height)
            return nullptr;
        return px + x + (static_cast<size_t>(y) << image.widthBits);
    };

    uint32_t x = 0;
    uint32_t y = 0;
    for (uint32_t v = low; v <= high; ++v)
        if (uint8_t* p = pixel(v, x, y))
            *p = 0;
    if (low < high)
    {
        for (uint32_t v = low; v < high; ++v)
        {
            uint8_t* p = pixel(v, x, y);
            if (p == nullptr)
                continue;
            // Neighbouring pairs may share a pixel; a sum past 255 leaves it as it is.
            const uint8_t q = static_cast<uint8_t>(*p + ((col[v] + col[v + 1]) >> 1));
            if (q > *p)
                *p = q;
            r.left = std::min<uint8_t>(r.left, static_cast<uint8_t>(x));
            r.right = std::max<uint8_t>(r.right, static_cast<uint8_t>(x));
            r.top = std::min<uint8_t>(r.top, static_cast<uint8_t>(y));
            r.bottom = std::max<uint8_t>(r.bottom, static_cast<uint8_t>(y));
        }
    }
    return r;
}
