// Publishing inputs, outputs, params and monitor signals; routing params by path.

#include "ContainerTestProcs.h"

#include "dsp/engine/TWProcFactory.h"
#include "dsp/engine/TWProcRingBuffer.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace cttest;

namespace
{
// An input or output alias used twice is refused with a line naming it, as a proc name is: the first
// declaration keeps the alias, and the second proc is left unconnected rather than taking it over.
TEST(ContainerPublish, DuplicateAliasIsRefusedAndTheFirstKept)
{
    Root root;
    root.setName(TWSymbol("root"));
    twtest::StdoutCapture cap;
    // a in1 as x is kept, while a in2 as x and b in as x are refused. b in as 1 becomes input 2.
    // Output o is kept for a and refused for b.
    build(root, R"(<rootproc><proc class="test_add" name="a"/><proc class="test_thru" name="b"/>
        <input proc="a" input="in1" alias="x"/><input proc="a" input="in2" alias="x"/>
        <input proc="b" input="in" alias="x"/><input proc="b" input="in" alias="1"/>
        <output proc="a" output="out" alias="o"/><output proc="b" output="out" alias="o"/></rootproc>)");
    EXPECT_EQ(cap.text(), "TWProcContainer::publishInput: alias x already in use!\n"
                          "TWProcContainer::publishInput: alias x already in use!\n"
                          "TWProcContainer::publishOutput: alias o already in use!\n");
    ASSERT_EQ(root.getNumPublishedInputs(), 2);
    // The first declaration keeps alias x, pointing at a's input 1.
    EXPECT_EQ(root.publishedInputs[0]->proc, root.getProc(TWPath("a")));
    EXPECT_EQ(root.publishedInputs[0]->procIndex, 1);
    EXPECT_EQ(root.publishedInputs[1]->index, 2);
    EXPECT_EQ(root.publishedInputs[1]->proc, root.getProc(TWPath("b")));
    ASSERT_EQ(root.getNumPublishedOutputs(), 1);
    EXPECT_EQ(root.publishedOutputs[0]->proc, root.getProc(TWPath("a")));
    // Lookups by alias give one-based indexes: x is 1 and 1 is 2.
    EXPECT_EQ(root.getInputIndex(TWSymbol("x")), 1u);
    EXPECT_EQ(root.getInputIndex(TWSymbol("1")), 2u);
    EXPECT_EQ(root.getOutputIndex(TWSymbol("o")), 1u);
    EXPECT_EQ(root.getNumInputs(), 2u);
    EXPECT_EQ(root.getNumOutputs(), 1u);

    twtest::StdoutCapture missing;
    // An unknown alias gives index 0 and prints a line, and an unknown output index gives an empty
    // symbol.
    EXPECT_EQ(root.getInputIndex(TWSymbol("2")), 0u);
    EXPECT_EQ(root.getOutputIndex(TWSymbol("2")), 0u);
    EXPECT_EQ(root.getOutputName(2), TWSymbol());
    EXPECT_EQ(missing.text(), "getInputIndex: input []#2 of proc root not found\n"
                              "TWProcContainer::getOutputIndex: output []#2 of proc root not found\n"
                              "TWProcContainer::getOutputName: output 2 not found!\n");
}

TEST(ContainerPublish, MissingInputOrProcPublishesNothing)
{
    Root root;
    root.setName(TWSymbol("root"));
    root.addProc(TWSymbol("test_thru"), TWSymbol("a"));
    twtest::StdoutCapture cap;
    // Unknown port names on a known proc print the proc's lookup line and then the container's
    // error line with its code.
    root.publishInput(TWPath("a"), TWSymbol("nope"), TWSymbol("1"));
    root.publishOutput(TWPath("a"), TWSymbol("nope"), TWSymbol("1"));
    // An unknown proc, or a path through a proc that is not a container, prints a not-found line.
    root.publishInput(TWPath("b"), TWSymbol("in"), TWSymbol("1"));
    root.publishOutput(TWPath("b"), TWSymbol("out"), TWSymbol("1"));
    root.publishInput(TWPath("a/b"), TWSymbol("in"), TWSymbol("1"));
    EXPECT_EQ(cap.text(), "TWProc::getInputIndex: proc a has no input nope\n"
                          "*** proc root error: unknown error 19\n"
                          "TWProc::getOutputIndex: null output index!\n"
                          "*** proc root error: unknown error 19\n"
                          "TWProcContainer::publishInput: proc b not found!\n"
                          "TWProcContainer::publishOutput: proc b not found!\n"
                          "ack, head proc in name is not container!\n"
                          "TWProcContainer::publishInput: proc a/b not found!\n");
    // None of the five calls publishes anything, so the input count stays at 0.
    EXPECT_EQ(root.getNumPublishedInputs(), 0);
    EXPECT_EQ(root.getNumPublishedOutputs(), 0);
    EXPECT_EQ(root.getNumInputs(), 0u);
}

TEST(ContainerPublish, SetInputForwardsToThePublishedProc)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_add" name="a"/><proc class="test_thru" name="t"/>
        <input proc="a" input="in2" alias="x"/><output proc="t" output="out" alias="y"/></rootproc>)");
    TWSignal constant;
    constant.mask = 0;
    constant.data[0] = 0.5f;
    // Index 0 is accepted with 0 but connects nothing, as a's in2 stays unset.
    EXPECT_EQ(root.setInput(0, &constant), 0);
    EXPECT_FALSE(root.getProc(TWPath("a"))->hasInput(2));
    EXPECT_EQ(root.setInput(1, &constant), 0);
    EXPECT_EQ(root.getProc(TWPath("a"))->getInput(2), &constant); // the constant itself, no copy
    // Setting the same input twice gives inputOccupiedErr, and an index past the published ones
    // gives inputBoundsErr.
    EXPECT_EQ(root.setInput(1, &constant), inputOccupiedErr);
    EXPECT_EQ(root.setInput(2, &constant), inputBoundsErr);
    // After growInputs(3), index 2 is in bounds but still unpublished, so the result becomes
    // noInputErr.
    root.growInputs(3);
    EXPECT_EQ(root.setInput(2, &constant), noInputErr);
    // Clearing a container input also frees the inner input, so it can be set again.
    root.clearInput(1);
    EXPECT_FALSE(root.getProc(TWPath("a"))->hasInput(2));
    TWSignal other;
    EXPECT_EQ(root.setInput(1, &other), 0);
    EXPECT_EQ(root.getProc(TWPath("a"))->getInput(2), &other);

    EXPECT_EQ(root.getOutputIndex(TWSymbol("y")), 1u);
    EXPECT_EQ(root.getOutputName(1), TWSymbol("y"));
    EXPECT_EQ(root.getNumOutputs(), 1u);
}

