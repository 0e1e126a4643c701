// Compiling: op list, signal lifetimes, lane packing over pooled buffers, connections.

#include "ContainerTestProcs.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <set>

using namespace cttest;

namespace
{
// Builds a description of n procs of class cls, named p0 to p(n-1), each piped from out to the
// next one's in. For n = 3 that gives p0, p1 and p2 with the pipes p0 to p1 and p1 to p2; for n of
// 0 or 1 no connect element is written.
std::string chain(int n, const char* cls = "test_thru")
{
    std::string text = "<rootproc>";
    for (int i = 0; i < n; ++i)
        text += "<proc class=\"" + std::string(cls) + "\" name=\"p" + std::to_string(i) + "\"/>";
    // The bound i + 1 < n stops one short, so the last proc gets no outgoing pipe, and with n = 0
    // the loop does not run at all.
    for (int i = 0; i + 1 < n; ++i)
        text += "<connect from=\"p" + std::to_string(i) + "\" output=\"out\" to=\"p" + std::to_string(i + 1) +
                "\" input=\"in\"/>";
    return text + "</rootproc>";
}

// Looks up a proc by path relative to container c, so nested names such as "sub/g" can be given as
// one string.
TWProcPtr proc(TWProcContainer& c, const std::string& path) { return c.getProc(TWPath(path.c_str())); }

// Signal A (p0 to p1) lives over ops 0 to 1 and signal B (p1 to p2) over ops 1 to 2. Both are live
// at op 1, where p1 reads A while writing B, so they cannot share a buffer. That is why two pool
// buffers are needed and A and B differ.
TEST(ContainerCompile, ChainOfThreeUsesTwoBuffers)
{
    Root root;
    build(root, chain(3));
    // A well-formed chain must compile without printing any line.
    twtest::StdoutCapture cap;
    EXPECT_EQ(root.compile(), 0);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(root.getOps().size(), 3u);
    EXPECT_EQ(root.getNumPoolBuffers(), 2);
    TWSignal* a = proc(root, "p0")->getOutput(1);
    TWSignal* b = proc(root, "p1")->getOutput(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(proc(root, "p1")->getInput(1), a);
    EXPECT_EQ(proc(root, "p2")->getInput(1), b);
    // p2 has no consumer, so it writes to the container's null output and takes no pool buffer.
    EXPECT_EQ(proc(root, "p2")->getOutput(1), root.getNullOutput()); // feeds nothing
    // After compile alone the root is not ready; the tests that run audio call prepare after
    // compile and before process.
    EXPECT_FALSE(root.isReady());
}

// In a chain, signal k lives from op k to op k + 1, so signals k and k + 2 never overlap and two
// lanes alternate. For n = 9 that is eight signals on two buffers, with p2's output back in p0's
// lane.
TEST(ContainerCompile, LongChainStaysOnTwoBuffers)
{
    for (int n : {4, 9})
    {
        Root root;
        build(root, chain(n));
        root.compile();
        EXPECT_EQ(root.getNumPoolBuffers(), 2) << n;
        // The third signal joins the first one's lane.
        EXPECT_EQ(proc(root, "p2")->getOutput(1), proc(root, "p0")->getOutput(1));
    }
}

// src's one output feeds both a and b, so both inputs must point at the same signal object rather
// than at copies.
TEST(ContainerCompile, FanOutSharesOneSignal)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_thru" name="src"/><proc class="test_thru" name="a"/>
        <proc class="test_thru" name="mid"/><proc class="test_thru" name="b"/>
        <connect from="src" output="out" to="a" input="in"/><connect from="src" output="out" to="b" input="in"/>
        <connect from="a" output="out" to="mid" input="in"/></rootproc>)");
    root.compile();
    const TWSignal* s = proc(root, "src")->getOutput(1);
    EXPECT_EQ(proc(root, "a")->getInput(1), s);
    EXPECT_EQ(proc(root, "b")->getInput(1), s);
    // The shared signal lives until b (position 3), so a's output (1 to 2) cannot take its buffer.
    EXPECT_NE(proc(root, "a")->getOutput(1), s);
    // src's signal lives over ops 0 to 3 and a's output over ops 1 to 2, giving two lanes. mid and
    // b feed nothing and write to the null output, so no third buffer appears.
    EXPECT_EQ(root.getNumPoolBuffers(), 2);
}

