#include "foundation/TWDSPUtils.h"

#include <atomic>
#include <cstring>

namespace
{
// One sequence for every caller. Relaxed load and store: no ordering is needed, only freedom from
// data races when a private container runs a noise proc off the audio thread.
std::atomic<uint32_t> randSeed{0};
} // namespace

int bitsToContain(uint32_t x)
{
    if (x > 0x80000000u)
        return 32;
    int n = 1;
    while ((1u << n) < x)
        ++n;
    return n;
}

int ilog2(uint32_t x)
{
    int r = 0;
    if (x > 0xFFFF)
    {
        x >>= 16;
        r = 16;
    }
    if (x > 0xFF)
    {
        x >>= 8;
        r += 8;
    }
    if (x > 0xF)
    {
        x >>= 4;
        r += 4;
    }
    if (x > 3)
    {
        x >>= 2;
        r += 2;
    }
    if (x >= 2)
        r += 1;
    return r;
}

float randBipolar()
{
    const uint32_t seed = randSeed.load(std::memory_order_relaxed) * r3 + r4;
    randSeed.store(seed, std::memory_order_relaxed);
    const uint32_t bits = (seed >> 9) | r1;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f * 2.0f - 3.0f;
}

void randReset() { randSeed.store(0, std::memory_order_relaxed); }

float dBToAmp(float x)
{
    const float e = x / 20.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(e)));
}

float ampToDB(float x) { return static_cast<float>(20.0 * std::log10(static_cast<double>(x))); }

float wrapPhase(float x)
{
    // Whole turns cannot be stepped off an infinity, nor off values too large for one turn to move.
    if (!std::isfinite(x))
        return x;
    if (std::fabs(x) > 1.0e6f)
        x = std::fmod(x, twoPi);
    while (x < -pi)
        x += twoPi;
    while (x > pi)
        x -= twoPi;
    return x;
}