// An input beyond the published ones is refused with a message and a code, never followed.
TEST(ContainerPublish, InputsBeyondThePublishedOnes)
{
    Root root;
    root.setName(TWSymbol("root"));
    build(root, R"(<rootproc><proc class="test_thru" name="a"/>
        <proc class="container" name="sub"><proc class="test_thru" name="t"/>
            <input proc="t" input="in" alias="1"/></proc></rootproc>)");
    twtest::StdoutCapture cap;
    // The sub publishes only input 1, so a pipe into its input 2 fails with a nonzero result and
    // two lines.
    EXPECT_NE(root.addPipe(TWPath("a"), TWSymbol("out"), TWPath("sub"), TWSymbol("2")), 0);
    EXPECT_EQ(cap.text(), "getInputIndex: input []#2 of proc sub not found\n"
                          "TWProcContainer::addPipe failed: no dest input []#2\n");
    twtest::StdoutCapture cap2;
    // Of the four codes, only noInputErr prints a line. indexZeroErr for port 0 and
    // connectScopeErr for a proc inside the sub are returned silently.
    EXPECT_EQ(root.connectProcs(root.getProc(TWPath("a")), 1, root.getProc(TWPath("sub")), 3), noInputErr);
    EXPECT_EQ(root.connectProcs(root.getProc(TWPath("a")), 0, root.getProc(TWPath("sub")), 1), indexZeroErr);
    EXPECT_EQ(root.connectProcs(root.getProc(TWPath("a")), 1, root.getProc(TWPath("sub/t")), 1),
              connectScopeErr);
    EXPECT_EQ(cap2.text(), "*** proc root error: noInputErr\n");
}

