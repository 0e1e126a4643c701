/*
 * Tests the matrix proc, a table of up to 32 inputs by 32 outputs, in which each processed output
 * is the sum of the inputs connected to it and unconnected outputs are zeroed. A fixture creates
 * the proc through the factory, wires it to signals it owns and prepares it. Tests then connect,
 * disconnect and list pairs, process, and set the in and out params, which replace the table with
 * a single pair on the next process. Connection lists come back input-major, with the slots past
 * count zeroed.
 */
#include "dsp/procs/arith/TWProcMatrix.h"
#include "dsp/engine/TWDSPContext.h"
#include "dsp/engine/TWProcFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A matrix with numIn inputs and numOut outputs wired to signals of the fixture's own, as a compiled graph
// would leave it.
class MatrixFixture : public testing::Test
{
protected:
    // This vector size is shared by the context and every signal.
    static constexpr int vector = 16;

    // Order matters: the context gets its vector size and rate before the factory creates the
    // proc, inputs are resized before they are set, and prepareToProcess comes last. Input i holds
    // i * 100 + k at frame k, so input 2 at frame 3 holds 203, and a sum shows which inputs were
    // routed.
    void make(unsigned numIn, unsigned numOut)
    {
        context.setVectorSize(vector);
        context.setSampleRate(48000);
        proc = TWProcFactory::theFactory().create(TWSymbol("matrix"), &context);
        ASSERT_NE(proc, nullptr);
        // The factory returns a general proc pointer; the cast reaches the matrix-only calls while
        // proc keeps ownership.
        matrix = dynamic_cast<TWProcMatrix*>(proc.get());
        ASSERT_NE(matrix, nullptr);
        matrix->resizeInputs(numIn);
        inputs.clear();
        outputs.clear();
        for (unsigned i = 1; i <= numIn; ++i)
        {
            inputs.push_back(std::make_unique<TWSignal>(vector));
            for (int k = 0; k < vector; ++k)
                inputs.back()->data[k] = (float)(i * 100 + k);
            ASSERT_EQ(matrix->setInput(i, inputs.back().get()), 0);
        }
        for (unsigned j = 1; j <= numOut; ++j)
        {
            outputs.push_back(std::make_unique<TWSignal>(vector));
            matrix->setOutput(j, outputs.back().get());
        }
        ASSERT_EQ(matrix->prepareToProcess(), 0);
    }

    // Copies the listed pairs and checks that every slot from count up to maxPairs is zeroed.
    std::vector<std::pair<int, int>> pairs()
    {
        TWMatrixConnectionList list;
        matrix->getConnections(list);
        std::vector<std::pair<int, int>> result;
        for (uint32_t n = 0; n < list.count; ++n)
            result.emplace_back(list.pairs[n][0], list.pairs[n][1]);
        for (uint32_t n = list.count; n < TWMatrixConnectionList::maxPairs; ++n)
            EXPECT_TRUE(list.pairs[n][0] == 0 && list.pairs[n][1] == 0) << "pair " << n;
        return result;
    }

    TWDSPContext context;
    TWProcPtr proc;
    TWProcMatrix* matrix = nullptr;
    // The fixture owns the signals that the proc reads and writes.
    std::vector<std::unique_ptr<TWSignal>> inputs, outputs;
};
} // namespace

TEST_F(MatrixFixture, RegistrationAndEmptyMatrix)
{
    make(0, 0);
    EXPECT_EQ(matrix->getClassName(), TWSymbol("matrix"));
    EXPECT_TRUE(matrix->procInfo().hasVariableInputs());
    EXPECT_TRUE(matrix->procInfo().hasVariableOutputs());
    // Any number names an input.
    EXPECT_EQ(matrix->getInputIndex(TWSymbol("7")), 7u);
    EXPECT_EQ(matrix->getParam(TWSymbol("in")), 0.0f);

    matrix->connect(1, 1);
    // Without inputs or outputs, every connect is refused.
    EXPECT_FALSE(matrix->isConnected(1, 1));
    EXPECT_TRUE(pairs().empty());
    matrix->process(vector); // nothing to do, nothing touched
}

TEST_F(MatrixFixture, ConnectionsListedInputMajor)
{
    make(3, 2);
    matrix->connect(1, 2);
    matrix->connect(3, 1);
    matrix->connect(2, 2);
    matrix->connect(2, 2); // twice changes nothing
    // Pairs are listed by input, then output, whatever the connect order, and the duplicate
    // appears once.
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 1}}));

    matrix->connect(4, 1); // beyond the inputs
    matrix->connect(1, 3); // beyond the outputs
    EXPECT_FALSE(matrix->isConnected(4, 1));
    EXPECT_FALSE(matrix->isConnected(1, 3));
    matrix->disconnect(1, 1); // not connected: nothing
    matrix->disconnect(1, 2);
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{2, 2}, {3, 1}}));

    // Two lists of the same connections compare equal, beyond count included.
    TWMatrixConnectionList a, b;
    // b starts with a stray entry, and getConnections must clear it for the lists to match.
    b.pairs[1000][0] = 9;
    matrix->getConnections(a);
    matrix->getConnections(b);
    EXPECT_EQ(a, b);
    matrix->clearConnections();
    matrix->getConnections(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(b.count, 0u);
}

