/*
 * Gives the test procs their process bodies and registers each class under a "test_" key at static
 * initialization, so any description naming that key gets the class from the factory. Probe and
 * Pair append to the one log that events() returns, which tests read in call order. Every input is
 * read as data[i & mask], so a constant signal (mask 0) repeats sample 0 while a full buffer is
 * read frame by frame. parse and build turn XML text into an element and hand its root to a
 * container's buildGraph.
 */
#include "ContainerTestProcs.h"

#include "dsp/engine/TWProcFactory.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cttest
{
namespace
{
// Params are looked up by these symbols, made once here rather than in each process or setParam
// call.
const TWSymbol kGain("gain");
const TWSymbol kValue("value");
const TWSymbol kFrequency("frequency");
const TWSymbol kBrightness("brightness");

// Arguments run key, param names, input names, output names; "test_const" has no inputs and
// "test_voices" declares its three numbered outputs by name.
const TWProcRegistration<Thru> thruRegistration("test_thru", {}, {"in"}, {"out"});
const TWProcRegistration<Gain> gainRegistration("test_gain", {"gain"}, {"in"}, {"out"});
const TWProcRegistration<Add> addRegistration("test_add", {}, {"in1", "in2"}, {"out"});
const TWProcRegistration<Pair> pairRegistration("test_pair", {"gain"}, {"in"}, {"out"});
const TWProcRegistration<Const> constRegistration("test_const", {"value"}, {}, {"out"});
const TWProcRegistration<Probe> probeRegistration("test_probe", {"frequency", "gain", "brightness"}, {"in"},
                                                  {"out"});
const TWProcRegistration<Voices> voicesRegistration("test_voices", {}, {}, {"out#1", "out#2", "out#3"});
const TWProcRegistration<Multi> multiRegistration("test_multi", {}, {"*"}, {"*"});
const TWProcRegistration<Ramp> rampRegistration("test_ramp", {}, {}, {"out"});

// Event fields are std::string, so symbols are converted here.
std::string text(TWSymbol s) { return s.toString(); }
} // namespace

std::vector<Event>& events()
{
    // A function-local static is built on its first call, so a proc logging during another
    // translation unit's static setup still finds the list.
    static std::vector<Event> list;
    return list;
}

Thru::Thru() = default;

void Thru::process(int frames)
{
    ++processCount;
    lastFrames = frames;
    TWSignal* out = getOutput(1);
    // Taken before anything is written, so a test sees the mask the container gave the output, not
    // one this proc set.
    outputMaskOnEntry = out->mask;
    const TWSignal* in = getInput(1);
    // With a 64-sample input whose mask is 63, i is unchanged; with mask 0, every frame reads
    // data[0].
    for (int i = 0; i < frames; ++i)
        out->data[i] = in->data[i & in->mask];
}

Gain::Gain() { setParam(kGain, 1.0f); }

void Gain::process(int frames)
{
    // The gain is refreshed only when a change is reported; Pair instead reads the param on every
    // call.
    if (takeParamsChanged())
        gain = getParam(kGain);
    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    for (int i = 0; i < frames; ++i)
        out->data[i] = gain * in->data[i & in->mask];
}

Add::Add() = default;

void Add::process(int frames)
{
    const TWSignal* a = getInput(1);
    const TWSignal* b = getInput(2);
    TWSignal* out = getOutput(1);
    for (int i = 0; i < frames; ++i)
        out->data[i] = a->data[i & a->mask] + b->data[i & b->mask];
}

Pair::Pair() { setParam(kGain, 1.0f); }

void Pair::process(int frames)
{
    const float gain = getParam(kGain);
    const TWSignal* in = getInput(1);
    TWSignal* out = getOutput(1);
    for (int i = 0; i < frames; ++i)
        out->data[i] = gain * in->data[i & in->mask];
}

// Pairing goes by dynamic type alone, so any two Pair procs pair, whatever their names.
bool Pair::canPairWith(const TWProc& other) const { return dynamic_cast<const Pair*>(&other) != nullptr; }

// The pair is logged before either runs; this proc processes first, then the other.
void Pair::processPair(TWProc& other, int frames)
{
    Event e;
    e.what = "pair";
    e.proc = text(getName());
    e.param = text(other.getName());
    events().push_back(e);
    process(frames);
    other.process(frames);
}

Const::Const() = default;

void Const::process(int)
{
    TWSignal* out = getOutput(1);
    outputMaskOnEntry = out->mask;
    // Only sample 0 is written and the mask set to 0, so readers indexing with i & mask see the
    // value on every frame.
    out->data[0] = getParam(kValue);
    out->mask = 0;
}

Probe::Probe() = default;

void Probe::setup()
{
    std::ostringstream ratio;
    // Without a context ratioAtSetup stays empty.
    if (getContext() != nullptr)
        ratio << getContext()->ratio;
    ratioAtSetup = ratio.str();
    Event e;
    e.what = "setup";
    e.proc = text(getName());
    // std::to_string prints six decimals, so a frequency of 440 appears as "frequency=440.000000".
    e.param =
        "frequency=" + std::to_string(getParam(kFrequency)) + " gain=" + std::to_string(getParam(kGain));
    events().push_back(e);
}

void Probe::setParam(TWSymbol paramName, float value)
{
    TWProc::setParam(paramName, value);
    Event e;
    e.what = "param";
    e.proc = text(getName());
    e.param = text(paramName);
    e.value = value;
    events().push_back(e);
}

void Probe::process(int frames)
{
    Event e;
    e.what = "process";
    e.proc = text(getName());
    e.frames = frames;
    events().push_back(e);
    TWSignal* out = getOutput(1);
    const TWSignal* in = getInput(1);
    for (int i = 0; i < frames; ++i)
        out->data[i] = in->data[i & in->mask];
}

Voices::Voices() = default;

void Voices::process(int frames)
{
    // Output k, frame i holds k * 1000 + counter + i: with counter 64, output 2 frame 3 holds
    // 2067.
    for (unsigned k = 1; k <= getNumOutputs(); ++k)
    {
        TWSignal* out = getOutput(k);
        for (int i = 0; i < frames; ++i)
            out->data[i] = static_cast<float>(k * 1000 + static_cast<unsigned>(counter + i));
    }
    // The counter advances once after all outputs, so every output starts from the same count.
    counter += frames;
}

Multi::Multi() = default;

void Multi::process(int frames)
{
    for (unsigned k = 1; k <= getNumOutputs(); ++k)
    {
        TWSignal* out = getOutput(k);
        // Outputs past the last input copy the null input instead.
        const TWSignal* in = k <= getNumInputs() ? getInput(k) : nullInput();
        for (int i = 0; i < frames; ++i)
            out->data[i] = in->data[i & in->mask];
    }
}

Ramp::Ramp() = default;

void Ramp::process(int frames)
{
    TWSignal* out = getOutput(1);
    for (int i = 0; i < frames; ++i)
        out->data[i] = next + static_cast<float>(i);
    // Two 64-frame calls give 0..63, then 64..127.
    next += static_cast<float>(frames);
}

Root::Root(int vs, int rate)
{
    // The container becomes a root before the rate and vector size that prepare uses are set.
    makeRoot();
    setSampleRate(rate);
    setVectorSize(vs);
}

int Root::prepare() { return prepareToProcess(); }

std::unique_ptr<juce::XmlElement> parse(const std::string& xml)
{
    juce::XmlDocument doc{juce::String(xml)};
    std::unique_ptr<juce::XmlElement> root = doc.getDocumentElement();
    // EXPECT_NE records the failure without returning, so a null root can reach build, which then
    // skips buildGraph.
    EXPECT_NE(root, nullptr) << doc.getLastParseError();
    return root;
}

void build(TWProcContainer& container, const std::string& xml)
{
    std::unique_ptr<juce::XmlElement> root = parse(xml);
    if (root != nullptr)
        container.buildGraph(*root);
}
} // namespace cttest
