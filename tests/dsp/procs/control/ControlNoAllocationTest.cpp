/*
 * Runs each listed control proc in a ProcRig at 44100 Hz with 128-frame blocks and feeds it a
 * sine. The sine goes to input 1, or to a scratch signal when the proc has no inputs. After that,
 * 99 further blocks must allocate nothing.
 */
#include "ProcRig.h"

#include "dsp/procs/control/TWProcScope.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// After the first block no proc allocates in process (the debug proc's line is kept out of reach by
// running fewer blocks than a second of audio).
TEST(ControlProcs, NoAllocationAfterTheFirstBlock)
{
    for (const char* key :
         {"glide", "noise", "phasor", "sine_osc", "peak", "rms", "envelope", "sequencer", "debug", "scope"})
    {
        SCOPED_TRACE(key);
        ProcRig rig(key, 44100, 128);
        if (std::string(key) == "scope")
        {
            rig.set("width", 100.0f);
            rig.set("height", 50.0f);
            rig.set("thickness", 1.0f);
            rig.set("range_min", -1.0f);
            rig.set("range_max", 1.0f);
        }
        if (std::string(key) == "debug")
            rig.set("verbose", 1.0f);
        TWSignal scratch(128);
        // Procs without inputs are still filled, into scratch, so fill needs no branch on the
        // input count.
        TWSignal& in = rig.proc->getNumInputs() > 0 ? rig.input(1) : scratch;
        ASSERT_EQ(rig.prepare(), 0);
        twtest::StdoutCapture cap;
        auto fill = [&](int block)
        {
            for (int i = 0; i < 128; ++i)
                in.data[i] = std::sin(0.01f * static_cast<float>(block * 128 + i));
        };
        fill(0);
        // The first block runs before the counter exists, so any allocation it makes on first use
        // is not counted.
        rig.proc->process(128);
        twtest::AllocationCounter counter;
        for (int b = 1; b < 100; ++b)
        {
            fill(b);
            rig.proc->process(128);
        }
        EXPECT_EQ(counter.count(), 0u);
    }
}