TEST_F(MatrixFixture, ProcessSumsRoutedInputs)
{
    make(3, 3);
    inputs[2]->mask = 0; // input 3 constant: element 0 (300) serves every frame
    matrix->connect(1, 1);
    matrix->connect(2, 1);
    matrix->connect(3, 2);
    for (int k = 0; k < vector; ++k)
        outputs[2]->data[k] = 5.0f; // stale content must go
    matrix->process(10);
    for (int k = 0; k < 10; ++k)
    {
        // Output 1 sums inputs 1 and 2, giving 300 + 2k, so 300 at frame 0.
        EXPECT_EQ(outputs[0]->data[k], (float)(100 + k) + (float)(200 + k));
        EXPECT_EQ(outputs[1]->data[k], 300.0f);
        // Output 3 has no connection and is zeroed over the frames run.
        EXPECT_EQ(outputs[2]->data[k], 0.0f);
    }
    for (int k = 10; k < vector; ++k)
        EXPECT_EQ(outputs[2]->data[k], 5.0f); // past the frames each output keeps what it held
    EXPECT_EQ(outputs[0]->mask, -1);

    matrix->process(0);
    EXPECT_EQ(outputs[0]->data[0], (float)100 + (float)200); // no frames: nothing written
}

TEST_F(MatrixFixture, InAndOutParamsReplaceTheTable)
{
    make(3, 5);
    matrix->connect(1, 1);
    matrix->process(vector); // "in" and "out" 0: the table is untouched
    EXPECT_TRUE(matrix->isConnected(1, 1));

    struct Case
    {
        float in, out;
        std::vector<std::pair<int, int>> expected;
    };
    // A param of 0 maps to the first port: in 3 and out 0 give the pair 3, 1.
    const Case cases[] = {
        {2.0f, 3.0f, {{2, 3}}},  {3.0f, 0.0f, {{3, 1}}},
        {0.0f, 5.0f, {{1, 5}}},  {4.0f, 1.0f, {}}, // beyond inputs
        {-1.0f, 2.0f, {{1, 2}}},                   // negative is 0
        {2.9f, 1e12f, {}},                         // saturates beyond the outputs
    };
    for (const auto& c : cases)
    {
        // Reconnecting 1 to 1 each time shows that the param pair replaces the whole table.
        matrix->connect(1, 1);
        matrix->setParam(TWSymbol("in"), c.in);
        matrix->setParam(TWSymbol("out"), c.out);
        matrix->process(vector);
        EXPECT_EQ(pairs(), c.expected) << "in " << c.in << " out " << c.out;
    }

    // A later connect holds until the params change or the proc is prepared again.
    matrix->setParam(TWSymbol("in"), 2.0f);
    matrix->setParam(TWSymbol("out"), 3.0f);
    matrix->process(vector);
    matrix->connect(1, 1);
    matrix->process(vector);
    EXPECT_TRUE(matrix->isConnected(1, 1));
    // Preparing again makes the next process apply the params, which drops the manual pair.
    ASSERT_EQ(matrix->prepareToProcess(), 0);
    matrix->process(vector);
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{2, 3}}));
}

TEST_F(MatrixFixture, FullTableListsEveryPair)
{
    make(32, 32);
    for (unsigned i = 1; i <= 32; ++i)
        for (unsigned j = 1; j <= 32; ++j)
            matrix->connect(i, j);
    TWMatrixConnectionList list;
    matrix->getConnections(list);
    ASSERT_EQ(list.count, 1024u);
    EXPECT_EQ(list.pairs[0][0], 1);
    // The second pair is 1, 2, which shows input-major order.
    EXPECT_EQ(list.pairs[1][1], 2);
    EXPECT_EQ(list.pairs[1023][0], 32);
    EXPECT_EQ(list.pairs[1023][1], 32);
}

TEST_F(MatrixFixture, NumbersAbove32AreRefused)
{
    // A graph may feed more than 32 inputs; the table holds 32 by 32 and nothing beyond is touched.
    make(40, 40);
    matrix->connect(40, 1);
    matrix->connect(1, 40);
    matrix->connect(33, 33);
    EXPECT_FALSE(matrix->isConnected(40, 1));
    EXPECT_FALSE(matrix->isConnected(1, 40));
    EXPECT_FALSE(matrix->isConnected(33, 33));
    matrix->disconnect(40, 40);
    // in 39 lies beyond the table, so no pair results, yet process still clears every output.
    matrix->setParam(TWSymbol("in"), 39.0f);
    matrix->setParam(TWSymbol("out"), 2.0f);
    for (auto& o : outputs)
        o->fill(7.0f);
    matrix->process(vector);
    EXPECT_TRUE(pairs().empty());
    for (auto& o : outputs)
        EXPECT_EQ(o->data[3], 0.0f); // every output cleared, also those above 32

    for (unsigned i = 1; i <= 40; ++i)
        for (unsigned j = 1; j <= 40; ++j)
            matrix->connect(i, j);
    TWMatrixConnectionList list;
    matrix->getConnections(list);
    // Of 1600 connect calls, only the 32 by 32 inside the table count.
    EXPECT_EQ(list.count, 1024u);
}
