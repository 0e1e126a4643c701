// A proc prepared again and started fresh (what the engine does at every host prepare) runs as a new proc
// prepared once, bit for bit, whatever it ran before: no tail, no glide, no note, no host position left.

#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcFactory.h"
#include "dsp/engine/TWProcHostPhasor.h"
#include "dsp/engine/TWProcMIDIToSignals.h"
#include "foundation/TWDSPUtils.h"
#include "tests/dsp/graph/PlainProcClasses.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using plainprocs::Root;
using plainprocs::vector;

const TWSymbol kBufsize("bufsize");
const TWSymbol kIn("in");

// A proc of one class, prepared and started fresh as the engine does, with signals of its own for its
// inputs (two for a variable class) and outputs (every voice of the MIDI proc for a variable class).
struct Rig
{
    explicit Rig(TWSymbol key)
    {
        twtest::StdoutCapture quiet; // some procs announce themselves
        proc = context.newProc(key, TWSymbol("p"));
        if (proc == nullptr)
            return;
        midi = dynamic_cast<TWProcMIDIToSignals*>(proc.get());
        phasor = dynamic_cast<TWProcHostPhasor*>(proc.get());
        if (midi != nullptr)
            proc->setParam(kBufsize, (float)vector);
        if (key == TWSymbol("param_to_sig"))
            proc->setParam(kIn, 0.7f);
        proc->setup();
        TWProcInfoBase& info = proc->procInfo();
        const unsigned numInputs = info.hasVariableInputs() ? 2u : proc->getClassInputCount();
        const unsigned numOutputs = info.hasVariableOutputs() ? 24u : proc->getClassOutputCount();
        proc->resizeInputs(numInputs);
        proc->resizeOutputs(numOutputs);
        for (unsigned n = 1; n <= numInputs; ++n)
        {
            ins.push_back(std::make_unique<TWSignal>(vector));
            proc->setInput(n, ins.back().get());
        }
        for (unsigned n = 1; n <= numOutputs; ++n)
        {
            outs.push_back(std::make_unique<TWSignal>(vector));
            proc->setOutput(n, outs.back().get());
        }
        ready = prepare();
    }
    ~Rig()
    {
        twtest::StdoutCapture quiet;
        proc.reset();
    }
    bool prepare()
    {
        twtest::StdoutCapture quiet;
        const bool prepared = proc->prepareToProcess() == 0 && (midi == nullptr || proc->resize() == 0);
        proc->clearOutputsAndState(true);
        return prepared;
    }
    std::string name() const { return proc->getClassName().toString(); }

    // Calls of several lengths, the inputs full or constant; input n holds level times a wave of its own.
    // Notes, controllers and host time arrive as the engine hands them over. The samples of every call's
    // outputs are appended to out.
    void play(float level, int calls, std::vector<float>& out)
    {
        twtest::StdoutCapture quiet; // a DC blocker prints its coefficient
        for (int call = 0; call < calls; ++call)
        {
            const int frames = 1 + (call * 7) % vector;
            const bool constant = call % 3 == 2;
            for (size_t n = 0; n < ins.size(); ++n)
            {
                TWSignal& in = *ins[n];
                in.mask = constant ? 0 : -1;
                for (int i = 0; i < vector; ++i)
                    in.data[i] =
                        level * (0.5f + 0.4f * std::sin(0.3f * (float)(call * vector + i) + (float)n));
            }
            if (midi != nullptr && call % 5 == 1)
            {
                midi->queueNoteOn(48 + (int)(12 * level) + call % 12, 100, 0);
                midi->setController(1, (int)(100 * level) % 128);
                midi->setPitchBend(8192 + (int)(4000 * level));
                midi->setChannelPressure((int)(90 * level) % 128);
            }
            // At level 1 the host gives its position only (no time, so no tempo either).
            if (phasor != nullptr)
                phasor->setTimeAndRate(level > 1.0f ? 0.01 * call + 1.0 : 0.0, 2.0 * level + 0.02 * call,
                                       100.0 * level, true);
            proc->resetOutputMasks();
            proc->process(frames);
            for (const auto& o : outs)
                for (int i = 0; i < frames; ++i)
                    out.push_back(o->data[i & o->mask]);
        }
    }

    Root context;
    TWProcPtr proc;
    TWProcMIDIToSignals* midi = nullptr;
    TWProcHostPhasor* phasor = nullptr;
    std::vector<std::unique_ptr<TWSignal>> ins, outs;
    bool ready = false;
};

TEST(FreshStart, EveryProcPreparedAgainRunsAsANewOne)
{
    int checked = 0;
    for (TWSymbol key : TWProcFactory::theFactory().getKeys())
    {
        if (!plainprocs::isPlain(key))
            continue;
        Rig fresh(key), used(key);
        ASSERT_TRUE(fresh.ready && used.ready) << key.toString();
        std::vector<float> expected, got, before;
        randReset(); // the noise and the MIDI proc's drift draw from one shared sequence
        fresh.play(1.0f, 40, expected);
        used.play(3.0f, 40, before);
        ASSERT_TRUE(used.prepare()) << key.toString();
        randReset();
        used.play(1.0f, 40, got);
        ASSERT_EQ(got.size(), expected.size());
        size_t same = 0;
        while (same < got.size() && std::memcmp(&got[same], &expected[same], sizeof(float)) == 0)
            ++same;
        EXPECT_EQ(same, got.size()) << fresh.name() << ": " << got[same] << " against " << expected[same];
        ++checked;
    }
    EXPECT_GT(checked, 40);
}
} // namespace
