#include "dsp/procs/control/TWProcStepSequencer.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <cmath>

namespace
{
const TWSymbol kGlide("glide");
const TWSymbol kQuantize("quantize");
const TWSymbol kRange("range");
const TWSymbol kSteps("steps");
const TWSymbol kPw("pw");
const TWSymbol kLoop("loop");
const TWSymbol kPulseDelay("pulse_delay");
const TWSymbol kValueDelay("value_delay");
const TWSymbol kSync("sync");
const TWSymbol kTrig("trig");

const TWProcRegistration<TWProcStepSequencer> registration("sequencer", {"*"},
                                                           {"clock", "clock2", "offset", "trig", "trig2"},
                                                           {"pulse", "value", "pulse_d", "value_d", "step"});

// The per-step names "value", "value#1" .. "value#15" and likewise "pulse", made once at load time.
// The class takes any param name; the names it reads are entered into its map here, in the order of
// first use, so neither the first block nor a new instance has to add them on the audio thread.
struct StepNames
{
    TWSymbol value[TWProcStepSequencer::maxSteps];
    TWSymbol pulse[TWProcStepSequencer::maxSteps];

    StepNames()
    {
        const TWSymbol v("value");
        const TWSymbol p("pulse");
        for (unsigned k = 0; k < TWProcStepSequencer::maxSteps; ++k)
        {
            value[k] = v.withFinalNumber(static_cast<int>(k));
            pulse[k] = p.withFinalNumber(static_cast<int>(k));
        }
        TWClassNameMap& map = TWProcInfo<TWProcStepSequencer>::classInfo().paramMap;
        for (TWSymbol s : {kGlide, kQuantize, kRange, kSteps, kPw, kLoop, kPulseDelay, kValueDelay})
            map.addIfMissing(s);
        for (unsigned k = 0; k < TWProcStepSequencer::maxSteps; ++k)
        {
            map.addIfMissing(value[k]);
            map.addIfMissing(pulse[k]);
        }
        map.addIfMissing(kSync);
        map.addIfMissing(kTrig);
    }
};
const StepNames stepNames;

// Integer part toward minus infinity as the sequencer reads positions: truncation, minus 1 below 0
// (so a whole negative x gives x - 1 and a fraction of 1).
inline int32_t stepIndexOf(float x)
{
    const int32_t t = toI32Sat(x);
    return x < 0.0f && t > INT32_MIN ? t - 1 : t;
}

// Raises a negative position by whole step counts until it is not negative. One fmod gives the same
// result as repeated addition (every addition but the last is exact), in bounded time.
inline float wrapUp(float x, uint32_t count)
{
    if (!(x < 0.0f) || count == 0)
        return x;
    const float n = static_cast<float>(count);
    float r = std::fmod(x, n);
    if (r < 0.0f)
        r = r + n;
    return r + 0.0f; // no -0
}

inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

inline float glideTo(float a, float b, float f, float invGlide)
{
    const float x = f * invGlide * (b - a) + a;
    if (b > a)
        return a > x ? a : (x > b ? b : x);
    return x < b ? b : (a < x ? a : x);
}
} // namespace

TWProcStepSequencer::TWProcStepSequencer()
{
    setParam(kGlide, 0.0f);
    setParam(kQuantize, 0.0f);
    setParam(kRange, 12.0f);
    setParam(kSteps, 16.0f);
    setParam(kPw, 0.5f);
}

void TWProcStepSequencer::clear()
{
    step = 0;
    phase = 0.0f;
    previousTrigger = 0.0f;
    previousClock = 0.0f;
    previousOffset = 0.0f;
}