TEST(ContainerPublish, PublishedParamsSetAndRoute)
{
    events().clear();
    Root root;
    root.setName(TWSymbol("root"));
    // level sets p's gain and also q's frequency, with zero threshold 0.5 and default 0.8. own
    // targets the container itself.
    build(root, R"(<rootproc><proc class="test_probe" name="p"/><proc class="test_probe" name="q"/>
        <param proc="p" param="gain" alias="level"><range zt="0.5"/><default value="0.8"/>
            <alsosets proc="q" param="frequency"/></param>
        <param proc="this" param="mine" alias="own"/>
        </rootproc>)");
    // The default went to both targets, the first target first.
    ASSERT_EQ(events().size(), 4u);
    // Events 2 and 3 are the default 0.8 sent to p's gain and then to q's frequency.
    EXPECT_EQ(events()[2].proc, "p");
    EXPECT_EQ(events()[2].param, "gain");
    EXPECT_EQ(events()[2].value, 0.8f);
    EXPECT_EQ(events()[3].proc, "q");
    EXPECT_EQ(events()[3].param, "frequency");

    events().clear();
    // 0.5 is at or below the zero threshold, so 0 is stored and sent to both targets.
    root.setPublishedParam(0, 0.5f); // at the zero threshold: 0 is stored and routed
    EXPECT_EQ(root.getParam(0), 0.0f);
    EXPECT_EQ(root.getProc(TWPath("p"))->getParam(TWSymbol("gain")), 0.0f);
    EXPECT_EQ(root.getProc(TWPath("q"))->getParam(TWSymbol("frequency")), 0.0f);
    root.setPublishedParam(0, 0.51f);
    EXPECT_EQ(root.getParam(TWSymbol("level")), 0.51f);
    // Each set routes to two targets, so the two calls give four events.
    EXPECT_EQ(events().size(), 4u);

    events().clear();
    // Index 2 equals the number of published params, so it and -1 are ignored with no event.
    root.setPublishedParam(2, 1.0f); // the count: ignored
    root.setPublishedParam(-1, 1.0f);
    EXPECT_TRUE(events().empty());

    root.setPublishedParam(1, 0.25f);
    EXPECT_EQ(root.getParam(TWSymbol("own")), 0.25f);          // the published value
    EXPECT_EQ(root.TWProc::getParam(TWSymbol("mine")), 0.25f); // routed to the container itself
    EXPECT_EQ(root.getParam(TWSymbol("ratio")), 1.0f);         // no published param of that alias

    twtest::StdoutCapture cap;
    // An index out of range reads 0 with one line, while getParamPtr gives null silently in both
    // cases.
    EXPECT_EQ(root.getParam(5), 0.0f);
    EXPECT_EQ(root.getParamPtr(5), nullptr);
    EXPECT_EQ(root.getParamPtr(-1), nullptr);
    EXPECT_EQ(cap.text(), "TWProcContainer::getParam *** param index out of range!\n");
}

