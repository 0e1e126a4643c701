#pragma once

#include "foundation/TWDSPUtils.h"

#include <cmath>

// Arithmetic shared by the state-variable filters that run four passes per sample.

// Tuning coefficient for a cutoff held between minHz and halfRate (a NaN cutoff counts as the upper
// limit): 2 (d - 0.15 d^3), a cubic stand-in for 2 sin d, with d a quarter of the cutoff's angle
// per sample since each pass covers a quarter sample.
inline float svfTuning(float cutoff, float minHz, float halfRate, float invSampleRate)
{
    const float fe = cutoff < minHz ? minHz : (cutoff < halfRate ? cutoff : halfRate);
    const float d = fe * pi * invSampleRate * 0.25f;
    return 2.0f * (d - 0.15f * ((d * d) * d));
}

// Output for a mix m: the negated high-pass h blended toward band-pass b (m > 0) or low-pass l
// (m < 0) by |m|.
inline float svfMix(float h, float b, float l, float m)
{
    const float s = m > 0.0f ? b : (m < 0.0f ? l : 0.0f);
    return -h + (s + h) * std::fabs(m);
}
