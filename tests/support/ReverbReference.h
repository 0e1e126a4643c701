#pragma once

// A straight-line model of the product reverb: the signal flow of the embedded graph description written
// out one sample at a time from each stage's formula, with no graph engine, containers or pooled buffers.
// Tests compare the engine's output with it sample by sample; the benchmark runs it as the baseline that
// pays no graph overhead. It depends on nothing of the project, so a fault in shared code cannot hide
// by appearing on both sides of a comparison.
//
// Everything is single precision, one operation at a time in the order the procs use (build with
// -ffp-contract=off). The only place where the engine's vector size shows is the delay taps: they are
// read before their lines write the current vector, so the loop delay is the tap time less one vector.

#include <cmath>
#include <cstdint>
#include <vector>

namespace twtest
{
namespace reverbref
{
// Float to unsigned 32-bit: truncation toward zero, negative and NaN give 0, large values saturate.
inline uint32_t toU32(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 4294967296.0f)
        return 0xffffffffu;
    return static_cast<uint32_t>(x);
}

// Smallest power of two that holds n samples, never less than 2.
inline uint32_t ringSize(uint32_t n)
{
    uint32_t s = 2;
    while (s < n)
        s <<= 1;
    return s;
}

// A value entering the graph: glides linearly over 0.01 s to each new target.
struct Glide
{
    int32_t length = 1;
    float inverse = 1.0f;
    int32_t counter = 0;
    float current = 0.0f, start = 0.0f, target = 0.0f;

    void setRate(int sampleRate)
    {
        const auto n = static_cast<int32_t>(0.01f * static_cast<float>(sampleRate));
        length = n < 1 ? 1 : n;
        inverse = 1.0f / static_cast<float>(length);
    }
    void set(float v)
    {
        start = current;
        target = v;
        counter = length;
    }
    float next()
    {
        if (counter > 0)
        {
            --counter;
            const auto k = static_cast<float>(length - counter);
            current = ((k * inverse) * (target - start)) + start;
        }
        return current;
    }
};

// First-order low-pass: y += (x - y) k, output y times the gain (1 in the product).
struct OnePole
{
    float k = 0.0f, y = 0.0f;

    void setup(float frequency, int sampleRate)
    {
        const float time = 0.01f;
        const float inv = 1.0f / static_cast<float>(sampleRate);
        const float t = (1.0f / frequency < time) ? 1.0f / frequency : time;
        float c = 0.16f / t;
        c = c * 6.2831855f;
        c = c * inv;
        // Limited to [0, 1]: at low rates a larger step makes the filter (and the tank) diverge.
        k = (c > 1.0f || c != c) ? 1.0f : (c < 0.0f ? 0.0f : c);
    }
    float next(float x)
    {
        y = (x - y) * k + y;
        return y * 1.0f;
    }
};

// Schroeder allpass over a ring of at least D + 1 samples: (z^-D - g) / (1 - g z^-D).
struct Allpass
{
    std::vector<float> ring;
    uint32_t mask = 0, delay = 0, write = 0;
    float gain = 0.0f;

    void setup(float time, float g, int sampleRate)
    {
        delay = toU32(time * static_cast<float>(static_cast<uint32_t>(sampleRate)));
        const uint32_t size = ringSize(delay + 1);
        ring.assign(size, 0.0f);
        mask = size - 1;
        write = 0;
        gain = g;
    }
    float next(float x)
    {
        const uint32_t w = write & mask;
        const float v = ring[(w - delay) & mask];
        const float u = gain * v + x;
        const float y = v - gain * u;
        ring[w] = u;
        write = w + 1;
        return y;
    }
};

// Direct-form I low-pass whose coefficients follow the frequency and q signals, with the polynomial
// sine and cosine of the biquad proc.
struct Biquad
{
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float lastF = NAN, lastQ = NAN;
    float kw = 0.0f, fMax = 0.0f;

    void setup(int sampleRate)
    {
        kw = 6.2831855f * (1.0f / static_cast<float>(sampleRate));
        fMax = 0.4f * static_cast<float>(sampleRate);
    }
    // Recomputed only when an input moved; the values are those of a per-sample computation.
    void coefficients(float f, float q)
    {
        if (f == lastF && q == lastQ)
            return;
        lastF = f;
        lastQ = q;
        float fc = (f > 10.0f) ? f : 10.0f;
        if (fc > fMax)
            fc = fMax;
        const float w = fc * kw;
        const float w2 = w * w;
        const float cw = (-0.5f * w2) * (-0.083333328f * w2 + 1.0f) + 1.0f;
        const float sw = (w * w2) * (-0.15f) + w;
        const float qc = (q > 0.0f) ? q : 0.0f;
        const float alpha = (sw * 0.5f) * (1.0f / (0.05f + qc));
        const float o = 1.0f / (alpha + 1.0f);
        const float B1 = 1.0f - cw;
        const float B0 = 0.5f * (1.0f - cw);
        const float B2 = B0;
        const float A1 = cw * (-2.0f);
        const float A2 = 1.0f - alpha;
        b0 = B0 * o;
        b1 = B1 * o;
        b2 = B2 * o;
        a1 = A1 * o;
        a2 = A2 * o;
    }
    float next(float x)
    {
        const float y = x * b0 + x1 * b1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// One second of delay line, read h samples behind a write position.
struct DelayLine
{
    std::vector<float> ring;
    uint32_t mask = 0;

    void setup(int sampleRate)
    {
        const uint32_t size = ringSize(toU32(1.0f * static_cast<float>(sampleRate)));
        ring.assign(size, 0.0f);
        mask = size - 1;
    }
    float read(uint32_t position, uint32_t h) const { return ring[(position - h) & mask]; }
    void write(uint32_t position, float x) { ring[position & mask] = x; }
};
} // namespace reverbref

class ReverbReference
{
public:
    enum Param
    {
        dryMix = 0,
        wetMix = 1,
        brightness = 2
    };

