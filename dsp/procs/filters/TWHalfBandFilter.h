#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One second-order allpass section in z^-2: (a + z^-2) / (1 + a z^-2).
struct TWAllpassSection
{
    float process(float v)
    {
        x2 = x1;
        x1 = x0;
        x0 = v;
        y2 = y1;
        y1 = y0;
        y0 = x2 + (v - y2) * a;
        return y0;
    }

    float a = 0.0f;
    float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f;
    float y0 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

// Allpass sections in series. Room for the largest design is kept inline, so a new design only
// reloads coefficients and never allocates.
class TWAllpassCascade
{
public:
    static constexpr int maxSections = 6;

    // Takes n coefficients (at most maxSections) in order and zeroes the state.
    void load(const float* coefficients, int n);
    float process(float v)
    {
        for (int32_t k = 0; k < count; ++k)
            v = sections[static_cast<size_t>(k)].process(v);
        return v;
    }
    int32_t getCount() const { return count; }
    float getCoefficient(int k) const { return sections[static_cast<size_t>(k)].a; }

private:
    std::array<TWAllpassSection, maxSections> sections{};
    int32_t count = 0;
};

// One halving stage: a polyphase IIR half-band low-pass made of two allpass branches whose outputs
// are averaged with a one-sample offset between them. The caller keeps every second result.
class TWHalfBandFilter
{
public:
    // The one-section gentle design.
    TWHalfBandFilter();
    TWHalfBandFilter(uint32_t order, bool steep);

    // Loads the design for order (4, 6, 8, 10 or 12 sections in all; any other value gives one per
    // branch) and steepness, and restarts from silence.
    void design(uint32_t order, bool steep);
    float process(float v)
    {
        const float p = branchA.process(v);
        const float q = branchB.process(v);
        const float result = (p + previousB) * 0.5f;
        previousB = q;
        return result;
    }

    const TWAllpassCascade& getBranchA() const { return branchA; }
    const TWAllpassCascade& getBranchB() const { return branchB; }

private:
    TWAllpassCascade branchA;
    TWAllpassCascade branchB;
    float previousB = 0.0f;
};
