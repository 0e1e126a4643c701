/*
 * Registers "matrix" with any number of inputs and outputs and keeps the routing in a 33 by 33
 * table of relaxed atomic floats indexed from 1, so row 0 and column 0 go unused. The connection
 * calls write 1 or 0 into entries after range checks against the current counts. doParams turns a
 * non-zero "in" or "out" param into a single connection. process sums, for each output, the inputs
 * whose entry is exactly 1.
 */
#include "dsp/procs/arith/TWProcMatrix.h"

#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"

#include <algorithm>
#include <cstring>

namespace
{
const TWSymbol kIn("in");
const TWSymbol kOut("out");
const TWProcRegistration<TWProcMatrix> registration("matrix", {"inputs", "outputs", "in", "out"}, {"*"},
                                                    {"*"});
} // namespace

bool TWMatrixConnectionList::operator==(const TWMatrixConnectionList& other) const
{
    // memcmp compares the whole pairs array, not just the first count pairs, so equality depends
    // on the unused pairs being zeroed as getConnections does.
    return count == other.count && std::memcmp(pairs, other.pairs, sizeof(pairs)) == 0;
}

TWProcMatrix::TWProcMatrix()
{
    for (auto& row : table)
        for (auto& entry : row)
            entry.store(0.0f, std::memory_order_relaxed);
    // Both params start at 0, so doParams leaves the table as it is until one of them is set
    // non-zero.
    setParam(kIn, 0.0f);
    setParam(kOut, 0.0f);
}

TWProcMatrix::~TWProcMatrix() = default;

bool TWProcMatrix::inRange(unsigned input, unsigned output) const
{
    // Indices are 1-based, and a count above 32 is capped at 32: input 33 is out of range even on
    // a 40-input matrix.
    return input >= 1 && output >= 1 && input <= std::min(getNumInputs(), maxSize) &&
           output <= std::min(getNumOutputs(), maxSize);
}

void TWProcMatrix::setEntry(unsigned input, unsigned output, float value)
{
    table[input][output].store(value, std::memory_order_relaxed);
}

void TWProcMatrix::clearConnections()
{
    // Calls setEntry directly, bypassing inRange, so entries beyond the current counts are cleared
    // too.
    for (unsigned i = 1; i <= maxSize; ++i)
        for (unsigned j = 1; j <= maxSize; ++j)
            setEntry(i, j, 0.0f);
}

void TWProcMatrix::connect(unsigned input, unsigned output)
{
    if (inRange(input, output))
        setEntry(input, output, 1.0f);
}

void TWProcMatrix::disconnect(unsigned input, unsigned output)
{
    if (inRange(input, output))
        setEntry(input, output, 0.0f);
}

bool TWProcMatrix::isConnected(unsigned input, unsigned output) const
{
    return inRange(input, output) && table[input][output].load(std::memory_order_relaxed) > 0.5f;
}

void TWProcMatrix::getConnections(TWMatrixConnectionList& list) const
{
    // Zeroes every pair first, so two lists holding the same connections compare equal under
    // operator==.
    std::memset(list.pairs, 0, sizeof(list.pairs));
    const unsigned numIn = std::min(getNumInputs(), maxSize);
    const unsigned numOut = std::min(getNumOutputs(), maxSize);
    uint32_t n = 0;
    // At most 32 x 32 = 1024 entries can be on, exactly maxPairs, and indices up to 32 fit in
    // uint8_t.
    for (unsigned i = 1; i <= numIn; ++i)
        for (unsigned j = 1; j <= numOut; ++j)
            if (table[i][j].load(std::memory_order_relaxed) > 0.5f)
            {
                list.pairs[n][0] = (uint8_t)i;
                list.pairs[n][1] = (uint8_t)j;
                ++n;
            }
    list.count = n;
}

void TWProcMatrix::doParams()
{
    const uint32_t in = toU32Sat(getParam(kIn));
    const uint32_t out = toU32Sat(getParam(kOut));
    if (in == 0 && out == 0)
        return;
    clearConnections();
    // A zero side defaults to 1, e.g. in 3, out 0 clears the table and connects input 3 to output
    // 1; if connect rejects the pair as out of range, the table stays empty.
    connect(in != 0 ? in : 1, out != 0 ? out : 1);
}

void TWProcMatrix::process(int frames)
{
    const unsigned numIn = getNumInputs();
    const unsigned numOut = getNumOutputs();
    // Params are applied on the audio thread at the start of a block, before any routing is read.
    if (takeParamsChanged())
        doParams();

    const unsigned routedIn = std::min(numIn, maxSize);
    for (unsigned j = 1; j <= numOut; ++j)
    {
        TWSignal* out = getOutput(j);
        if (out == nullptr)
            continue;
        // Only the frames of this vector: past them the output keeps what it held.
        std::fill_n(out->data, std::clamp(frames, 0, out->size), 0.0f);
        // Outputs above 32 stay zeroed, because the table has no column for them.
        if (j > maxSize || frames <= 0)
            continue;
        float* const y = out->data;
        for (unsigned i = 1; i <= routedIn; ++i)
        {
            if (table[i][j].load(std::memory_order_relaxed) != 1.0f)
                continue;
            const TWSignal* in = getInput(i);
            const float* const x = in->data;
            const int32_t mask = in->mask;
            // Routed inputs are added at full level, unscaled; a constant input repeats its frame
            // 0 through mask 0.
            for (int k = 0; k < frames; ++k)
                y[k] += x[k & mask];
        }
    }
}
