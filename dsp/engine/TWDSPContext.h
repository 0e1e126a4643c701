#pragma once

#include "foundation/TWRatio.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// What a proc runs in: the vector size, the sample rate and its inverse, the resampling ratio of the
// owning container, and two shared signals: a constant 0 read by every unconnected input and a
// scratch buffer written by every output that feeds nothing. Every container is the context of the
// procs it creates; a root container is its own.
class TWDSPContext
{
public:
    TWDSPContext();
    // Virtual so that a proc can ask whether its context is a container (dynamic_cast), as the
    // delay taps do to find their line.
    virtual ~TWDSPContext() = default;
    TWDSPContext(const TWDSPContext&) = delete;
    TWDSPContext& operator=(const TWDSPContext&) = delete;

    // A constant signal (mask 0) that reads 0 at every index, whatever its length.
    const TWSignal* getNullInput() const { return &nullInput; }
    // Scratch output of the vector size; nothing reads it.
    TWSignal* getNullOutput() { return &nullOutput; }

    // vector size := n (negative taken as 0); both null signals get n samples (zeroed, masks kept).
    void setVectorSize(int n);
    // sample rate := sr, also the rate of both null signals; inverse := 1.0f / sr as a signed value
    // (so 0 gives +infinity).
    void setSampleRate(int sr);

private:
    TWSignal nullInput;
    TWSignal nullOutput;

public:
    TWRatio ratio;              // inner rate over outer rate of a container; 1/1 by default
    int32_t vectorSize = 0;     // samples per process call of the procs in this context
    int32_t sampleRate = 0;     // Hz
    float invSampleRate = 1.0f; // 1 / sampleRate in single precision
};
