#include "dsp/procs/arith/TWProcWarp.h"

#include "foundation/TWDiagnosticLog.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const TWSymbol modeName("mode");
const TWSymbol aName("a");
const TWSymbol bName("b");
const TWSymbol cName("c");
const TWSymbol dName("d");
const TWSymbol eName("e");
const TWSymbol fName("f");
const TWSymbol gName("g");
const TWSymbol hName("h");

const TWProcRegistration<TWProcWarp> registration("warp", {"mode", "a", "b", "c", "d", "e", "f", "g", "h"},
                                                  {"in"}, {"out"});

constexpr unsigned polarMode = 4;
// Start angles up to this many turns above the element's angle are reached one addition at a
// time; beyond that the whole turns are added at once (an angle of 1e30 would never be reached).
constexpr int singleTurns = 64;

// The low 8 bits of x truncated to an int; values outside the int range (and NaN) give 0, the low
// bits of the most negative int.
inline uint32_t lowByte(float x)
{
    if (!(std::fabs(x) < 2147483648.0f))
        return 0;
    return static_cast<uint32_t>(toI32Sat(x)) & 0xFFu;
}

inline unsigned dimOf(int32_t n) { return n > 0 ? static_cast<unsigned>(n) : 0u; }
} // namespace

TWProcWarp::TWProcWarp() { TWDiagnosticPrint() << "TWProcWarp constructor\n"; }

TWProcWarp::~TWProcWarp() { TWDiagnosticPrint() << "TWProcWarp destructor\n"; }

// Room for a map as large as the output, so that params changes rebuild it in place, and a zeroed
// image of the output's size.
int TWProcWarp::resize()
{
    if (!hasOutput(1))
        return 0;
    const TWSignal* out = getOutput(1);
    const size_t needed = size_t(dimOf(out->height)) * dimOf(out->width);
    if (map.size() < needed)
        map.resize(needed);
    image.assign(dimOf(out->size), 0u);
    return 0;
}

void TWProcWarp::clear() { std::fill(image.begin(), image.end(), 0u); }

void TWProcWarp::writeImage(TWSignal& out, int frames) const
{
    const size_t n = out.height > 1 ? image.size() : std::min(image.size(), size_t(dimOf(frames)));
    std::memcpy(out.data, image.data(), n * sizeof(uint32_t));
}

void TWProcWarp::doParams(const TWSignal& out)
{
    modeKnown = toU32Sat(getParam(modeName)) == polarMode;
    if (modeKnown)
        calcMap(out);
    else
        // Once per params change, not every vector; queued, as this is the audio thread.
        TWDiagnosticLog::post(TWDiagnosticLine() << "TWProcWarp: unknown mode!\n");
}

void TWProcWarp::calcMap(const TWSignal& out)
{
    const float a = getParam(aName);
    const float b = getParam(bName);
    const float c = getParam(cName);
    const float d = getParam(dName);
    const float e = getParam(eName);
    const float f = getParam(fName);
    const float g = getParam(gName);
    const float h = getParam(hName);

    builtHeight = out.height;
    builtWidth = out.width;
    // Map elements beyond the output are never read: build only the part the output covers.
    mapRows = std::min(toU32Sat(c), dimOf(out.height));
    mapCols = std::min(toU32Sat(d), dimOf(out.width));
    const size_t needed = size_t(mapRows) * mapCols;
    if (map.size() < needed)
        map.resize(needed); // only when the output grew after prepare

    const float rmax = static_cast<float>(std::max(0.5 * double(d), 0.5 * double(c)) - 4.0);
    const float lastColumn = b - 2.0f;
    const float angleSlope = linearMapSlope(g, h, 1.0f, lastColumn);
    const float angleOffset = linearMapOffset(g, h, 1.0f, lastColumn);
    const float radiusSlope = linearMapSlope(0.0f, rmax, a, 0.0f);
    const float radiusOffset = linearMapOffset(0.0f, rmax, a, 0.0f);
    const double startTurnTarget = g > 0.0f ? double(g) : 0.0;

    for (unsigned i = 0; i < mapRows; ++i)
        for (unsigned j = 0; j < mapCols; ++j)
        {
            const float dy = static_cast<float>(i) - f;
            const float dx = static_cast<float>(j) - e;
            // 0 points toward row 0, pi/2 toward larger columns; the centre itself gets pi.
            float theta = static_cast<float>(std::atan2(double(dx), double(-dy)));
            int turns = 0;
            while ((theta < 0.0f || theta < g) && turns < singleTurns)
            {
                theta += twoPi;
                ++turns;
            }
            if (theta < 0.0f || theta < g)
            {
                const double whole = std::ceil((startTurnTarget - double(theta)) / double(twoPi));
                theta = static_cast<float>(double(theta) + whole * double(twoPi));
            }
            const float dx2 = dx * dx;
            const float dy2 = dy * dy;
            const float rho = std::sqrt(dx2 + dy2);
            uint32_t element = 0;
            if (g <= theta && theta <= h && 0.0f <= rho && rho <= rmax)
            {
                const float u = theta * angleSlope + angleOffset;
                const float v = rho * radiusSlope + radiusOffset;
                element = lowByte(u) | (lowByte(v) << 16);
            }
            map[size_t(i) * mapCols + j] = element;
        }
}

void TWProcWarp::process(int frames)
{
    TWSignal* out = getOutput(1);
    if (takeParamsChanged())
        doParams(*out);
    if (image.size() != dimOf(out->size))
        image.assign(dimOf(out->size), 0u); // only when the output changed shape after prepare
    if (!modeKnown)
    {
        std::fill(image.begin(), image.end(), 0u);
        writeImage(*out, frames);
        return;
    }
    if (out->height != builtHeight || out->width != builtWidth)
        calcMap(*out);

    // Source pixels are the bytes of the samples the input holds (past the frames of a one-row input its
    // buffer holds another signal's); any other pixel reads 0.
    const TWSignal* in = getInput(1);
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(in->data);
    const size_t inputElements = in->height > 1 ? dimOf(in->size) : std::min(dimOf(in->size), dimOf(frames));
    const size_t inputMask = static_cast<uint32_t>(in->mask);
    // Output elements beyond the map are left alone.
    for (unsigned i = 0; i < mapRows; ++i)
        for (unsigned j = 0; j < mapCols; ++j)
        {
            const uint32_t element = map[size_t(i) * mapCols + j];
            const size_t x = element & 0xFFu;
            const size_t y = (element >> 16) & 0xFFu;
            const size_t offset = (y << in->widthBits) + x;
            const size_t sample = offset / sizeof(float);
            const uint32_t pixel = sample < inputElements
                                       ? pixels[(sample & inputMask) * sizeof(float) + offset % sizeof(float)]
                                       : 0u;
            image[j + (size_t(i) << out->widthBits)] += pixel << 24; // the highest byte, modulo 256
        }
    writeImage(*out, frames);
}
