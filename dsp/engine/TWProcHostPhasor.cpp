#include "dsp/engine/TWProcHostPhasor.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

namespace
{
const TWProcRegistration<TWProcHostPhasor> registration("host_phasor", {}, {}, {"out", "trig"});
} // namespace

TWProcHostPhasor::TWProcHostPhasor() = default;

void TWProcHostPhasor::setTimeAndRate(double seconds, double newPosition, double newTempo, bool newPlaying)
{
    // Written as !(a == b) so that a NaN on either side counts as a change.
    positionChanged = !(newPosition == position);
    if (positionChanged)
    {
        position = newPosition;
        raiseParamsChanged();
    }
    if (!(seconds > 0.0))
        return;
    if (!(newTempo == tempo))
    {
        tempo = newTempo;
        raiseParamsChanged();
    }
    if (newPlaying != playing)
    {
        playing = newPlaying;
        if (playing)
        {
            phase = 0.0f;
            trigger = 1;
        }
        raiseParamsChanged();
    }
}

void TWProcHostPhasor::calcCoeffs()
{
    const float invRate = getContextInvSampleRate();
    // tempo / 60 quarter notes per second, four sixteenths per quarter.
    increment = static_cast<float>(tempo * (1.0 / 15.0)) * invRate;

    const float sixteenths = static_cast<float>(4.0 * position);
    const float fraction = sixteenths - static_cast<float>(toU32Sat(sixteenths));
    if (fraction > phase)
        increment = increment * 1.1f;
    else
        increment = increment * 0.9f;
    takeParamsChanged();
}

void TWProcHostPhasor::process(int frames)
{
    // The step is taken before a recalculation, which therefore counts from the next call.
    const float step = positionChanged ? increment : 0.0f;
    if (getParamsChanged())
        calcCoeffs();

    TWSignal* outSignal = getOutput(1);
    TWSignal* trigSignal = getOutput(2);
    float* out = outSignal->data;
    float* trig = trigSignal->data;
    const float trigValue = static_cast<float>(trigger);
    // A standing ramp (transport stopped, or the position not moving) is a constant, and so is the
    // trigger with it.
    if (frames > 0 && step == 0.0f && !(phase > 1.0f))
    {
        out[0] = phase;
        trig[0] = trigValue;
        outSignal->mask = 0;
        trigSignal->mask = 0;
        trigger = 0;
        return;
    }
    outSignal->mask = -1;
    trigSignal->mask = -1;
    for (int i = 0; i < frames; ++i)
    {
        phase += step;
        if (phase > 1.0f)
            phase -= 1.0f;
        out[i] = phase;
        trig[i] = trigValue;
    }
    trigger = 0;
}

void TWProcHostPhasor::clear()
{
    phase = 0.0f;
    increment = 0.0f;
    trigger = 0;
    positionChanged = false;
    playing = false;
}

void TWProcHostPhasor::startFresh()
{
    clear();
    position = 0.0;
    tempo = 0.0;
}
