#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"

// Second-order filter in direct form I whose cutoff and Q arrive as signals. "mode" 1 is high-pass,
// 2 band-pass, anything else low-pass. The coefficients are signals too: one set for the whole
// vector (mask 0) while frequency and Q are constant, one set per sample (mask -1) otherwise.
class TWProcBiquad : public TWProc
{
public:
    TWProcBiquad() = default;
    ~TWProcBiquad() override = default;

    TWProcInfoBase& procInfo() override { return info; }
    int resize() override;
    void process(int frames) override;
    void clear() override;
    // Pairs with any other biquad (of this very class).
    bool canPairWith(const TWProc& other) const override;
    void processPair(TWProc& other, int frames) override;

    // Fills the coefficient signals for this vector and sets their masks.
    void calcCoeffs(int frames);

    const TWSignal& getB0() const { return b0; }
    const TWSignal& getB1() const { return b1; }
    const TWSignal& getB2() const { return b2; }
    const TWSignal& getA1() const { return a1; }
    const TWSignal& getA2() const { return a2; }

private:
    // The recursion's state and what it reads in one vector (defined with the loops).
    struct Run;

    bool hasCoeffStorage() const;
    Run startRun() const;
    void endRun(const Run& r);
    // frames samples of the recursion; PerSample: coefficients per sample, else one set.
    template <bool PerSample>
    static void filter(Run& r, float* out, int frames);
    // Two independent recursions in one loop.
    template <bool PerSampleA, bool PerSampleB>
    static void filterPair(Run& a, float* outA, Run& b, float* outB, int frames);

    TWProcInfo<TWProcBiquad> info;
    TWSignal b0, b1, b2, a1, a2;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};