// A published param holds to its range and ignores NaN; its targets get what it holds.
TEST(ContainerPublish, PublishedParamHoldsToItsRangeAndIgnoresNaN)
{
    Root root;
    // The range is -1 to 2, with a default of 0.5.
    build(root, R"(<rootproc><proc class="test_probe" name="p"/>
        <param proc="p" param="gain" alias="g"><range low="-1" high="2"/><default value="0.5"/></param></rootproc>)");
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        // Each value is set in turn. NaN keeps the 1.5 from the step before, while infinities and
        // huge values clamp to 2 or -1.
        float set, held;
    } cases[] = {{inf, 2.0f},   {1.5f, 1.5f},    {std::numeric_limits<float>::quiet_NaN(), 1.5f},
                 {3e38f, 2.0f}, {-3e38f, -1.0f}, {-inf, -1.0f},
                 {0.25f, 0.25f}};
    for (const auto& c : cases)
    {
        root.setPublishedParam(0, c.set);
        EXPECT_EQ(root.getParam(0), c.held) << c.set;
        EXPECT_EQ(root.getProc(TWPath("p"))->getParam(TWSymbol("gain")), c.held) << c.set;
    }
}

TEST(ContainerPublish, RouteParamByPath)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_thru" name="t"/>
        <proc class="container" name="reverb"><proc class="test_probe" name="brightness"/></proc></rootproc>)");
    twtest::StdoutCapture cap;
    // The path goes into reverb, and "this" routes to the root itself.
    root.routeParam(TWPath("reverb/brightness"), TWSymbol("gain"), 0.3f);
    root.routeParam(TWPath("this"), TWSymbol("level"), 0.7f);
    // nowhere does not exist, and t is no container, so t/x cannot be followed.
    root.routeParam(TWPath("nowhere/brightness"), TWSymbol("gain"), 1.0f);
    root.routeParam(TWPath("t/x"), TWSymbol("gain"), 1.0f);
    root.routeParam(TWPath("reverb/none"), TWSymbol("gain"), 1.0f);
    // Each failing path prints one line and routes nothing; the two good ones land.
    EXPECT_EQ(cap.text(), "TWProcContainer::routeParam: proc nowhere not found! \n"
                          "ack, head proc in param address is not container!\n"
                          "TWProcContainer::routeParam: proc none not found! \n");
    EXPECT_EQ(root.getProc(TWPath("reverb/brightness"))->getParam(TWSymbol("gain")), 0.3f);
    EXPECT_EQ(root.getParam(TWSymbol("level")), 0.7f);
}

TEST(ContainerPublish, ParamWithThisPrefersARealProcNamedThis)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_probe" name="this"/></rootproc>)");
    // A proc actually named "this" takes the param, not the container.
    root.routeParam(TWPath("this"), TWSymbol("gain"), 0.6f);
    EXPECT_EQ(root.getProc(TWPath("this"))->getParam(TWSymbol("gain")), 0.6f);
}

TEST(ContainerPublish, SignalTapGoesRightAfterItsSourceInsideTheSubContainer)
{
    Root root;
    // The signal names reverb/sum, so its tap is added inside reverb, right after sum and before
    // z.
    build(root, R"(<rootproc><proc class="container" name="reverb">
            <proc class="test_thru" name="a"/><proc class="test_thru" name="sum"/><proc class="test_thru" name="z"/>
        </proc><signal proc="reverb/sum" output="out" alias="scope"/></rootproc>)");
    auto* reverb = procAs<TWProcContainer>(root, "reverb");
    std::vector<std::string> names;
    for (const auto& p : reverb->getProcs())
        names.push_back(p->getName().toString());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "sum", "scope", "z"}));
    auto* tap = procAs<TWProcRingBuffer>(root, "reverb/scope");
    ASSERT_NE(tap, nullptr);
    // The tap is a ring buffer made with length 0.1 and mode 2.
    EXPECT_FLOAT_EQ(tap->getParam(TWSymbol("length")), 0.1f);
    EXPECT_EQ(tap->getParam(TWSymbol("mode")), 2.0f);
    // The root's signalMap holds the alias scope with one tap, even though the tap lives inside
    // reverb.
    ASSERT_EQ(root.signalMap.count(TWSymbol("scope")), 1u);
    EXPECT_EQ(root.signalMap[TWSymbol("scope")].size(), 1u);
}