// A published output must stay valid after the last op, so its lifetime is stretched to the end of
// the op list.
TEST(ContainerCompile, PublishedOutputLivesToTheEnd)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_thru" name="a"/><proc class="test_thru" name="p"/>
        <proc class="test_thru" name="b"/><proc class="test_thru" name="c"/><proc class="test_thru" name="d"/>
        <connect from="a" output="out" to="p" input="in"/><connect from="p" output="out" to="b" input="in"/>
        <connect from="b" output="out" to="c" input="in"/><connect from="c" output="out" to="d" input="in"/>
        <output proc="p" output="out" alias="1"/></rootproc>)");
    root.compile();
    TWSignal* published = proc(root, "p")->getOutput(1);
    EXPECT_EQ(root.getOutput(1), published);
    // Ending at b, p's signal would hand its buffer to c's output; living to the end it cannot.
    EXPECT_NE(proc(root, "c")->getOutput(1), published);
    EXPECT_NE(proc(root, "b")->getOutput(1), published);
    // a to p lives over ops 0 to 1 and p's signal over ops 1 to the end. b's output (2 to 3)
    // reuses a's lane. c's output (3 to 4) overlaps b's at op 3 and cannot take p's lane, so a
    // third buffer is made.
    EXPECT_EQ(root.getNumPoolBuffers(), 3);
}

// Only a to b makes a signal. c and g feed nothing, and g's input comes from outside through the
// published input, so the pool holds one buffer.
TEST(ContainerCompile, PublishedInputTakesNoBuffer)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_thru" name="a"/><proc class="test_thru" name="b"/>
        <proc class="test_thru" name="c"/><proc class="test_gain" name="g"/>
        <connect from="a" output="out" to="b" input="in"/>
        <input proc="g" input="in" alias="1"/></rootproc>)");
    root.compile();
    EXPECT_EQ(root.getNumPoolBuffers(), 1);
    // Compile leaves the published input unset; it is filled only when the container's setInput is
    // called.
    EXPECT_FALSE(proc(root, "g")->hasInput(1)); // reached only by the container's setInput
}

// Signals are visited in name order: A, B, BA, C ... so BA (the 27th) is packed third.
TEST(ContainerCompile, MoreThan26SignalsAreVisitedInNameOrder)
{
    // Six test_multi procs whose numbered ports carry the pipes built below.
    std::string text = R"(<rootproc><proc class="test_multi" name="p0"/><proc class="test_multi" name="p1"/>
        <proc class="test_multi" name="p2"/><proc class="test_multi" name="p3"/>
        <proc class="test_multi" name="p4"/><proc class="test_multi" name="p5"/>)";
    // Builds a connect element between numbered ports, out#k of one proc to in#k of another. The
    // lane comments below give each signal's name and its op interval.
    auto pipe = [](const char* from, int out, const char* to, int in)
    {
        return "<connect from=\"" + std::string(from) + "\" output=\"out#" + std::to_string(out) +
               "\" to=\"" + to + "\" input=\"in#" + std::to_string(in) + "\"/>";
    };
    text += pipe("p0", 1, "p1", 1); // A  [0, 1]
    text += pipe("p0", 2, "p1", 2); // B  [0, 1]
    text += pipe("p2", 1, "p3", 1); // C  [2, 3]
    // Twenty-three pipes from p4 to p5 fill the names D to Z. With A, B and C that makes 26
    // signals, so the next one is named BA.
    for (int k = 1; k <= 23; ++k)
        text += pipe("p4", k, "p5", k); // D .. Z  [4, 5]
    // BA is made last, but its name sorts right after B. It therefore comes before C when signals
    // are packed, not after Z.
    text += pipe("p2", 2, "p3", 2);     // BA [2, 3]
    text += "</rootproc>";
    Root root;
    build(root, text);
    // 3 + 23 + 1 = 27 pipes, confirming that BA really is the 27th.
    ASSERT_EQ(root.pipes.size(), 27u);
    root.compile();
    // A and B take the first and second lanes over ops 0 to 1. BA (2 to 3), packed next, can reuse
    // A's lane, and C then reuses B's lane.
    const TWSignal* a = proc(root, "p1")->getInput(1);
    const TWSignal* b = proc(root, "p1")->getInput(2);
    // Visited before C, BA follows A in the first lane and C goes to B's lane; in creation order
    // it would be the other way round.
    EXPECT_EQ(proc(root, "p3")->getInput(2), a);
    EXPECT_EQ(proc(root, "p3")->getInput(1), b);
}

