#pragma once

// Runs a TWDSPEngine the way the plug-in processor does: channel counts, build from a description,
// compile, prepare; then host blocks through setIOBuffers and processBlock. Header-only, for the tests
// and benchmarks that link the engine.

#include "dsp/engine/TWDSPEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace twtest
{
class EngineHost
{
public:
    // The processor's buffer size: the host block rounded up to a power of two.
    static int bufferSizeFor(int hostBlock)
    {
        int b = 1;
        while (b < hostBlock)
            b <<= 1;
        return b;
    }

    // True when the engine came out enabled.
    bool start(const juce::String& description, double rate, int hostBlock, int vector, unsigned channels = 2)
    {
        numChannels = channels;
        engine.setInputChannels(channels);
        engine.setOutputChannels(channels);
        juce::XmlDocument document(description);
        if (engine.buildGraphAndInputs(document, channels > 0, false, true) != 0)
            return false;
        engine.compileEngine();
        engine.prepareToPlay(rate, bufferSizeFor(hostBlock), vector);
        return engine.isEngineEnabled();
    }

    // One host block; in and out hold one pointer per channel.
    void process(const std::vector<const float*>& in, const std::vector<float*>& out, int frames)
    {
        std::array<const float*, 8> inPtrs{};
        std::array<float*, 8> outPtrs{};
        for (size_t c = 0; c < in.size() && c < 8; ++c)
            inPtrs[c] = in[c];
        for (size_t c = 0; c < out.size() && c < 8; ++c)
            outPtrs[c] = out[c];
        engine.setIOBuffers(inPtrs.data(), outPtrs.data());
        engine.processBlock(static_cast<unsigned>(frames), seconds, 0.0, 0.0, false);
        seconds += frames / 44100.0;
    }

    TWDSPEngine engine;
    unsigned numChannels = 0;
    double seconds = 0.0;
};
} // namespace twtest