    // Starts as the graph does after its first prepare: every value glides from 0 to its own at the
    // first sample, dry and wet to 0 until set.
    ReverbReference(int sampleRate, int vectorSize) : vector(vectorSize)
    {
        rateF = static_cast<float>(sampleRate);
        for (reverbref::Glide* g : {&gBright, &gFreqMul, &gFreqAdd, &gTf1, &gTf2, &gFb, &gQ, &gDry, &gWet})
            g->setRate(sampleRate);
        gBright.set(0.5f);
        gFreqMul.set(15000.0f);
        gFreqAdd.set(1000.0f);
        gTf1.set(0.035f);
        gTf2.set(0.044f);
        gFb.set(0.66f);
        gQ.set(0.25f);
        gDry.set(0.0f);
        gWet.set(0.0f);

        lp1l.setup(40000.0f, sampleRate);
        lp1r.setup(20000.0f, sampleRate);
        lp2.setup(16000.0f, sampleRate);
        lp3.setup(16000.0f, sampleRate);
        ap1l.setup(0.00476f, 0.75f, sampleRate);
        ap2l.setup(0.00358f, 0.70f, sampleRate);
        ap3l.setup(0.00973f, 0.6255f, sampleRate);
        ap4l.setup(0.00830f, 0.625f, sampleRate);
        ap1r.setup(0.00368f, 0.75f, sampleRate);
        ap2r.setup(0.00470f, 0.70f, sampleRate);
        ap3r.setup(0.00969f, 0.6255f, sampleRate);
        ap4r.setup(0.00830f, 0.625f, sampleRate);
        ap5.setup(0.029f, 0.7f, sampleRate);
        ap6.setup(0.021f, 0.7f, sampleRate);
        ap7.setup(0.078f, 0.6f, sampleRate);
        ap8.setup(0.09f, 0.6f, sampleRate);
        ap9.setup(0.111f, 0.5f, sampleRate);
        ap10.setup(0.096f, 0.5f, sampleRate);
        delay1.setup(sampleRate);
        delay2.setup(sampleRate);
        bp1.setup(sampleRate);
        bp2.setup(sampleRate);
    }

    // A parameter set between host blocks starts its glide at the first sample of the next block.
    void setParam(int index, float value)
    {
        if (index == dryMix)
            gDry.set(value);
        else if (index == wetMix)
            gWet.set(value);
        else if (index == brightness)
            gBright.set(value);
    }

    // Delay of a tap placed before its line: the requested time less one vector, at least one vector.
    uint32_t tapDelay(float seconds) const
    {
        const float m = static_cast<float>(vector);
        const float d = rateF * seconds - m;
        return reverbref::toU32(std::floor((m > d) ? m : d));
    }

    // One host block; sum (may be null) receives the mono sum of the two outputs.
    void process(const float* inL, const float* inR, float* outL, float* outR, float* sum, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            const float bright = gBright.next();
            const float freqMul = gFreqMul.next();
            const float freqAdd = gFreqAdd.next();
            const float tf1 = gTf1.next();
            const float tf2 = gTf2.next();
            const float fb = gFb.next();
            const float q = gQ.next();
            const float dry = gDry.next();
            const float wet = gWet.next();

            const float freq = bright * freqMul + freqAdd;
            const float xl = inL[i];
            const float xr = inR[i];

            // Input diffusers.
            float l = ap4l.next(ap3l.next(ap2l.next(ap1l.next(lp1l.next(xl)))));
            float r = ap4r.next(ap3r.next(ap2r.next(ap1r.next(lp1r.next(xr)))));

            // Tank: each channel adds the other channel's feedback, read before this sample is written;
            // the left path ends in the line the right channel reads and the other way round.
            if (tf1 != lastTf1)
            {
                lastTf1 = tf1;
                h1 = tapDelay(tf1);
            }
            if (tf2 != lastTf2)
            {
                lastTf2 = tf2;
                h2 = tapDelay(tf2);
            }
            l = l + delay1.read(position, h1);
            r = r + delay2.read(position, h2);
            const float m1 = lp2.next(ap7.next(ap5.next(l))) * fb;
            const float m2 = lp3.next(ap8.next(ap6.next(r))) * fb;
            delay2.write(position, ap9.next(m1));
            delay1.write(position, ap10.next(m2));
            ++position;

            // Output filters and the dry/wet mix.
            bp1.coefficients(freq, q);
            bp2.coefficients(freq, q);
            const float wl = bp1.next(m1) * wet;
            const float wr = bp2.next(m2) * wet;
            const float yl = xl * dry + wl;
            const float yr = xr * dry + wr;
            outL[i] = yl;
            outR[i] = yr;
            if (sum != nullptr)
                sum[i] = yl + yr;
        }
    }

private:
    int vector;
    float rateF = 0.0f;
    reverbref::Glide gBright, gFreqMul, gFreqAdd, gTf1, gTf2, gFb, gQ, gDry, gWet;
    reverbref::OnePole lp1l, lp1r, lp2, lp3;
    reverbref::Allpass ap1l, ap2l, ap3l, ap4l, ap1r, ap2r, ap3r, ap4r, ap5, ap6, ap7, ap8, ap9, ap10;
    reverbref::DelayLine delay1, delay2;
    reverbref::Biquad bp1, bp2;
    uint32_t position = 0;
    float lastTf1 = NAN, lastTf2 = NAN;
    uint32_t h1 = 0, h2 = 0;
};
} // namespace twtest
