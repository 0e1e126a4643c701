// The rule every proc keeps after a short vector: it writes frames 0 .. frames - 1 of each output (or
// element 0 of a constant one) and nothing past them, so those frames hold what the same signal wrote
// there before. A signal read back through a pipe then reads the same samples whether its buffer is
// pooled, nested in a container or the proc's own.

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcFactory.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(FramesPastAShortVector, EveryProcLeavesThemAsItsOutputHeldThem)
{
    constexpr int vector = 16;
    constexpr float mark = 12345.0f;
    const int shortFrames[] = {5, 0, 1, 15, 3};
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
        proc->setup();
        // Variable classes get two of each.
        TWProcInfoBase& info = proc->procInfo();
        const unsigned numInputs = info.hasVariableInputs() ? 2u : proc->getClassInputCount();
        const unsigned numOutputs = info.hasVariableOutputs() ? 2u : proc->getClassOutputCount();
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

        for (int frames : shortFrames)
        {
            for (auto& out : outs)
                for (int i = frames; i < out->size; ++i)
                    out->data[i] = mark;
            proc->resetOutputMasks();
            proc->process(frames);
            for (size_t k = 0; k < outs.size(); ++k)
            {
                const TWSignal& out = *outs[k];
                const int from = out.mask == 0 ? std::max(frames, 1) : frames;
                for (int i = from; i < out.size && faults.empty(); ++i)
                    if (out.data[i] != mark)
                        faults.push_back(name + " output " + std::to_string(k + 1) + " frame " +
                                         std::to_string(i) + " after " + std::to_string(frames) + " frames");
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