// The sub-container publishes t's input and g's output, and the parent republishes the sub's
// output as its own.
TEST(ContainerCompile, SubContainerOutputIsReusedByItsParent)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_thru" name="pre"/>
        <proc class="container" name="sub"><proc class="test_thru" name="t"/><proc class="test_gain" name="g"/>
            <connect from="t" output="out" to="g" input="in"/>
            <input proc="t" input="in" alias="1"/><output proc="g" output="out" alias="1"/></proc>
        <connect from="pre" output="out" to="sub" input="1"/>
        <output proc="sub" output="1" alias="1"/></rootproc>)");
    root.compile();
    auto* sub = procAs<TWProcContainer>(root, "sub");
    TWSignal* inner = proc(root, "sub/g")->getOutput(1);
    // The sub's published output is g's inner signal itself, and the parent passes on that same
    // pointer instead of giving it a buffer of its own.
    EXPECT_EQ(sub->getOutput(1), inner);
    EXPECT_EQ(root.getOutput(1), inner);
    EXPECT_EQ(root.getNumPoolBuffers(), 1); // only pre -> sub
    EXPECT_EQ(sub->getNumPoolBuffers(), 2); // t -> g and g's published output
    // The parent's pipe reached the inner proc through the sub-container's published input.
    EXPECT_EQ(proc(root, "sub/t")->getInput(1), proc(root, "pre")->getOutput(1));
}

// c's input is connected twice: the first pipe wins and the second is reported.
TEST(ContainerCompile, TwoPipesIntoOneInputKeepTheFirst)
{
    Root root;
    // The name is set so that the error line below can name the container.
    root.setName(TWSymbol("graph"));
    build(root, R"(<rootproc><proc class="test_thru" name="a"/><proc class="test_thru" name="b"/>
        <proc class="test_thru" name="c"/>
        <connect from="a" output="out" to="c" input="in"/><connect from="b" output="out" to="c" input="in"/>
        </rootproc>)");
    twtest::StdoutCapture cap;
    root.compile();
    // The error line names the container by the name given above and the code by its symbol.
    EXPECT_EQ(cap.text(), "*** proc graph error: inputOccupiedErr\n");
    EXPECT_EQ(proc(root, "c")->getInput(1), proc(root, "a")->getOutput(1));
}

