// The recursive filters that a container runs two at a time: a pair run through processPair gives
// bit for bit what the two procs give run one after the other, through param and input changes on
// either one, clears and odd frame counts.

#include "tests/dsp/procs/ProcHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using twtest::ProcHarness;

namespace
{
// Returns 128 samples of a sine that advances step radians per sample from the given phase offset.
std::vector<float> wave(float amplitude, float step, float offset)
{
    std::vector<float> v(128);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude * std::sin(step * static_cast<float>(i) + offset);
    return v;
}

// One filter of the pair, twice: one copy run alone, one run in the pair. Every change goes to both.
struct Side
{
    // Both harnesses are built from the same class key, so the two copies start in the same state.
    explicit Side(const char* key)
        : alone(std::make_unique<ProcHarness>(key)), paired(std::make_unique<ProcHarness>(key))
    {
    }
    // Every change goes to both copies in turn, so the lone copy and the paired copy always see
    // the same params and inputs.
    void both(const std::function<void(ProcHarness&)>& change)
    {
        change(*alone);
        change(*paired);
    }
    std::unique_ptr<ProcHarness> alone, paired;
};

// A change is applied just before the run of the block whose index matches block.
struct Change
{
    int block;
    int side; // 0 or 1
    std::function<void(ProcHarness&)> apply;
};

struct Case
{
    const char* key;
    std::function<void(ProcHarness&, int side)> setUp; // connects and sets every input, before prepare
    std::vector<Change> changes;
};

// Masks must match first. A constant output, with mask 0, compares only its first sample. A full
// output compares frames samples with memcmp, so the match must hold bit for bit, down to the sign
// of zero.
void expectSameOutput(ProcHarness& alone, ProcHarness& paired, int frames, const std::string& where)
{
    const TWSignal& a = alone.out();
    const TWSignal& b = paired.out();
    ASSERT_EQ(a.mask, b.mask) << where;
    const int n = a.mask == 0 ? 1 : frames;
    ASSERT_EQ(std::memcmp(a.data, b.data, sizeof(float) * static_cast<size_t>(n)), 0) << where;
}
} // namespace

TEST(PairedFilters, PairGivesWhatEachGivesAlone)
{
    // These helpers wrap an input, a param or a clear into a change that can be applied to either
    // copy of a side.
    auto full = [](unsigned n, std::vector<float> v) { return [n, v](ProcHarness& h) { h.setFull(n, v); }; };
    auto constant = [](unsigned n, float v) { return [n, v](ProcHarness& h) { h.setConstant(n, v); }; };
    auto param = [](const char* name, float v) { return [name, v](ProcHarness& h) { h.set(name, v); }; };
    auto clear = [](ProcHarness& h) { h.proc->clear(); };

    const Case cases[] = {
        {"onepole",
         [&](ProcHarness& h, int side)
         {
             // The two sides get different waves and frequencies, so any mix-up between the pair's
             // halves shows in the output.
             h.setFull(1, wave(0.8f, 0.05f + 0.03f * float(side), float(side)));
             h.set("frequency", side == 0 ? 40000.0f : 16000.0f);
         },
         {{2, 1, param("frequency", 3000.0f)},
          {3, 0, param("gain", 0.5f)},
          {4, 1, constant(1, 0.25f)},
          {5, 0, clear},
          {6, 1, full(1, wave(0.3f, 0.2f, 0.0f))}}},
        {"biquad",
         [&](ProcHarness& h, int side)
         {
             h.setFull(1, wave(0.8f, 0.05f + 0.03f * float(side), float(side)));
             h.setConstant(2, side == 0 ? 8500.0f : 1200.0f);
             h.setConstant(3, 0.25f);
         },
         {{2, 0, param("mode", 2.0f)},
          {3, 1, full(2, wave(2000.0f, 0.01f, 0.0f))}, // one side's coefficients per sample
          {4, 0, full(3, wave(0.5f, 0.02f, 1.0f))},    // then both
          {5, 1, clear},
          {6, 1, constant(2, 500.0f)},
          {7, 0, constant(1, 0.1f)}}},
    };
    // The block lengths include 57, 0 and 3. The onepole's constant input lands on the 0-frame
    // block and the biquad's constant frequency on the 3-frame block.
    const int frameCounts[] = {128, 128, 57, 128, 0, 128, 3, 128, 128};

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        Side sides[2] = {Side(c.key), Side(c.key)};
        for (int s = 0; s < 2; ++s)
        {
            sides[s].both([&](ProcHarness& h) { c.setUp(h, s); });
            sides[s].both([](ProcHarness& h) { ASSERT_EQ(h.prepare(), 0); });
        }
        // Pairing is a precondition: processPair is only called on procs that accept each other.
        ASSERT_TRUE(sides[0].paired->proc->canPairWith(*sides[1].paired->proc));

        int block = 0;
        for (int frames : frameCounts)
        {
            for (const Change& change : c.changes)
                if (change.block == block)
                    sides[change.side].both(change.apply);
            sides[0].alone->run(frames);
            sides[1].alone->run(frames);
            // The paired outputs are reset to mask -1 before each pair run, so a matching mask
            // afterward must come from processPair itself and not from the previous block.
            for (Side& side : sides)
                side.paired->out().mask = -1;
            // Side 0's proc runs both filters, with side 1's proc as its partner, for the same
            // frame count as the lone runs.
            sides[0].paired->proc->processPair(*sides[1].paired->proc, frames);
            for (int s = 0; s < 2; ++s)
                expectSameOutput(*sides[s].alone, *sides[s].paired, frames,
                                 "block " + std::to_string(block) + ", side " + std::to_string(s));
            ++block;
        }
    }
}

// Only procs of one class pair up.
TEST(PairedFilters, PairOnlyWithTheirOwnClass)
{
    // The allpass refuses to pair even with another allpass, while onepole and biquad pair only
    // within their own class.
    ProcHarness onepole("onepole"), biquad("biquad"), allpass("allpass");
    EXPECT_TRUE(onepole.proc->canPairWith(*ProcHarness("onepole").proc));
    EXPECT_TRUE(biquad.proc->canPairWith(*ProcHarness("biquad").proc));
    EXPECT_FALSE(onepole.proc->canPairWith(*biquad.proc));
    EXPECT_FALSE(biquad.proc->canPairWith(*onepole.proc));
    EXPECT_FALSE(allpass.proc->canPairWith(*ProcHarness("allpass").proc));
}
