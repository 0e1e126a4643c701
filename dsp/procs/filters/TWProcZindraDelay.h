#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// A tuned feedback delay voice: the delay follows one period of "frequency", read through a
// first-order allpass interpolator, and is fed back through a peaking filter, a polynomial saturator
// with a drive control, a fixed 11 kHz low-pass and a fixed 40 Hz high-pass. Noise at -120 dB is
// added to every sample written, so the loop never settles to exact silence. "length" (seconds)
// sizes the line at the next prepare.
class TWProcZindraDelay : public TWProc
{
public:
    TWProcZindraDelay();

    TWProcInfoBase& procInfo() override { return info; }
    // Sizes the line from "length" and designs the fixed filters; 0 or memErr.
    int resize() override;
    void process(int frames) override;
    void clear() override;

    // The saturator on z = 2 x the peaking filter's output, before the drive.
    static float saturate(float z);

    uint32_t getMask() const { return mask; }
    float getMaximumDelay() const { return maximumDelay; }
    int getBufferSize() const { return buffer.size; }

private:
    struct Biquad
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float process(float x)
        {
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        void clearState() { x1 = x2 = y1 = y2 = 0.0f; }
    };

    void designPeak(float frequency, float resonance, float sampleRate, float invSampleRate);

    TWProcInfo<TWProcZindraDelay> info;
    TWSignal buffer;
    uint32_t writeIndex = 0;
    uint32_t mask = UINT32_MAX; // all ones: no line sized yet
    uint32_t coefficientCounter = 0;
    float smoothing = 0.0f;
    float smoothedFrequency = 0.0f;
    Biquad lowpass, highpass, peak;
    float lastRead = 0.0f;
    float lastInterpolated = 0.0f;
    float feedback = 0.0f;
    float maximumDelay = 0.0f;
};
