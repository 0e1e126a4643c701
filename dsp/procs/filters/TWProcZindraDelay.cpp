/*
 * Runs a tuned feedback delay voice. resize sizes a power-of-two ring from "length" and designs
 * the fixed low-pass and high-pass. process writes input plus scaled feedback into the ring, reads
 * it back one smoothed period of "frequency" later through a first-order allpass, and passes that
 * through the peaking filter, the saturator with drive and the two fixed filters, giving both the
 * next feedback and the output. An all-ones mask marks a line that is not sized, and process then
 * writes silence. clear resets the ring and all filter and smoother state, but keeps the
 * coefficients.
 */
#include "dsp/procs/filters/TWProcZindraDelay.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <cmath>

namespace
{
const TWSymbol kLength("length");

const TWProcRegistration<TWProcZindraDelay>
    registration("zindra_delay", {"length"},
                 {"in", "input", "peakfreq", "drive", "peakres", "feedback", "frequency"}, {"out"});

// -120 dB.
constexpr float noiseGain = 0.000001f;

// The line never grows beyond this many samples (about 25 minutes at 44.1 kHz); a longer "length"
// fails to prepare instead of reaching sizes the power-of-two rounding cannot hold.
constexpr uint32_t maxLength = 1u << 26;

// Fixed biquad in double precision: a low-pass when lowpass is set, else a high-pass, with Q 0.33.
void designFixed(float& b0, float& b1, float& b2, float& a1, float& a2, double w, bool lowpass)
{
    // alpha = sin w / (2 Q), with 1/Q written as the constant; g divides every coefficient by a0 =
    // 1 + alpha.
    const double s = std::sin(w);
    const double alpha = s * 0.5 * 3.0303030303030303;
    const double c = std::cos(w);
    const double g = 1.0 / (alpha + 1.0);
    if (lowpass)
    {
        b0 = static_cast<float>(0.5 * (1.0 - c) * g);
        b1 = static_cast<float>((1.0 - c) * g);
    }
    else
    {
        b0 = static_cast<float>(0.5 * (1.0 + c) * g);
        b1 = static_cast<float>(-(1.0 + c) * g);
    }
    b2 = b0;
    a1 = static_cast<float>(-2.0 * c * g);
    a2 = static_cast<float>((1.0 - alpha) * g);
}
} // namespace

TWProcZindraDelay::TWProcZindraDelay() { setParam(kLength, 1.0f); }

int TWProcZindraDelay::resize()
{
    const float sr = static_cast<float>(getContextSampleRate());
    const float t = getContextInvSampleRate();

    // Smoother coefficient from a cubic sine approximation, k - 0.15 k^3: at 48 kHz k is about
    // 0.0209, and the cubic term barely changes it.
    const float k = t * 1005.3097f;
    smoothing = k + ((k * k) * k) * (-0.15f);

    // Samples for "length" seconds, saturated into uint32: 1 s at 48 kHz asks for 48000. The
    // line's mask and maximum then come from buffer.size, not from n.
    const uint32_t n = toU32Sat(getParam(kLength) * sr);
    int result = 0;
    // Any failure keeps the all-ones mask that process checks as its no-line flag, and reports
    // memErr.
    if (n > maxLength || buffer.setDims(static_cast<int>(n)) == nullptr)
    {
        mask = UINT32_MAX;
        maximumDelay = 0.0f;
        result = memErr;
    }
    else
    {
        mask = static_cast<uint32_t>(buffer.size) - 1;
        maximumDelay = static_cast<float>(buffer.size);
    }
    // Zero, so the first processed sample designs the peaking filter before it is used; its
    // coefficients are zeroed below until then.
    coefficientCounter = 0;

    // Angles for the fixed 11 kHz low-pass and 40 Hz high-pass, computed in double.
    designFixed(lowpass.b0, lowpass.b1, lowpass.b2, lowpass.a1, lowpass.a2,
                static_cast<double>(t) * 69115.04030227661, true);
    designFixed(highpass.b0, highpass.b1, highpass.b2, highpass.a1, highpass.a2,
                static_cast<double>(t) * 251.32741928100586, false);
    peak.b0 = peak.b1 = peak.b2 = peak.a1 = peak.a2 = 0.0f;

    clear();
    return result;
}

void TWProcZindraDelay::clear()
{
    buffer.clear();
    writeIndex = 0;
    feedback = 0.0f;
    smoothedFrequency = 0.0f;
    lastRead = 0.0f;
    lastInterpolated = 0.0f;
    lowpass.clearState();
    highpass.clearState();
    peak.clearState();
}

float TWProcZindraDelay::saturate(float z)
{
    // Below the negative limit the curve gives 0; above the positive limit only q is clamped. u is
    // 1 at q = 1, so z = 1 gives (1 + 0.05) x 1 = 1.05, and z = 0 gives 0.
    if (z < -2.828427f)
        return 0.0f;
    const float c = z < 2.828427f ? z : 2.828427f;
    const float q = c * c;
    const float u = (q * (-0.25f) + 1.0f + (q * q) * 0.015625f) * 1.3061224f;
    return (0.5f * z * (3.0f - q) + q * 0.05f) * u;
}

