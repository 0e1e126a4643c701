/*
 * Tests the behaviour every proc inherits from TWProc, using two model procs registered with the
 * factory: one with fixed lists (two params, two inputs, two outputs) and one whose lists are all
 * variable. makeProc builds each proc the way a container does, and the ModelProc fixture gives it
 * a 48000 Hz context with a vector of 64. The tests cover connection error codes, fallback null
 * signals and their printed messages, output sizing in prepare, the text for each error code,
 * name-to-index lookups, the param-change flag, clearing, and the dump formats.
 */
#include "ModelTestProcs.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
struct TwoInTag; // fixed lists: params gain, time; inputs in1, in2; outputs out, aux
struct VarTag;   // variable params, inputs and outputs
using TwoInProc = ModelTestProc<TwoInTag>;
using VarProc = ModelTestProc<VarTag>;

const TWProcRegistration<TwoInProc> twoInRegistration("model_test_two_in", {"gain", "time"}, {"in1", "in2"},
                                                      {"out", "aux"});
// "*" makes a list variable: the class reports zero inputs and outputs, and it accepts any param
// name.
const TWProcRegistration<VarProc> varRegistration("model_test_var", {"*"}, {"*"}, {"*"});

// A proc made as a container makes it: through the factory, with a context, sized to its class.
template <class P>
std::shared_ptr<P> makeProc(const char* key, TWDSPContext* context, const char* name = "p")
{
    auto proc = std::dynamic_pointer_cast<P>(TWProcFactory::theFactory().create(TWSymbol(key), context));
    proc->setName(TWSymbol(name));
    // Sizes the lists to the class counts, so the fixed class starts with 2 inputs and 2 outputs
    // and the variable class with none.
    proc->growInputs(proc->getClassInputCount());
    proc->resizeOutputs(proc->getClassOutputCount());
    return proc;
}

std::string addressText(const void* p)
{
    std::ostringstream s;
    // Formats the address the same way dumpProc prints proc and signal addresses.
    s << p;
    return s.str();
}

class ModelProc : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These figures are what the tests expect as output rate, output width and context values.
        context.setSampleRate(48000);
        context.setVectorSize(64);
    }
    TWDSPContext context;
};
} // namespace

TEST_F(ModelProc, UnconnectedInputReadsNullInputAfterPrepare)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context);
    TWSignal in1(64), out1(16), out2(16);
    p->setOutput(1, &out1);
    p->setOutput(2, &out2);
    ASSERT_EQ(p->setInput(1, &in1), 0);
    EXPECT_EQ(p->getInput(2), nullptr);

    ASSERT_EQ(p->prepareToProcess(), 0);
    EXPECT_EQ(p->getInput(1), &in1);
    const TWSignal* in2 = p->getInput(2);
    // After prepare, an unconnected input points at the context's shared null input. Its mask is
    // 0, so any index reads element 0 (37 & 0 = 0), which is 0.0. hasInput is then true.
    EXPECT_EQ(in2, context.getNullInput());
    EXPECT_EQ(in2->mask, 0);
    EXPECT_EQ(in2->data[37 & in2->mask], 0.0f);
    EXPECT_TRUE(p->hasInput(2));
}

TEST_F(ModelProc, SetInputCodes)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context);
    TWSignal a(8), b(8);
    // Index 0 returns 0 but connects nothing. Index 3, past the two inputs, fails without growing
    // the list.
    EXPECT_EQ(p->setInput(0, &a), 0);
    EXPECT_EQ(p->getInput(1), nullptr);
    EXPECT_EQ(p->getInput(2), nullptr);
    EXPECT_EQ(p->setInput(3, &a), inputBoundsErr);
    EXPECT_EQ(p->getNumInputs(), 2u);
    EXPECT_EQ(p->setInput(2, &a), 0);
    // An occupied slot refuses a second signal and keeps the first one until clearInput frees it.
    EXPECT_EQ(p->setInput(2, &b), inputOccupiedErr);
    EXPECT_EQ(p->getInput(2), &a);
    p->clearInput(2);
    EXPECT_FALSE(p->hasInput(2));
    EXPECT_EQ(p->setInput(2, &b), 0);
    // clearInputs disconnects every slot but keeps the list length.
    p->clearInputs();
    EXPECT_EQ(p->getNumInputs(), 2u);
    EXPECT_FALSE(p->hasInput(1));
    EXPECT_FALSE(p->hasInput(2));
}

