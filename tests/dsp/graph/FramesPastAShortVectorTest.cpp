// The rule every proc keeps: it writes frames 0 .. frames - 1 of each output (or element 0 of a constant
// one) and nothing past them, so after a short vector those frames hold what the same signal wrote there
// before. A signal read back through a pipe then reads the same samples whether its buffer is pooled,
// nested in a container or the proc's own, and no frame of the call carries another signal's samples.

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcFactory.h"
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
class Root : public TWProcContainer
{
public:
    Root(int vector)
    {
        makeRoot();
        setSampleRate(44100);
        setVectorSize(vector);
    }
};

// Classes that are no plain procs of a graph: containers and copies, taps without outputs, and the
// scope, whose output is an image of its own shape.
const std::set<std::string> skipped{"container",  "multiple", "multiproc",   "multicontainer",
                                    "ringbuffer", "debug",    "delay_input", "scope"};

// Params that take a class off its trivial path: resamplers that change the rate, warp in its one mode.
const std::map<std::string, std::vector<std::pair<const char*, float>>> params{
    {"downsample", {{"ratio", 4.0f}}},
    {"upsample", {{"ratio", 2.0f}}},
    {"warp", {{"mode", 4.0f}, {"b", 66.0f}, {"c", 1.0f}, {"d", 16.0f}, {"e", 8.0f}, {"h", 6.2831855f}}}};

TEST(FramesPastAShortVector, EveryProcWritesItsFramesAndLeavesThoseAfterThem)
{
    constexpr int vector = 16;
    constexpr float mark = 12345.0f;
    // Inputs full or constant from call to call, so that outputs go constant and full again.
    const struct
    {
        int frames;
        bool constantInputs;
    } calls[] = {{5, false}, {0, false}, {1, true},  {15, true},
                 {3, false}, {16, true}, {7, false}, {2, true}};
    int checked = 0;
    for (TWSymbol key : TWProcFactory::theFactory().getKeys())
    {
        const std::string name = key.toString();
        if (skipped.count(name) != 0)
            continue;
        auto quiet = std::make_unique<twtest::StdoutCapture>(); // some procs announce themselves
        Root context(vector);
        TWProcPtr proc = context.newProc(key, TWSymbol("p"));
        ASSERT_NE(proc, nullptr) << name;
        if (params.count(name) != 0)
            for (const auto& [param, value] : params.at(name))
                proc->setParam(TWSymbol(param), value);
        proc->setup();
        // Variable classes get two inputs, and outputs enough for every voice of the MIDI proc.
        TWProcInfoBase& info = proc->procInfo();
        const unsigned numInputs = info.hasVariableInputs() ? 2u : proc->getClassInputCount();
        const unsigned numOutputs = info.hasVariableOutputs() ? 24u : proc->getClassOutputCount();
        proc->resizeInputs(numInputs);
        proc->resizeOutputs(numOutputs);
        std::vector<std::unique_ptr<TWSignal>> ins, outs;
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
        ASSERT_EQ(proc->prepareToProcess(), 0) << name;
        proc->clearOutputsAndState();
        proc->resetOutputMasks();
        proc->process(vector);
        std::vector<std::string> faults;

        for (const auto& call : calls)
        {
            for (auto& in : ins)
                in->mask = call.constantInputs ? 0 : -1;
            for (auto& out : outs)
                std::fill_n(out->data, out->size, mark);
            proc->resetOutputMasks();
            proc->process(call.frames);
            const std::string after = " after " + std::to_string(call.frames) +
                                      (call.constantInputs ? " constant" : "") + " frames";
            for (size_t k = 0; k < outs.size() && faults.empty(); ++k)
            {
                // A constant writes element 0 whatever the frame count.
                const TWSignal& out = *outs[k];
                const int written = out.mask == 0 ? std::min(call.frames, 1) : call.frames;
                for (int i = 0; i < out.size && faults.empty(); ++i)
                {
                    const bool marked = out.data[i] == mark;
                    if (i < written ? marked : !marked && !(out.mask == 0 && i == 0))
                        faults.push_back(name + " output " + std::to_string(k + 1) + " frame " +
                                         std::to_string(i) + (marked ? " not written" : " written") + after);
                }
            }
        }
        proc.reset();
        quiet.reset();
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
        ++checked;
    }
    EXPECT_GT(checked, 40);
}
} // namespace