void TWProcStepSequencer::doParams()
{
    const bool loopOn = getParam(kLoop) != 0.0f;
    uint32_t n = toU32Sat(getParam(kSteps));
    if (n > maxSteps)
        n = maxSteps;
    if (loopOn != loop || n != stepCount)
    {
        loop = loopOn;
        stepCount = n;
        if (loopOn && n > 0)
            stopped = false;
        if (n == 0)
        {
            stopped = true;
            step = 0;
            phase = 0.0f;
            previousClock = 0.0f;
        }
    }
    pulseWidth = getParam(kPw) / 100.0f;
    glide = getParam(kGlide);
    invGlide = glide > 0.0001f ? 1.0f / glide : 10000.0f;
    pulseDelay = getParam(kPulseDelay);
    valueDelay = getParam(kValueDelay);
    quantize = getParam(kQuantize) != 0.0f;
    rangeScale = getParam(kRange) / 12.0f;
    for (uint32_t k = 0; k < entryCount; ++k)
    {
        stepValues[k] = getParam(stepNames.value[k]);
        pulseLevels[k] = getParam(stepNames.pulse[k]);
        const float scaled = stepValues[k] * rangeScale;
        scaledValues[k] = quantize ? static_cast<float>(toI32Sat(scaled * 12.0f)) / 12.0f : scaled;
    }
    const bool syncOn = getParam(kSync) != 0.0f;
    if (syncOn != sync)
    {
        sync = syncOn;
        clear();
    }
    trig = getParam(kTrig) != 0.0f;
}

void TWProcStepSequencer::process(int frames)
{
    const TWSignal* clockIn = getInput(1);
    const TWSignal* clock2In = getInput(2);
    const TWSignal* offsetIn = getInput(3);
    const TWSignal* trigIn = getInput(4);
    const TWSignal* trig2In = getInput(5);
    float* pulseOut = getOutput(1)->data;
    float* valueOut = getOutput(2)->data;
    float* pulseDOut = getOutput(3)->data;
    float* valueDOut = getOutput(4)->data;
    float* stepOut = getOutput(5)->data;
    if (takeParamsChanged())
        doParams();

    const TWSignal* clock = sync ? clock2In : clockIn;
    for (int i = 0; i < frames; ++i)
    {
        const float x = clock->data[i & clock->mask];
        const float delta = x - previousClock;
        previousClock = x;
        // A fall of more than 0.9 is the ramp's wrap and continues the rise.
        const float d = delta < -0.9f ? delta + 1.0f : delta;

        if (!stopped)
            phase = phase + d;

        if (phase > 1.0f)
        {
            step = step + 1;
            phase = phase - 1.0f;
            if (step > stepCount - 1)
            {
                if (loop)
                    step = 0;
                else
                {
                    // Hold where this sample's advance started.
                    phase = (phase + 1.0f) - d;
                    step = step - 1;
                    stopped = true;
                }
            }
        }

        float t = 0.0f;
        if (trig)
            t = t + trigIn->data[i & trigIn->mask];
        if (sync)
            t = t + trig2In->data[i & trig2In->mask];
        if (t > previousTrigger)
        {
            phase = 0.0f;
            step = 0;
            if (stepCount != 0)
                stopped = false;
        }
        previousTrigger = t;

        const float off = offsetIn->data[i & offsetIn->mask];
        const float moved = (d != 0.0f || off - previousOffset != 0.0f) ? 1.0f : 0.0f;
        previousOffset = off;

        const float pos0 = static_cast<float>(step) + phase;
        const float posV = finiteOrZero(wrapUp(pos0 - valueDelay, stepCount) + off);
        const float posP = finiteOrZero(wrapUp(pos0 - pulseDelay, stepCount) + off);
        const float pos = finiteOrZero(pos0 + off);

        const int32_t k = stepIndexOf(pos);
        const float f = pos - static_cast<float>(k);
        const int32_t kV = stepIndexOf(posV);
        const float fV = posV - static_cast<float>(kV);
        const int32_t kP = stepIndexOf(posP);
        const float fP = posP - static_cast<float>(kP);

        // Every table index is taken modulo 16, whatever the step count.
        const uint32_t e = static_cast<uint32_t>(k);
        const uint32_t eV = static_cast<uint32_t>(kV);
        const uint32_t eP = static_cast<uint32_t>(kP);
        pulseOut[i] = (f < pulseWidth ? 1.0f : 0.0f) * pulseLevels[e & 15u] * moved;
        valueOut[i] = glideTo(scaledValues[(e - 1u) & 15u], scaledValues[e & 15u], f, invGlide);
        pulseDOut[i] = (fP < pulseWidth ? 1.0f : 0.0f) * pulseLevels[eP & 15u] * moved;
        valueDOut[i] = glideTo(scaledValues[(eV - 1u) & 15u], scaledValues[eV & 15u], fV, invGlide);
        stepOut[i] = static_cast<float>(e & 15u);
    }
}
