// The rule every proc keeps: it writes frames 0 .. frames - 1 of each output (or element 0 of a constant
// one) and nothing past them, so after a short vector those frames hold what the same signal wrote there
// before. A signal read back through a pipe then reads the same samples whether its buffer is pooled,
// nested in a container or the proc's own, and no frame of the call carries another signal's samples.
// Likewise it reads samples 0 .. frames - 1 of each input and none past them, where a pool buffer holds
// another signal's.

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcFactory.h"
#include "tests/dsp/graph/PlainProcClasses.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using plainprocs::Root;
using plainprocs::vector;

// Params that take a class off its trivial path: resamplers that change the rate, warp in its one mode.
const std::map<std::string, std::vector<std::pair<const char*, float>>> params{
    {"downsample", {{"ratio", 4.0f}}},
    {"upsample", {{"ratio", 2.0f}}},
    {"warp", {{"mode", 4.0f}, {"b", 66.0f}, {"c", 1.0f}, {"d", 16.0f}, {"e", 8.0f}, {"h", 6.2831855f}}}};

// Inputs full or constant from call to call, so that outputs go constant and full again.
const struct
{
    int frames;
    bool constantInputs;
} calls[] = {{5, false}, {0, false}, {1, true}, {15, true}, {3, false}, {16, true}, {7, false}, {2, true}};

// A proc of one class run by hand, prepared and cleared, with signals of its own for its inputs (two for
// a variable class) and outputs (enough for every voice of the MIDI proc for a variable class).
struct Rig
{
    explicit Rig(TWSymbol key)
    {
        twtest::StdoutCapture quiet; // some procs announce themselves
        proc = context.newProc(key, TWSymbol("p"));
        if (proc == nullptr)
            return;
        if (params.count(name()) != 0)
            for (const auto& [param, value] : params.at(name()))
                proc->setParam(TWSymbol(param), value);
        proc->setup();
        TWProcInfoBase& info = proc->procInfo();
        const unsigned numInputs = info.hasVariableInputs() ? 2u : proc->getClassInputCount();
        const unsigned numOutputs = info.hasVariableOutputs() ? 24u : proc->getClassOutputCount();
        proc->resizeInputs(numInputs);
        proc->resizeOutputs(numOutputs);
        for (unsigned n = 1; n <= numInputs; ++n)
        {
            ins.push_back(std::make_unique<TWSignal>(vector));
            for (int i = 0; i < vector; ++i)
                ins.back()->data[i] = 0.25f + 0.01f * static_cast<float>(i * static_cast<int>(n));
            proc->setInput(n, ins.back().get());
        }
        for (unsigned n = 1; n <= numOutputs; ++n)
        {
            outs.push_back(std::make_unique<TWSignal>(vector));
            proc->setOutput(n, outs.back().get());
        }
        ready = proc->prepareToProcess() == 0;
        proc->clearOutputsAndState();
        run(vector);
    }
    ~Rig()
    {
        twtest::StdoutCapture quiet;
        proc.reset();
    }
    std::string name() const { return proc->getClassName().toString(); }
    void run(int frames)
    {
        proc->resetOutputMasks();
        proc->process(frames);
    }

    Root context;
    TWProcPtr proc;
    std::vector<std::unique_ptr<TWSignal>> ins, outs;
    bool ready = false;
};

std::string describe(const char* what, size_t output, int i, int frames, bool constantInputs)
{
    return std::string(what) + " output " + std::to_string(output + 1) + " frame " + std::to_string(i) +
           " after " + std::to_string(frames) + (constantInputs ? " constant" : "") + " frames";
}

TEST(FramesPastAShortVector, EveryProcWritesItsFramesAndLeavesThoseAfterThem)
{
    constexpr float mark = 12345.0f;
    int checked = 0;
    for (TWSymbol key : TWProcFactory::theFactory().getKeys())
    {
        if (!plainprocs::isPlain(key))
            continue;
        Rig rig(key);
        ASSERT_TRUE(rig.ready) << key.toString();
        std::string fault;
        for (const auto& call : calls)
        {
            for (auto& in : rig.ins)
                in->mask = call.constantInputs ? 0 : -1;
            for (auto& out : rig.outs)
                std::fill_n(out->data, out->size, mark);
            rig.run(call.frames);
            for (size_t k = 0; k < rig.outs.size() && fault.empty(); ++k)
            {
                // A constant writes element 0 whatever the frame count.
                const TWSignal& out = *rig.outs[k];
                const int written = out.mask == 0 ? std::min(call.frames, 1) : call.frames;
                for (int i = 0; i < out.size && fault.empty(); ++i)
                {
                    const bool marked = out.data[i] == mark;
                    if (i < written ? marked : !marked && !(out.mask == 0 && i == 0))
                        fault = describe(marked ? "not written:" : "written:", k, i, call.frames,
                                         call.constantInputs);
                }
            }
        }
        EXPECT_EQ(fault, "") << rig.name();
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

// Two procs of a class given the same samples, their input buffers holding different values past them
// (past the frames, or past element 0 of a constant): their outputs agree.
TEST(FramesPastAShortVector, EveryProcReadsOnlyTheFramesOfItsInputs)
{
    // Procs that draw from the shared random generator differ from one another anyway.
    const std::set<std::string> random{"noise", "midi_to_signals"};
    for (TWSymbol key : TWProcFactory::theFactory().getKeys())
    {
        if (!plainprocs::isPlain(key) || random.count(key.toString()) != 0)
            continue;
        Rig a(key), b(key);
        ASSERT_TRUE(a.ready && b.ready) << key.toString();
        std::string fault;
        for (const auto& call : calls)
        {
            for (Rig* rig : {&a, &b})
                for (size_t n = 0; n < rig->ins.size(); ++n)
                {
                    TWSignal& in = *rig->ins[n];
                    in.mask = call.constantInputs ? 0 : -1;
                    const int held = call.constantInputs ? 1 : call.frames;
                    for (int i = 0; i < in.size; ++i)
                        in.data[i] = i < held
                                         ? 0.25f + 0.01f * static_cast<float>(i) * static_cast<float>(n + 1)
                                         : (rig == &a ? -3.0e9f : 7.5f);
                }
            a.run(call.frames);
            b.run(call.frames);
            for (size_t k = 0; k < a.outs.size() && fault.empty(); ++k)
            {
                const TWSignal& x = *a.outs[k];
                const TWSignal& y = *b.outs[k];
                for (int i = 0; i < call.frames && fault.empty(); ++i)
                    if (std::memcmp(&x.data[i & x.mask], &y.data[i & y.mask], sizeof(float)) != 0)
                        fault = describe("differs:", k, i, call.frames, call.constantInputs);
            }
        }
        EXPECT_EQ(fault, "") << a.name();
    }
}
} // namespace
