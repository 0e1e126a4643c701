/*
 * Runs the envelope as a per-sample state machine. Each sample first recomputes every rate and
 * coefficient from the inputs, then takes one one-pole step of the level toward the goal using
 * whatever coefficient coef points at. A rising gate, a finished delay or due repeat, a falling
 * gate, or a crossing of the target then switches segment, in that order of priority. The level is
 * clamped to 0..1 and scaled by velocity for the output.
 */
#include "dsp/procs/control/TWProcEnvelope.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

namespace
{
const TWSymbol kXvel("xvel");
const TWProcRegistration<TWProcEnvelope>
    registration("envelope", {"xvel"}, {"in", "delay", "attack", "decay", "sustain", "release", "repeat"},
                 {"out"});

// The gate is high above this; edges compare the previous sample's gate with this one's.
constexpr float gateThreshold = 0.001f;

// +1, 0 for exactly 0, -1 otherwise (NaN included).
inline int signOf(float x) { return x > 0.0f ? 1 : (x == 0.0f ? 0 : -1); }
} // namespace

TWProcEnvelope::TWProcEnvelope() = default;

void TWProcEnvelope::clear()
{
    target = 1.0f;
    // coef is pointed at zeroCoef, which is zeroed below, so after a clear the level stands still.
    coef = &zeroCoef;
    velocity = 1.0f;
    state = idle;
    delayCounter = delayIncrement = delayRate = 0.0f;
    repeatCounter = repeatRate = 0.0f;
    sustainLevel = 0.0f;
    attackCoef = decayCoef = releaseCoef = zeroCoef = 0.0f;
    goal = previousGate = level = previousLevel = 0.0f;
}

void TWProcEnvelope::process(int frames)
{
    const TWSignal* gateIn = getInput(1);
    const TWSignal* delayIn = getInput(2);
    const TWSignal* attackIn = getInput(3);
    const TWSignal* decayIn = getInput(4);
    const TWSignal* sustainIn = getInput(5);
    const TWSignal* releaseIn = getInput(6);
    const TWSignal* repeatIn = getInput(7);
    float* out = getOutput(1)->data;
    // With xvel set, the gate's value at a rising edge becomes the velocity.
    const bool velocityFromGate = getParam(kXvel) != 0.0f;
    const float invSr = getContextInvSampleRate();
    const float twoPiInvSr = twoPi * invSr;

    for (int i = 0; i < frames; ++i)
    {
        sustainLevel = sustainIn->data[i & sustainIn->mask];
        // The 0.00005 s added keeps a zero time from dividing by zero; delayRate is the share of
        // the delay one sample covers, e.g. 48000 Hz and 0.5 s give about 1/24002 per sample.
        delayRate = invSr / (delayIn->data[i & delayIn->mask] + 0.00005f);
        const float repeatTime = repeatIn->data[i & repeatIn->mask];
        // A repeat time of exactly 0 turns repeating off.
        repeatRate = repeatTime == 0.0f ? 0.0f : invSr / (repeatTime + 0.00005f);
        attackCoef = twoPiInvSr / (attackIn->data[i & attackIn->mask] + 0.00005f);
        // Decay and release have a 2 ms floor instead.
        decayCoef = twoPiInvSr / (0.002f + decayIn->data[i & decayIn->mask]);
        releaseCoef = twoPiInvSr / (0.002f + releaseIn->data[i & releaseIn->mask]);

        const float g = gateIn->data[i & gateIn->mask];
        const bool wasHigh = previousGate > gateThreshold;
        const bool isHigh = g > gateThreshold;
        const bool rising = !wasHigh && isHigh;
        const bool falling = wasHigh && !isHigh;

        // The level moves the fraction *coef of the way to goal; since goal lies 0.05 beyond
        // target, the level actually crosses target rather than only nearing it.
        float L = (goal - level) * *coef + level;

        // delayIncrement is nonzero only between a rising edge and the attack, so the counter runs
        // only during the delay.
        delayCounter = delayCounter + delayIncrement;
        // Repeat time is counted in every segment except the delay.
        if (state != delay)
            repeatCounter = repeatCounter + repeatRate;

        // Comparing the signs of the distance to the target before and after the step catches both
        // landing on it and passing it.
        const bool crossed = signOf(L - target) != signOf(previousLevel - target);
        // A repeat retriggers the attack only when the sustain level is 0.
        const bool repeatDue = sustainLevel == 0.0f && repeatCounter > 1.0f && repeatRate > 0.0f;

        if (rising)
        {
            // A rising gate wins over every other case: the level drops to 0 at once and the delay
            // counter starts from 0.
            state = delay;
            delayIncrement = delayRate;
            delayCounter = 0.0f;
            target = 0.0f;
            coef = &zeroCoef;
            L = 0.0f;
            goal = 0.0f;
            velocity = velocityFromGate ? g : 1.0f;
        }
        else if (delayCounter > 1.0f || repeatDue)
        {
            // A finished delay or a due repeat starts the attack toward 1, clearing both counters.
            state = attack;
            repeatCounter = 0.0f;
            delayIncrement = 0.0f;
            delayCounter = 0.0f;
            target = 1.0f;
            goal = 1.05f;
            coef = &attackCoef;
        }
        else if (falling)
        {
            // A falling gate starts the release from whatever segment is running.
            state = release;
            delayCounter = 0.0f;
            delayIncrement = 0.0f;
            coef = &releaseCoef;
            target = 0.0f;
            goal = -0.05f;
        }
        else if (crossed)
        {
            switch (state)
            {
            case attack:
                // The attack has reached 1, so the decay heads for the sustain level.
                state = decay;
                coef = &decayCoef;
                target = sustainLevel;
                goal = sustainLevel - 0.05f;
                break;
            case decay:
                // With zeroCoef the step leaves the level where it is, holding the sustain.
                state = sustain;
                coef = &zeroCoef;
                break;
            case sustain:
                coef = &zeroCoef;
                break;
            case release:
                // The release has reached 0, and the envelope rests.
                state = idle;
                coef = &zeroCoef;
                target = 0.0f;
                break;
            case idle:
            case delay:
                break;
            }
        }

        previousGate = g;
        // The unclamped level is kept for the next crossing test, while the clamped one feeds the
        // next step.
        previousLevel = L;
        level = L < 0.0f ? 0.0f : (L > 1.0f ? 1.0f : L);
        // Output spans 0..2 times velocity, e.g. level 0.5 and velocity 1 give 1.
        out[i] = level * velocity * 2.0f;
    }
}
