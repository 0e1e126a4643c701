#pragma once

// Test-only procs for the container tests, registered under keys no real proc uses.

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcInfo.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace cttest
{
// Everything the probe procs report, in call order.
struct Event
{
    std::string what; // "setup", "param", "process"
    std::string proc;
    std::string param;
    float value = 0.0f;
    int frames = 0;
};
std::vector<Event>& events();

// "test_thru": in -> out, honouring the input's mask. Remembers its last frame count and the mask its
// output had when process was entered.
class Thru : public TWProc
{
public:
    Thru();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override { ++clears; }
    int lastFrames = -1;
    int outputMaskOnEntry = 7;
    int processCount = 0;
    int clears = 0;

private:
    TWProcInfo<Thru> info;
};

// "test_gain": out = gain * in.
class Gain : public TWProc
{
public:
    Gain();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<Gain> info;
    float gain = 1.0f;
};

// "test_add": out = in1 + in2.
class Add : public TWProc
{
public:
    Add();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<Add> info;
};

// "test_pair": out = gain * in, like "test_gain", and it pairs with any other "test_pair"; a pair run
// is logged to events() as "pair" with the names of both.
class Pair : public TWProc
{
public:
    Pair();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}
    bool canPairWith(const TWProc& other) const override;
    void processPair(TWProc& other, int frames) override;

private:
    TWProcInfo<Pair> info;
};

// "test_const": a constant output (mask 0) of param "value"; reports the mask its output had on entry.
class Const : public TWProc
{
public:
    Const();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}
    int outputMaskOnEntry = 7;

private:
    TWProcInfo<Const> info;
};

// "test_probe": params "frequency", "gain", "brightness"; logs setParam, setup (with the params and
// the context's ratio) and process calls to events().
class Probe : public TWProc
{
public:
    Probe();
    TWProcInfoBase& procInfo() override { return info; }
    void setup() override;
    void setParam(TWSymbol name, float value) override;
    void process(int frames) override;
    void clear() override {}
    std::string ratioAtSetup;

private:
    TWProcInfo<Probe> info;
};

// "test_voices": outputs out#1 .. out#3; output k holds k * 1000 + running sample count.
class Voices : public TWProc
{
public:
    Voices();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<Voices> info;
    int counter = 0;
};

// "test_multi": any number of inputs and outputs; output k := input k (0 when it has none).
class Multi : public TWProc
{
public:
    Multi();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override {}

private:
    TWProcInfo<Multi> info;
};

// "test_ramp": out[i] = start + i, start advancing by frames each call.
class Ramp : public TWProc
{
public:
    Ramp();
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override;
    void clear() override { next = 0.0f; }

private:
    TWProcInfo<Ramp> info;
    float next = 0.0f;
};

// A root container for tests that may look at its tables.
class Root : public TWProcContainer
{
public:
    Root(int vectorSize = 128, int rate = 44100);
    int prepare(); // prepareToProcess with the context set up as the engine would
    using TWProcContainer::bufferPool;
    using TWProcContainer::pipes;
    using TWProcContainer::publishedInputs;
    using TWProcContainer::publishedOutputs;
    using TWProcContainer::signalMap;
};

// Parses XML text; fails the calling test when it does not parse.
std::unique_ptr<juce::XmlElement> parse(const std::string& text);

// Builds the description's root element into the container.
void build(TWProcContainer& container, const std::string& text);

template <class T>
T* procAs(TWProcContainer& c, const char* path)
{
    return dynamic_cast<T*>(c.getProc(TWPath(path)).get());
}
} // namespace cttest