TEST_F(ModelProc, AccessBeyondTheListsPrintsAndFallsBackToNullSignals)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context, "two");
    {
        twtest::StdoutCapture cap;
        // An out-of-range index prints a message naming the proc and returns the context's null
        // input. Index 0 counts as out of range too.
        EXPECT_EQ(p->getInput(3), context.getNullInput());
        EXPECT_EQ(cap.text(), "TWProc::getInput: no input 3 of proc two!\n");
    }
    {
        twtest::StdoutCapture cap;
        EXPECT_EQ(p->getInput(3)->mask, 0);
        EXPECT_EQ(p->getOutput(5), context.getNullOutput());
        EXPECT_EQ(p->getInput(0), context.getNullInput());
        EXPECT_EQ(cap.text(), "TWProc::getInput: no input 3 of proc two!\n"
                              "TWProc::getOutput: no output 5 of proc two!\n"
                              "TWProc::getInput: no input 0 of proc two!\n");
    }
    // Without a context the fallbacks are still real signals.
    TwoInProc bare;
    twtest::StdoutCapture cap;
    // With no context the fallback is still a real zero constant signal, not null.
    const TWSignal* in = bare.getInput(1);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->mask, 0);
    EXPECT_EQ(in->data[0], 0.0f);
    ASSERT_NE(bare.getOutput(1), nullptr);
}

TEST_F(ModelProc, PrintErrTexts)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context, "x");
    // Codes 1 to 14 print their names. Every other code, including 0, negative codes and codes
    // from 15 up, prints "unknown error" with the number.
    const struct
    {
        int code;
        const char* text;
    } cases[] = {{1, "memErr"},
                 {2, "inputBoundsErr"},
                 {3, "inputOccupiedErr"},
                 {4, "inputRateErr"},
                 {5, "noInputErr"},
                 {6, "inputMismatchErr"},
                 {7, "fractionalBlockSizeErr"},
                 {8, "connectScopeErr"},
                 {9, "nameInUseErr"},
                 {10, "headNotContainerErr"},
                 {11, "nameNotFoundErr"},
                 {12, "fileOpenErr"},
                 {13, "newProcErr"},
                 {14, "docSyntaxErr"},
                 {0, "unknown error 0"},
                 {15, "unknown error 15"},
                 {19, "unknown error 19"},
                 {20, "unknown error 20"},
                 {-3, "unknown error -3"}};
    for (const auto& c : cases)
    {
        twtest::StdoutCapture cap;
        p->printErr(c.code);
        EXPECT_EQ(cap.text(), std::string("*** proc x error: ") + c.text + "\n") << c.code;
    }
}

TEST_F(ModelProc, PrepareSizesOutputsAndMendsANullOutput)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context, "mix");
    TWSignal o1(8), o3(8);
    p->setOutput(1, &o1);
    // Setting output 3 grows the list to three entries and leaves output 2 null.
    p->setOutput(3, &o3);
    ASSERT_EQ(p->getNumOutputs(), 3u);
    EXPECT_FALSE(p->hasOutput(2));
    // Clears the flag, so the check after prepare shows that prepare raises it again.
    p->takeParamsChanged();

    twtest::StdoutCapture cap;
    // Prepare reports the null output, gives each output the context's width (64) and rate
    // (48000), and raises the param-change flag.
    EXPECT_EQ(p->prepareToProcess(), 0);
    EXPECT_EQ(cap.text(), "TWProc::prepareToProcess: null output 2 for mix! \n");
    EXPECT_EQ(o1.width, 64);
    EXPECT_EQ(o3.width, 64);
    EXPECT_EQ(o1.rate, 48000);
    EXPECT_EQ(o3.rate, 48000);
    EXPECT_TRUE(p->getParamsChanged());
    // A later process writes output 2 into the context's scratch signal, never through null.
    EXPECT_EQ(p->getOutput(2), context.getNullOutput());

    // resize's result is prepare's result.
    p->resizeResult = memErr;
    // With resize failing, prepare returns memErr.
    EXPECT_EQ(p->prepareToProcess(), memErr);
}

TEST_F(ModelProc, PrepareWithoutContextFailsWithACode)
{
    TwoInProc bare;
    bare.setName(TWSymbol("lonely"));
    bare.resizeInputs(2);
    TWSignal o(8);
    bare.setOutput(1, &o);
    bare.takeParamsChanged();
    twtest::StdoutCapture cap;
    // Without a context, prepare fails early. No null input is filled in, outputs keep their width
    // of 8, and the flag stays cleared. The context getters fall back to -1, -1.0 and 0.
    EXPECT_EQ(bare.prepareToProcess(), noContextErr);
    EXPECT_EQ(cap.text(), "TWProc::prepareToProcess: no context for lonely!\n");
    EXPECT_EQ(bare.getInput(1), nullptr);
    EXPECT_EQ(o.width, 8);
    EXPECT_FALSE(bare.getParamsChanged());
    EXPECT_EQ(bare.getContextSampleRate(), -1);
    EXPECT_EQ(bare.getContextInvSampleRate(), -1.0f);
    EXPECT_EQ(bare.getContextVectorSize(), 0);
}

