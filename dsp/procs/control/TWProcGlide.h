#pragma once

#include "dsp/engine/TWProc.h"

#include <cstdint>

// "glide": whenever the input takes a new value, the output moves to it in a straight line over
// "time" seconds (plus 1 ms) and stops exactly on it.
class TWProcGlide : public TWProc
{
public:
    TWProcGlide();

    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override;

private:
    void doParams();

    TWProcInfo<TWProcGlide> info;
    float current = 0.0f;
    float target = 0.0f;
    uint32_t rampLength = 0;
    float invLength = 0.0f;
    float step = 0.0f;
    bool gliding = false;
};
