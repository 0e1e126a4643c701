#pragma once

// A graph built from a description string and run through the engine the way the processor does:
// channel counts, build, compile, prepare, then host blocks. Shared by the proc tests.

#include "dsp/engine/TWDSPEngine.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

namespace twtest
{
class GraphHarness
{
public:
    // Prepares for host blocks of up to maxFrames; what the build and prepare print is kept in
    // prepareOutput.
    GraphHarness(const std::string& description, unsigned channels, double rate = 44100.0,
                 unsigned maxFrames = 512, int vectorSize = 128)
        : in(channels, std::vector<float>(maxFrames)), out(channels, std::vector<float>(maxFrames))
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            inPtrs[c] = in[c].data();
            outPtrs[c] = out[c].data();
        }
        StdoutCapture capture;
        engine.setInputChannels(channels);
        engine.setOutputChannels(channels);
        juce::XmlDocument document{juce::String(description)};
        buildResult = engine.buildGraphAndInputs(document, channels > 0, false, true);
        engine.compileEngine();
        engine.prepareToPlay(rate, static_cast<int>(maxFrames), vectorSize);
        prepareOutput = capture.text();
    }

    bool ready() const { return buildResult == 0 && engine.isEngineEnabled(); }

    // One host block of frames from the input buffers into the output buffers.
    void run(unsigned frames)
    {
        engine.setIOBuffers(inPtrs.data(), outPtrs.data());
        engine.processBlock(frames, 0.0, 0.0, 0.0, false);
    }

    template <class T>
    T* proc(const char* path)
    {
        return dynamic_cast<T*>(engine.getProc(TWPath(path)).get());
    }

    TWDSPEngine engine;
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::array<const float*, 8> inPtrs{};
    std::array<float*, 8> outPtrs{};
    int buildResult = -1;
    std::string prepareOutput;
};
} // namespace twtest