TEST_F(ModelProc, ContextFiguresComeFromTheContext)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context);
    EXPECT_EQ(p->getContext(), &context);
    EXPECT_EQ(p->getContextSampleRate(), 48000);
    EXPECT_EQ(p->getContextInvSampleRate(), 1.0f / 48000.0f);
    EXPECT_EQ(p->getContextVectorSize(), 64);
}

TEST_F(ModelProc, InputAndOutputIndicesOfFixedLists)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context, "f");
    EXPECT_EQ(p->getInputIndex(TWSymbol("in1")), 1u);
    EXPECT_EQ(p->getInputIndex(TWSymbol("in2")), 2u);
    EXPECT_EQ(p->getOutputIndex(TWSymbol("out")), 1u);
    EXPECT_EQ(p->getOutputIndex(TWSymbol("aux")), 2u);
    twtest::StdoutCapture cap;
    // An unknown name gives index 0 and prints a message. Output lookup prints a different text
    // from input lookup.
    EXPECT_EQ(p->getInputIndex(TWSymbol("in3")), 0u);
    EXPECT_EQ(p->getOutputIndex(TWSymbol("in1")), 0u);
    EXPECT_EQ(cap.text(), "TWProc::getInputIndex: proc f has no input in3\n"
                          "TWProc::getOutputIndex: null output index!\n");
}

TEST_F(ModelProc, InputAndOutputIndicesOfVariableLists)
{
    auto p = makeProc<VarProc>("model_test_var", &context, "v");
    EXPECT_EQ(p->getNumInputs(), 0u);
    EXPECT_EQ(p->getNumOutputs(), 0u);
    // A variable list takes the number after '#', or the whole name if it is all digits. A name
    // with no number, such as "x", gives 0.
    EXPECT_EQ(p->getInputIndex(TWSymbol("x#3")), 3u);
    EXPECT_EQ(p->getInputIndex(TWSymbol("3")), 3u);
    EXPECT_EQ(p->getOutputIndex(TWSymbol("anything#7")), 7u);
    twtest::StdoutCapture cap;
    EXPECT_EQ(p->getInputIndex(TWSymbol("x")), 0u);
    EXPECT_EQ(cap.text(), "TWProc::getInputIndex: proc v has no input x\n");
}

TEST_F(ModelProc, OutputNames)
{
    auto f = makeProc<TwoInProc>("model_test_two_in", &context);
    EXPECT_EQ(f->getOutputName(1), TWSymbol("out"));
    EXPECT_EQ(f->getOutputName(2), TWSymbol("aux"));
    // Past the class's names the result is a null symbol. A variable class names each output by
    // its number.
    EXPECT_TRUE(f->getOutputName(3).isNull());
    f->resizeOutputs(1);
    EXPECT_TRUE(f->getOutputName(2).isNull()); // beyond the outputs array
    auto v = makeProc<VarProc>("model_test_var", &context);
    EXPECT_EQ(v->getOutputName(4), TWSymbol("4"));
}

TEST_F(ModelProc, GrowAndResizeInputs)
{
    auto p = makeProc<VarProc>("model_test_var", &context);
    TWSignal s(8);
    p->resizeInputs(4);
    ASSERT_EQ(p->setInput(3, &s), 0);
    // growInputs never shrinks the list, while resizeInputs can.
    p->growInputs(2);
    EXPECT_EQ(p->getNumInputs(), 4u);
    EXPECT_EQ(p->getInput(3), &s);
    p->resizeInputs(2);
    EXPECT_EQ(p->getNumInputs(), 2u);
    p->growInputs(5);
    EXPECT_EQ(p->getNumInputs(), 5u);
    EXPECT_FALSE(p->hasInput(3)); // dropped entries come back unconnected
    p->setOutput(0, &s);          // names no output: nothing happens
    EXPECT_EQ(p->getNumOutputs(), 0u);
}

TEST_F(ModelProc, ClassCountsAndParamKnowledge)
{
    auto f = makeProc<TwoInProc>("model_test_two_in", &context);
    auto v = makeProc<VarProc>("model_test_var", &context);
    EXPECT_EQ(f->getClassInputCount(), 2u);
    EXPECT_EQ(f->getClassOutputCount(), 2u);
    EXPECT_EQ(v->getClassInputCount(), 0u);
    EXPECT_EQ(v->getClassOutputCount(), 0u);
    EXPECT_TRUE(f->hasParam(TWSymbol("gain")));
    EXPECT_FALSE(f->hasParam(TWSymbol("nope")));
    EXPECT_TRUE(v->hasParam(TWSymbol("nope")));
    EXPECT_EQ(f->getClassName(), TWSymbol("model_test_two_in"));
}