// Compiling again must not add ops, buffers or lines, and must not move the published output.
TEST(ContainerCompile, RecompilingGivesTheSameResult)
{
    Root root;
    root.setName(TWSymbol("graph"));
    build(root, R"(<rootproc><proc class="test_ramp" name="r"/><proc class="test_gain" name="g" gain="2"/>
        <proc class="container" name="sub"><proc class="test_thru" name="t"/>
            <input proc="t" input="in" alias="1"/><output proc="t" output="out" alias="1"/></proc>
        <connect from="r" output="out" to="g" input="in"/><connect from="g" output="out" to="sub" input="1"/>
        <output proc="sub" output="1" alias="1"/>
        <signal proc="g" output="out" alias="mon"/></rootproc>)");
    root.compile();
    // The first compile's results are kept so that two more compiles can be checked against them.
    const size_t ops = root.getOps().size();
    const int pool = root.getNumPoolBuffers();
    const TWSignal* out = root.getOutput(1);
    twtest::StdoutCapture cap;
    root.compile();
    root.compile();
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(root.getOps().size(), ops);
    EXPECT_EQ(root.getNumPoolBuffers(), pool);
    // The sub-container also keeps its single buffer after being compiled again from its parent.
    EXPECT_EQ(procAs<TWProcContainer>(root, "sub")->getNumPoolBuffers(), 1);
    EXPECT_EQ(root.getOutput(1), out);
    ASSERT_EQ(root.prepare(), 0);
    root.process(4);
    // The ramp gives 0 to 3 over four samples, and the gain of 2 passes unchanged through the
    // sub's thru: sample 3 is 3 × 2 = 6.
    EXPECT_EQ(root.getOutput(1)->data[3], 6.0f);
    // One process call must run the sub's thru once, so repeated compiles did not list it twice.
    EXPECT_EQ(procAs<Thru>(root, "sub/t")->processCount, 1);
}

// A pipe back to an earlier op carries the previous vector: its buffer is shared with nothing.
TEST(ContainerCompile, BackwardPipeKeepsItsOwnBuffer)
{
    Root root(4);
    // sum comes first in the op list but reads t3, which comes later, so the pipe t3 to sum goes
    // backward. sum sees t3's values from the previous vector.
    build(root, R"(<rootproc><proc class="test_add" name="sum"/><proc class="test_ramp" name="r"/>
        <proc class="test_thru" name="t1"/><proc class="test_thru" name="t2"/><proc class="test_thru" name="t3"/>
        <connect from="r" output="out" to="t1" input="in"/><connect from="t1" output="out" to="t2" input="in"/>
        <connect from="t2" output="out" to="t3" input="in"/><connect from="t3" output="out" to="sum" input="in1"/>
        <output proc="sum" output="out" alias="1"/></rootproc>)");
    root.compile();
    // This buffer must keep t3's values from the end of one vector until sum reads them at the
    // start of the next, so no other output may share it.
    const TWSignal* back = proc(root, "t3")->getOutput(1);
    for (const char* p : {"r", "t1", "t2", "sum"})
        EXPECT_NE(proc(root, p)->getOutput(1), back) << p;
    ASSERT_EQ(root.prepare(), 0);
    // The first vector's ramp is 0 to 3 and the second's 4 to 7. After two calls, sum shows the
    // first vector's 0 to 3 that t3 left behind.
    root.process(4);
    root.process(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(root.getOutput(1)->data[i], static_cast<float>(i)); // last vector's ramp

    // Read back from a sub-container and published too: not the sub-container's inner buffer, which
    // other signals share inside it.
    Root parent(4);
    // Here the sub's output feeds t, which comes earlier in the parent's op list, so it is also
    // read backward.
    build(parent, R"(<rootproc><proc class="test_thru" name="t"/>
        <proc class="container" name="sub"><proc class="test_ramp" name="r"/><proc class="test_thru" name="m"/>
            <proc class="test_gain" name="g"/>
            <connect from="r" output="out" to="m" input="in"/><connect from="m" output="out" to="g" input="in"/>
            <output proc="g" output="out" alias="1"/></proc>
        <connect from="sub" output="1" to="t" input="in"/><output proc="sub" output="1" alias="1"/></rootproc>)");
    parent.compile();
    auto* sub = procAs<TWProcContainer>(parent, "sub");
    EXPECT_EQ(sub->getOutput(1), parent.getOutput(1));
    // r to m and m to g share the sub's pool lanes, so the published, back-read output must be
    // none of their buffers.
    for (const char* p : {"sub/r", "sub/m", "sub/g"})
        EXPECT_NE(proc(parent, p)->getOutput(1), parent.getOutput(1)) << p;
}

// Pipes, inputs and outputs that name procs inside a sub-container are not ops of this container:
// compile leaves them out with a line instead of failing.
TEST(ContainerCompile, EndsInsideSubContainersAreLeftOut)
{
    Root root;
    // The container's name appears in the lines that report the left-out ends.
    root.setName(TWSymbol("top"));
    build(root, R"(<rootproc><proc class="test_thru" name="a"/>
        <proc class="container" name="sub"><proc class="test_thru" name="t"/></proc>
        <connect from="a" output="out" to="sub/t" input="in"/>
        <input proc="sub/t" input="in" alias="1"/><output proc="sub/t" output="out" alias="1"/></rootproc>)");
    twtest::StdoutCapture cap;
    root.compile();
    const std::string text = cap.text();
    // Each left-out end is reported once in the printed text; the order of the lines is not
    // checked.
    EXPECT_NE(text.find("published input []#1 of proc top"), std::string::npos) << text;
    EXPECT_NE(text.find("pipe from a to t"), std::string::npos) << text;
    EXPECT_NE(text.find("published output []#1 of proc top"), std::string::npos) << text;
    // Leaving those ends out must still give a container that prepares and runs; no check follows
    // the process call.
    EXPECT_EQ(root.prepare(), 0);
    root.process(128);
}

// A signal element adds a tap proc named by its alias, placed right after its source.
TEST(ContainerCompile, TapsRunRightAfterTheirSource)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_ramp" name="r"/><proc class="test_thru" name="t"/>
        <connect from="r" output="out" to="t" input="in"/>
        <signal proc="r" output="out" alias="mon"/></rootproc>)");
    root.compile();
    // There are three ops: r, then the tap mon at index 1, then t.
    ASSERT_EQ(root.getOps().size(), 3u);
    EXPECT_EQ(root.getOps()[1]->getName(), TWSymbol("mon"));
    EXPECT_EQ(proc(root, "mon")->getInput(1), proc(root, "r")->getOutput(1));
    // The tap and t read the same signal of r, so one buffer is enough.
    EXPECT_EQ(root.getNumPoolBuffers(), 1);
}
} // namespace