void TWProcZindraDelay::designPeak(float frequency, float resonance, float sr, float t)
{
    // The frequency is held between 10 Hz and a quarter of the rate, so 100 kHz at 48 kHz designs
    // at 12 kHz; w becomes the angle per sample.
    const float limit = sr * 0.25f;
    float w = frequency < 10.0f ? 62.831856f : (frequency < limit ? frequency : limit) * 6.2831855f;
    w = t * w;
    // A non-finite resonance would leave NaN in the loop for good.
    const float Q = std::isfinite(resonance) ? resonance : 0.0f;
    // sn and cs are series approximations of sin w and cos w. Q = 0 makes aN equal aD, so b0 = 1
    // and b2 = a2: a flat response.
    const float w2 = w * w;
    const float sn = w + (w * w2) * (-0.15f);
    const float width = (Q * Q + 1.0f) * 0.02f;
    const float alpha = static_cast<float>(static_cast<double>(sn) / (2.0 * static_cast<double>(width)));
    const float aN = (0.002f * Q * Q + 0.062f * Q + 1.0f) * alpha;
    const float aD = (0.0016f * Q * Q - 0.066f * Q + 1.0f) * alpha;
    const float inv = 1.0f / (aD + 1.0f);
    const float cs = w2 * (-0.5f) * (w2 * (-0.0833333f) + 1.0f) + 1.0f;
    peak.b0 = (1.0f + aN) * inv;
    peak.b1 = -2.0f * cs * inv;
    peak.b2 = (1.0f - aN) * inv;
    peak.a1 = peak.b1;
    peak.a2 = (1.0f - aD) * inv;
}

void TWProcZindraDelay::process(int frames)
{
    float* out = getOutput(1)->data;
    if (mask == UINT32_MAX)
    {
        // No line: silence rather than whatever the buffer held.
        for (int i = 0; i < frames; ++i)
            out[i] = 0.0f;
        return;
    }

    const float sr = static_cast<float>(getContextSampleRate());
    const float t = getContextInvSampleRate();
    const TWSignal* in = getInput(1);
    const TWSignal* inputGain = getInput(2);
    const TWSignal* peakFrequency = getInput(3);
    const TWSignal* drive = getInput(4);
    const TWSignal* peakResonance = getInput(5);
    const TWSignal* feedbackGain = getInput(6);
    const TWSignal* frequency = getInput(7);
    float* ring = buffer.data;
    const uint32_t m = mask;

    for (int i = 0; i < frames; ++i)
    {
        // The write comes first, so writeIndex points one past the newest sample. On the finite
        // path n is at least 2, so the read takes an older sample.
        const uint32_t w = writeIndex & m;
        const float x = in->data[i & in->mask] * inputGain->data[i & inputGain->mask] +
                        feedback * feedbackGain->data[i & feedbackGain->mask];
        ring[w] = x + randBipolar() * noiseGain;
        writeIndex = w + 1;

        smoothedFrequency =
            smoothedFrequency + (frequency->data[i & frequency->mask] - smoothedFrequency) * smoothing;
        float d;
        if (!std::isfinite(smoothedFrequency))
        {
            // A NaN or infinite frequency would stick in the smoother: start it again from 0, which
            // is the longest delay.
            smoothedFrequency = 0.0f;
            d = maximumDelay;
        }
        else
        {
            // One period in samples: 440 Hz at 48 kHz gives 48000 / 440.01 - 1, about 108.09. The
            // 0.01 keeps 0 Hz finite, and the result is held between 2.5 and the line's size.
            d = sr / (smoothedFrequency + 0.01f) - 1.0f;
            if (d < 2.5f)
                d = 2.5f;
            else if (!(d < maximumDelay))
                d = maximumDelay;
        }

        const float whole = std::floor(d);
        uint32_t n = toU32Sat(whole);
        float f = d - whole;
        // The fraction is kept in [0.5, 1.5) by borrowing a whole sample, which holds the allpass
        // coefficient a in (-0.2, 0.33]. For example, d = 10.3 gives n = 9, f = 1.3 and a = -0.3 /
        // 2.3, about -0.13.
        if (f < 0.5f)
        {
            f = f + 1.0f;
            n = n - 1;
        }
        const float a = (1.0f - f) / (1.0f + f);
        const float r = ring[(writeIndex - n) & m];
        // First-order allpass, y = a (r - y[-1]) + r[-1], using the previous read and output;
        // these are kept across blocks and reset by clear.
        const float y = a * r + lastRead - a * lastInterpolated;
        lastRead = r;
        lastInterpolated = y;

        // Redesigned only on every sixteenth sample, from that sample's peakfreq and peakres;
        // values between redesigns are skipped.
        if ((coefficientCounter & 15u) == 0)
            designPeak(peakFrequency->data[i & peakFrequency->mask],
                       peakResonance->data[i & peakResonance->mask], sr, t);
        coefficientCounter = coefficientCounter + 1;

        const float p = peak.process(y);
        // The drive scales after the saturator: drive 0 leaves a gain of 0.375, and drive 0.25 a
        // gain of 0.5.
        float v = saturate(2.0f * p);
        v = v * (0.75f + drive->data[i & drive->mask]) * 0.5f;
        const float l = lowpass.process(v);
        const float h = highpass.process(l);
        // The loop carries the full filtered value, while the output is halved.
        feedback = h;
        out[i] = h * 0.5f;
    }
}
