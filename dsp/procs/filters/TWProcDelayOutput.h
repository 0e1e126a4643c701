#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

#include <cstdint>

class TWProcDelayInput;

// A read tap of a named delay line. The tap "x_a" (any text after the first "_") reads the line "x" of
// its own container, "delay_time" seconds behind the line's writes. Placed before its line, with
// "backwards" 1, it reads what the line wrote in earlier vectors: the delay is then the time less one
// vector and never less than one vector. Several taps may read one line, each at its own delay.
class TWProcDelayOutput : public TWProc
{
public:
    TWProcDelayOutput();
    ~TWProcDelayOutput() override;

    TWProcInfoBase& procInfo() override { return info; }
    // Finds the line (on the preparing thread, never on the audio thread) and takes "backwards".
    int resize() override;
    void process(int frames) override;
    void clear() override { counter = 0; }

    // The line found at the last prepare, or null.
    const TWProcDelayInput* getLine() const { return line; }

private:
    void doParams();
    void lookUpLine();

    TWProcInfo<TWProcDelayOutput> info;
    TWProcDelayInput* line = nullptr; // owned by the container, like this tap
    uint32_t counter = 0;             // samples produced since the last clear; wraps with the rings
    uint32_t minDelay = 0;
};
