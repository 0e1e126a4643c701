#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

#include <cstdint>

// Turns the host's transport into a ramp that runs 0 to 1 once per sixteenth note ("out") and a
// trigger that is 1 for the first vector after the transport starts ("trig"). The engine hands it the
// host's time once per host block; the ramp follows the host's position by nudging its speed 10 % up
// when it lags the position's fraction of a sixteenth and 10 % down otherwise. While the ramp stands
// (transport stopped, position not moving), both outputs are constant signals.
class TWProcHostPhasor : public TWProc
{
public:
    TWProcHostPhasor();

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    // Restarts the ramp; the last host position and tempo are kept.
    void clear() override;
    // Forgets the host's position and tempo too.
    void startFresh() override;

    // Once per host block, on the audio thread, before the first vector. seconds <= 0 (a host that
    // gives no time) takes only the position.
    void setTimeAndRate(double seconds, double position, double tempo, bool playing);
    // The increment per sample from the tempo and the sample rate, corrected toward the position.
    void calcCoeffs();

    float getPhase() const { return phase; }
    float getIncrement() const { return increment; }
    bool isPlaying() const { return playing; }
    bool getTrigger() const { return trigger != 0; }

private:
    TWProcInfo<TWProcHostPhasor> info;
    float phase = 0.0f;
    float increment = 0.0f;
    double position = 0.0; // quarter notes
    double tempo = 0.0;    // beats per minute, 0 while stopped
    int32_t trigger = 0;
    bool playing = false;
    bool positionChanged = false;
};