TEST_F(ModelProc, EverySetParamRaisesTheFlagAndProcessTakesItOnce)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context);
    // The flag is raised at construction. Each raise leads to exactly one param update in the next
    // process call, which paramUpdates counts.
    EXPECT_TRUE(p->getParamsChanged()); // after construction
    p->process(1);
    EXPECT_EQ(p->paramUpdates, 1);
    p->process(1);
    EXPECT_EQ(p->paramUpdates, 1);

    p->setParam(TWSymbol("time"), 0.5f);
    EXPECT_TRUE(p->getParamsChanged());
    p->process(1);
    EXPECT_EQ(p->paramUpdates, 2);

    twtest::StdoutCapture cap;
    p->setParam(TWSymbol("bogus"), 1.0f); // rejected by the class, flag raised all the same
    EXPECT_TRUE(p->getParamsChanged());
    EXPECT_EQ(cap.text(), "SymbolMappedArray::operator[]: bogus key bogus!\n");
}

TEST_F(ModelProc, ClearOutputsAndStateLeavesOutputsFreshThenClears)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context);
    TWSignal o1(8), o2(8);
    o1.fill(3.0f);
    o2.fill(4.0f);
    o2.mask = 0;
    p->setOutput(1, &o1);
    p->setOutput(2, &o2);
    // This leaves output 3 null. clearOutputsAndState skips it, zeroes outputs 1 and 2, sets their
    // masks back to -1 and calls the class's clear hook once.
    p->setOutput(4, &o1); // output 3 stays null
    p->clearOutputsAndState();
    EXPECT_EQ(p->clearCalls, 1);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(o1.data[i], 0.0f);
        EXPECT_EQ(o2.data[i], 0.0f);
    }
    EXPECT_EQ(o2.mask, -1); // full again, as a fresh signal
}

TEST_F(ModelProc, EnabledFlag)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context);
    EXPECT_TRUE(p->isEnabled());
    p->setEnabled(false);
    EXPECT_FALSE(p->isEnabled());
}

TEST_F(ModelProc, DumpProcAndDumpParamsFormats)
{
    auto p = makeProc<TwoInProc>("model_test_two_in", &context, "d");
    TWSignal in1(8), o1(8);
    p->setInput(1, &in1);
    p->setOutput(1, &o1);
    // Output 2 uses the context's null output, which dumpProc prints as "(null)", the same as the
    // null input that prepare gives input 2.
    p->setOutput(2, context.getNullOutput());
    p->prepareToProcess();
    const std::string self = addressText(p.get());
    {
        twtest::StdoutCapture cap;
        p->dumpProc(1);
        EXPECT_EQ(cap.text(), "  | d (model_test_two_in " + self + ")\n" + "  | inputs: [1] (" +
                                  addressText(&in1) + ")  [2] (null)  \n" + "  | outputs: [1] (" +
                                  addressText(&o1) + ")  [2] (null)  \n");
    }
    {
        twtest::StdoutCapture cap;
        // At level 0 the line starts directly with the name, with no indent or bar.
        p->dumpProc(0);
        const std::string t = cap.text();
        EXPECT_EQ(t.substr(0, 2), "d ");
    }
    {
        twtest::StdoutCapture cap;
        p->dumpProc(20); // the indent never exceeds its 45 characters
        const std::string t = cap.text();
        EXPECT_EQ(t.substr(0, 45), std::string(43, ' ') + "| ");
        EXPECT_EQ(t[45], 'd');
    }
    {
        auto v = makeProc<VarProc>("model_test_var", &context, "e");
        twtest::StdoutCapture cap;
        // Empty lists print "(none)".
        v->dumpProc(0);
        EXPECT_EQ(cap.text(),
                  "e (model_test_var " + addressText(v.get()) + ")\ninputs: (none)\noutputs: (none)\n");
    }
    p->setParam(TWSymbol("gain"), 0.5f);
    p->setParam(TWSymbol("time"), 2.0f);
    twtest::StdoutCapture cap;
    p->dumpParams();
    // Params print in class order, gain then time, and 2.0 prints as "2".
    EXPECT_EQ(cap.text(), "model_test_two_in(" + self + ") params:--------\n[gain : 0.5] [time : 2] \n");
}