// Voices of a "#*" signal: taps run after the source in the order 3, 2, 1 and read interleaved.
TEST(ContainerPublish, MultiVoiceSignal)
{
    Root root(64);
    twtest::StdoutCapture cap;
    // "#*" on both sides makes one tap per output of v, each named with its voice number.
    build(root, R"(<rootproc><proc class="test_voices" name="v"/>
        <signal proc="v" output="out#*" alias="mon#*"/></rootproc>)");
    // Building prints this one lookup line for the wildcard output.
    EXPECT_EQ(cap.text(), "TWProc::getOutputIndex: null output index!\n");
    std::vector<std::string> names;
    for (const auto& p : root.getProcs())
        names.push_back(p->getName().toString());
    // Taps follow v in the order 3, 2, 1, each inserted right after the source.
    EXPECT_EQ(names, (std::vector<std::string>{"v", "mon#3", "mon#2", "mon#1"}));

    root.compile();
    ASSERT_EQ(root.prepare(), 0);
    root.process(64);

    TWSignal out(64);
    // Three voices are read. Position j comes from voice j % 3 + 1 and holds that voice × 1000 +
    // j; position 4, for example, comes from voice 2 and holds 2004.
    ASSERT_EQ(root.readPublishedSignal(TWSymbol("mon"), out), 3);
    // Voice i fills the positions i, i + 3, ... each with its own sample of that position.
    for (int j = 0; j < 64; ++j)
        ASSERT_EQ(out.data[j], static_cast<float>((j % 3 + 1) * 1000 + j)) << j;

    // With voice 2 off, only voices 1 and 3 interleave. In the second vector, position 0 is 1000 +
    // 64 and position 1 is voice 3's sample 1, 3001 + 64.
    root.getProc(TWPath("mon#2"))->setEnabled(false);
    root.process(64);
    EXPECT_EQ(root.readPublishedSignal(TWSymbol("mon"), out), 2);
    EXPECT_EQ(out.data[0], 1000.0f + 64.0f);
    EXPECT_EQ(out.data[1], 3001.0f + 64.0f);
    // The mask is set to -1 on return.
    EXPECT_EQ(out.mask, -1);
    // The numbered alias is not what the map holds.
    EXPECT_EQ(root.readPublishedSignal(TWSymbol("mon#1"), out), 0);
}

TEST(ContainerPublish, VariableOutputsGiveFourTaps)
{
    Root root;
    // test_multi's four outputs give four taps under alias s.
    build(root, R"(<rootproc><proc class="test_multi" name="m"/>
        <signal proc="m" output="out#*" alias="s#*"/></rootproc>)");
    // m plus its four taps makes five procs.
    EXPECT_EQ(root.getNumProcs(), 5);
    EXPECT_EQ(root.signalMap[TWSymbol("s")].size(), 4u);
}

TEST(ContainerPublish, HalfWildcardMakesTapsButPublishesNothing)
{
    Root root;
    // A wildcard on only one side still makes taps: mon#1 and onward for the output, and one
    // literally named "one#*" for the alias.
    build(root, R"(<rootproc><proc class="test_voices" name="v"/>
        <signal proc="v" output="out#*" alias="mon"/><signal proc="v" output="out#1" alias="one#*"/></rootproc>)");
    EXPECT_NE(root.getProc(TWPath("mon#1")), nullptr);
    EXPECT_NE(root.getProc(TWPath("one#*")), nullptr);
    // Neither half-wildcard signal enters signalMap.
    EXPECT_TRUE(root.signalMap.empty());
}