namespace
{
// Ops that can run side by side ("test_pair") are paired where their pipes allow it; every output
// stays what the op list in order gives. The source r counts samples, so output k at sample i is
// factor k times i.
TEST(ContainerCompile, PairsRunSideBySideWhereThePipesAllow)
{
    // Each case adds procs after the ramp r and lists the expected pair runs and the factor of
    // each published output.
    struct Case
    {
        const char* name;
        const char* graph; // after the source r
        // The pair runs logged in one vector, joined as "proc+param " entries; an empty string
        // means no pairing.
        const char* pairs; // the pair runs logged in one vector
        std::vector<float> factors;
    };
    // Worked factors: "joined by a pipe" gives 2 × 3 = 6; "the earlier one moves down" gives a =
    // 2r + 3 × 5r = 17r; "neither can move" keeps 2 and 5 × 3 = 15. "three of a kind" pairs only p
    // with q, while s still gives 4.
    const Case cases[] = {
        {"independent",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_pair" name="q" gain="3"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="r" output="out" to="q" input="in"/>
            <output proc="p" output="out" alias="1"/><output proc="q" output="out" alias="2"/>)",
         "p+q ",
         {2, 3}},
        {"joined by a pipe",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_pair" name="q" gain="3"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="p" output="out" to="q" input="in"/>
            <output proc="q" output="out" alias="1"/>)",
         "",
         {6}},
        {"joined through another op",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_thru" name="t"/>
            <proc class="test_pair" name="q" gain="3"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="p" output="out" to="t" input="in"/>
            <connect from="t" output="out" to="q" input="in"/><output proc="q" output="out" alias="1"/>)",
         "",
         {6}},
        // q runs early, at p's place: its output must not share a buffer with p's, read by t.
        {"the later one moves up",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_thru" name="t"/>
            <proc class="test_pair" name="q" gain="3"/><proc class="test_thru" name="u"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="p" output="out" to="t" input="in"/>
            <connect from="r" output="out" to="q" input="in"/><connect from="q" output="out" to="u" input="in"/>
            <output proc="t" output="out" alias="1"/><output proc="u" output="out" alias="2"/>)",
         "p+q ",
         {2, 3}},
        {"the later one moves up, published",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_thru" name="t"/>
            <proc class="test_pair" name="q" gain="3"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="p" output="out" to="t" input="in"/>
            <connect from="r" output="out" to="q" input="in"/>
            <output proc="t" output="out" alias="1"/><output proc="q" output="out" alias="2"/>)",
         "p+q ",
         {2, 3}},
        // q's input is made between the two, p's output read after both: p runs late, at q's place.
        {"the earlier one moves down",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_gain" name="g" gain="5"/>
            <proc class="test_pair" name="q" gain="3"/><proc class="test_add" name="a"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="r" output="out" to="g" input="in"/>
            <connect from="g" output="out" to="q" input="in"/>
            <connect from="p" output="out" to="a" input="in1"/><connect from="q" output="out" to="a" input="in2"/>
            <output proc="a" output="out" alias="1"/>)",
         "p+q ",
         {17}},
        {"neither can move",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_thru" name="t"/>
            <proc class="test_gain" name="g" gain="5"/><proc class="test_pair" name="q" gain="3"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="p" output="out" to="t" input="in"/>
            <connect from="r" output="out" to="g" input="in"/><connect from="g" output="out" to="q" input="in"/>
            <output proc="t" output="out" alias="1"/><output proc="q" output="out" alias="2"/>)",
         "",
         {2, 15}},
        {"joined by a pipe back",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_pair" name="q" gain="3"/>
            <connect from="q" output="out" to="p" input="in"/><connect from="r" output="out" to="q" input="in"/>
            <output proc="q" output="out" alias="1"/>)",
         "",
         {3}},
        {"three of a kind",
         R"(<proc class="test_pair" name="p" gain="2"/><proc class="test_pair" name="q" gain="3"/>
            <proc class="test_pair" name="s" gain="4"/>
            <connect from="r" output="out" to="p" input="in"/><connect from="r" output="out" to="q" input="in"/>
            <connect from="r" output="out" to="s" input="in"/><output proc="p" output="out" alias="1"/>
            <output proc="q" output="out" alias="2"/><output proc="s" output="out" alias="3"/>)",
         "p+q ",
         {2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The process calls below use 8 samples, matching the 8 given here.
        Root root(8);
        build(root, std::string(R"(<rootproc><proc class="test_ramp" name="r"/>)") + c.graph + "</rootproc>");
        root.compile();
        ASSERT_EQ(root.prepare(), 0);
        // Two vectors check that the pairing repeats and that the ramp goes on: sample i of vector
        // v is 8v + i.
        for (int vector = 0; vector < 2; ++vector)
        {
            // The log is cleared before each vector, so the pairs string holds only that vector's
            // runs.
            events().clear();
            root.process(8);
            std::string pairs;
            for (const Event& e : events())
                if (e.what == "pair")
                    pairs += e.proc + "+" + e.param + " ";
            EXPECT_EQ(pairs, c.pairs);
            // Output k + 1 must equal its factor times the ramp. For example, factor 17 at vector
            // 1, sample 2 gives 17 × 10 = 170.
            for (size_t k = 0; k < c.factors.size(); ++k)
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(root.getOutput(static_cast<unsigned>(k + 1))->data[i],
                              c.factors[k] * static_cast<float>(8 * vector + i))
                        << "output " << k + 1 << " sample " << i;
        }
    }
}
} // namespace
