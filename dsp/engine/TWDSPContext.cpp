/*
 * Sets up the shared null signals: the input becomes a zeroed constant, and both signals follow
 * the context's vector size and rate.
 */
#include "dsp/engine/TWDSPContext.h"

TWDSPContext::TWDSPContext()
{
    nullInput.mask = 0;
    nullInput.clear();
    ratio.set(1, 1);
}

void TWDSPContext::setVectorSize(int n)
{
    if (n < 0)
        n = 0;
    vectorSize = n;
    nullInput.setDims(n);
    nullOutput.setDims(n);
}

void TWDSPContext::setSampleRate(int sr)
{
    sampleRate = sr;
    nullInput.rate = sr;
    nullOutput.rate = sr;
    invSampleRate = 1.0f / static_cast<float>(sr);
}