TEST(ContainerPublish, SignalFailures)
{
    Root root;
    root.setName(TWSymbol("root"));
    twtest::StdoutCapture cap;
    // x does not exist, t/y goes through a non-container, and alias t is already t's own name.
    build(root, R"(<rootproc><proc class="test_thru" name="t"/>
        <signal proc="x" output="out" alias="s1"/>
        <signal proc="t/y" output="out" alias="s2"/>
        <signal proc="t" output="out" alias="t"/></rootproc>)");
    // Each unresolved source prints two lines, one when adding and one when gathering. The tap
    // named t is refused by addProc.
    EXPECT_EQ(cap.text(), "TWProcContainer::addSignalBuffers: proc x not found! \n"
                          "TWProcContainer::gatherSignalBuffers: proc x not found! \n"
                          "TWProcContainer::addSignalBuffers: ack, head proc t is not container!\n"
                          "TWProcContainer::gatherSignalBuffers: ack, head proc t is not container!\n"
                          "TWProcContainer: addProc: name t already in use!\n");
    // The alias names the source itself; it is no tap, so reading it gives no voice.
    TWSignal out(16);
    out.data[3] = 9.0f;
    out.mask = 0;
    // Reading still clears the output, leaving data at 0 and mask at -1, and gives 0 voices.
    EXPECT_EQ(root.readPublishedSignal(TWSymbol("t"), out), 0);
    EXPECT_EQ(out.data[3], 0.0f);
    EXPECT_EQ(out.mask, -1);
}

TEST(ContainerPublish, UnpublishedAliasReadsNothingWithTheSignalCleared)
{
    Root root;
    // The output is filled with ones and mask 0, so the clearing below can be seen.
    TWSignal out(32);
    for (int i = 0; i < 32; ++i)
        out.data[i] = 1.0f;
    out.mask = 0;
    // An alias never published gives 0 voices, and all data is zeroed with mask -1.
    EXPECT_EQ(root.readPublishedSignal(TWSymbol("nothing"), out), 0);
    EXPECT_EQ(out.mask, -1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out.data[i], 0.0f);
}

TEST(ContainerPublish, ResamplingContainerNamesItsResamplers)
{
    TWProcFactory& f = TWProcFactory::theFactory();
    // The test is skipped when the resampler classes are not registered with the factory.
    if (!f.isRegistered(TWSymbol("upsample")) || !f.isRegistered(TWSymbol("downsample")))
        GTEST_SKIP() << "resampler procs not linked";
    Root root;
    build(root, R"(<rootproc><proc class="container" name="reverb" ratio="2">
            <proc class="test_thru" name="t"/>
            <input proc="t" input="in" alias="1"/><output proc="t" output="out" alias="1"/></proc>
        <proc class="container" name="x#2" ratio="2"><proc class="test_thru" name="t"/>
            <input proc="t" input="in" alias="1"/><output proc="t" output="out" alias="1"/></proc>
        </rootproc>)");
    auto* sub = procAs<TWProcContainer>(root, "reverb");
    ASSERT_NE(sub, nullptr);
    // With ratio 2, the published input goes through an upsample proc named after the container
    // and the input number, and namedProc keeps the inner t.
    const auto in = sub->getPublishedInput(1);
    EXPECT_EQ(in->proc->getName(), TWSymbol("reverb_resamp_in1"));
    EXPECT_EQ(in->proc->getClassName(), TWSymbol("upsample"));
    EXPECT_EQ(in->proc->getParam(TWSymbol("ratio")), 2.0f);
    EXPECT_EQ(in->namedProc, root.getProc(TWPath("reverb/t")));
    const auto out = sub->getPublishedOutput(1);
    EXPECT_EQ(out->proc->getName(), TWSymbol("reverb_resamp_out1"));
    EXPECT_EQ(out->proc->getClassName(), TWSymbol("downsample"));
    EXPECT_EQ(out->namedProc, root.getProc(TWPath("reverb/t")));
    // For "x#2", the resampler names use only the part before '#', giving x_resamp_in1 and
    // x_resamp_out1.
    auto* x = procAs<TWProcContainer>(root, "x#2");
    EXPECT_EQ(x->getPublishedInput(1)->proc->getName(), TWSymbol("x_resamp_in1"));
    EXPECT_EQ(x->getPublishedOutput(1)->proc->getName(), TWSymbol("x_resamp_out1"));
}
} // namespace
