/*
 * Checks that a param set many times on one thread reaches a proc processing on another thread in
 * rising order and never torn, and that the final value always arrives. The test proc copies its
 * param into each output sample and reads the param only when takeParamsChanged reports a change.
 * An audio thread processes in a loop while a setter thread writes rising whole numbers. The audio
 * thread reads the done flag before each process call, so its last pass starts after the final set
 * has been published.
 */
#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
const TWSymbol kValue("value");

// Copies its "value" param to every sample of its output, taking new values the way every proc does.
class CopyParamProc : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int frames) override
    {
        // value persists across calls, so a vector with no change still writes the value taken
        // last.
        if (takeParamsChanged())
            value = getParam(kValue);
        TWSignal* out = getOutput(1);
        for (int i = 0; i < frames; ++i)
            out->data[i] = value;
    }
    void clear() override {}

private:
    TWProcInfo<CopyParamProc> info;
    float value = 0.0f;
};

// Registers the proc under the name the test creates it by: params "other" and "value", no inputs,
// and one output, which the test attaches as index 1.
const TWProcRegistration<CopyParamProc> registration("model_test_copy_param", {"other", "value"}, {},
                                                     {"out"});
} // namespace

TEST(ModelThreads, TheLastValueSetOnAnotherThreadAlwaysArrives)
{
    constexpr int setCount = 100000;
    constexpr int frames = 16;
    TWDSPContext context;
    context.setSampleRate(44100);
    context.setVectorSize(frames);
    TWProcPtr proc = TWProcFactory::theFactory().create(TWSymbol("model_test_copy_param"), &context);
    TWSignal out(frames);
    proc->setOutput(1, &out);
    // The output is attached before preparing, and a nonzero result stops the test before any
    // thread starts.
    ASSERT_EQ(proc->prepareToProcess(), 0);

    for (int round = 0; round < 3; ++round)
    {
        // Each round starts above the previous round's last value, so rising order also holds
        // across rounds. For example, round 1 sets 100001 to 200000 and must end on 200000.
        const float base = static_cast<float>(round * setCount);
        std::atomic<bool> setterDone{false};
        bool ordered = true;
        bool whole = true;
        std::thread audio(
            [&]
            {
                float last = -1.0f;
                bool finalPass = false;
                while (true)
                {
                    // The flag is read before process: if it was already true, every set came
                    // before this call, so this pass must see the last value and the loop ends
                    // after it. Reading it after process could end the loop on a pass that began
                    // before the final set.
                    finalPass = setterDone.load(std::memory_order_acquire);
                    proc->process(frames);
                    const float v = out.data[frames - 1];
                    // Values come from one slot set in rising order: never older, never torn.
                    if (v < last)
                        ordered = false;
                    // A mixed vector shows as first and last samples differing, and a torn value
                    // shows as a non-integer. All set values are whole numbers below 2^24 (at most
                    // 300000), so each is exact in float.
                    if (v != out.data[0] || v != static_cast<float>(static_cast<int>(v)))
                        whole = false;
                    last = v;
                    if (finalPass)
                        break;
                }
            });
        std::thread setter(
            [&]
            {
                for (int i = 1; i <= setCount; ++i)
                    proc->setParam(kValue, base + static_cast<float>(i));
                setterDone.store(true, std::memory_order_release);
            });
        setter.join();
        audio.join();
        EXPECT_TRUE(ordered) << round;
        EXPECT_TRUE(whole) << round;
        // After both joins, the final pass must hold the round's last value, e.g. 300000 in round
        // 2.
        EXPECT_EQ(out.data[0], base + static_cast<float>(setCount)) << round;
    }
}
