/*
 * Checks that param_to_sig never loses the value its "in" param was last set to while another
 * thread floods it. Each of 20 rounds runs audio blocks until the setter finishes, then runs 40
 * more, and expects a constant output (mask 0) equal to that final value.
 */
#include "dsp/procs/arith/TWProcParamToSignal.h"
#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using twtest::ProcHarness;

namespace
{
const TWSymbol inName("in");
} // namespace

// The setter thread ends on a known value; the audio side must always end there.
TEST(ParamToSignal, NeverLosesTheLastValueSetFromAnotherThread)
{
    for (int round = 0; round < 20; ++round)
    {
        ProcHarness h("param_to_sig", 44100, 16);
        ASSERT_EQ(h.prepare(), 0);
        std::atomic<bool> done{false};
        const float last = 1000.0f + float(round);
        std::thread setter(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                    h.proc->setParam(inName, float(i % 97));
                h.proc->setParam(inName, last);
                done.store(true);
            });
        while (!done.load())
            h.run();
        setter.join();
        // These extra blocks give a value set just before done was stored the chance to reach the
        // output.
        for (int b = 0; b < 40; ++b)
            h.run();
        ASSERT_EQ(h.out().mask, 0) << round;
        ASSERT_EQ(h.out().data[0], last) << round;
    }
}
