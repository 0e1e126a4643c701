// Building a container: procs by name and order, paths, pipes and their failure lines.

#include "ContainerTestProcs.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

using namespace cttest;

namespace
{
// Proc names in the container's order, as strings, so a single EXPECT can compare the order.
std::vector<std::string> procNames(const TWProcContainer& c)
{
    std::vector<std::string> names;
    for (const auto& p : c.getProcs())
        names.push_back(p->getName().toString());
    return names;
}

TEST(ContainerBuild, DuplicateNameIsRefused)
{
    Root root;
    EXPECT_EQ(root.addProc(TWSymbol("test_thru"), TWSymbol("a")), 0);
    twtest::StdoutCapture cap;
    // A taken name fails with nameInUseErr and prints a line, whatever the class.
    EXPECT_EQ(root.addProc(TWSymbol("test_gain"), TWSymbol("a")), nameInUseErr);
    // Two procs without a name clash as well.
    EXPECT_EQ(root.addProc(TWSymbol("test_thru"), TWSymbol()), 0);
    EXPECT_EQ(root.addProc(TWSymbol("test_thru"), TWSymbol()), nameInUseErr);
    EXPECT_EQ(cap.text(), "TWProcContainer: addProc: name a already in use!\n"
                          "TWProcContainer: addProc: name [] already in use!\n");
    // Only the first "a" and the first unnamed proc were added, and "a" is still the thru, not the
    // gain.
    EXPECT_EQ(root.getNumProcs(), 2);
    EXPECT_NE(dynamic_cast<Thru*>(root.getProc(TWPath("a")).get()), nullptr);
}

TEST(ContainerBuild, AddProcSizesInputsAndOutputsAndSetsContext)
{
    Root root;
    ASSERT_EQ(root.addProc(TWSymbol("test_add"), TWSymbol("sum")), 0);
    TWProcPtr p = root.getProc(TWPath("sum"));
    EXPECT_EQ(p->getNumInputs(), 2u);
    EXPECT_EQ(p->getNumOutputs(), 1u);
    // For test_add, addProc gives two inputs and one output, and sets the container as the proc's
    // context.
    EXPECT_EQ(p->getContext(), static_cast<TWDSPContext*>(&root));
    EXPECT_EQ(p->getName(), TWSymbol("sum"));
}

TEST(ContainerBuild, AddProcAfterInsertsBehindThatProc)
{
    Root root;
    for (const char* n : {"a", "b", "c"})
        root.addProc(TWSymbol("test_thru"), TWSymbol(n));
    // The third argument names the proc to insert behind; an unknown name such as "nobody" appends
    // at the end.
    root.addProc(TWSymbol("test_thru"), TWSymbol("x"), TWSymbol("b"));
    root.addProc(TWSymbol("test_thru"), TWSymbol("y"), TWSymbol("nobody"));
    root.addProc(TWSymbol("test_thru"), TWSymbol("z"), TWSymbol("b"));
    // z goes right behind b, ahead of x, which was placed behind b earlier: a, b, z, x, c, y.
    EXPECT_EQ(procNames(root), (std::vector<std::string>{"a", "b", "z", "x", "c", "y"}));
}

TEST(ContainerBuild, UnknownClassLeavesNoTrace)
{
    Root root;
    twtest::StdoutCapture cap;
    // A failed class drops its child elements too, and a proc element without a class fails with
    // an empty class name, printed as [].
    build(root, R"(<rootproc><proc class="no_such_class" name="ghost">
            <proc class="test_thru" name="child"/></proc>
        <proc name="nameless_class"/></rootproc>)");
    EXPECT_EQ(cap.text(), "TWProcFactory::create: class no_such_class not found!!"
                          "TWProcContainer: newProc: couldn't create!\n"
                          "TWProcFactory::create: class [] not found!!"
                          "TWProcContainer: newProc: couldn't create!\n");
    EXPECT_EQ(root.getNumProcs(), 0);
    EXPECT_TRUE(root.getProcMap().empty());
    EXPECT_EQ(root.getProc(TWPath("child")), nullptr);
    // The failed name ghost is not reserved, so a later add under it succeeds.
    EXPECT_EQ(root.addProc(TWSymbol("test_thru"), TWSymbol("ghost")), 0);
}

TEST(ContainerBuild, PathsReachIntoSubContainers)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_thru" name="ap1l"/>
        <proc class="container" name="reverb"><proc class="test_thru" name="ap1l"/>
            <proc class="container" name="tank"><proc class="test_thru" name="x#2"/></proc></proc>
        </rootproc>)");
    TWProcPtr outer = root.getProc(TWPath("ap1l"));
    TWProcPtr inner = root.getProc(TWPath("reverb/ap1l"));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(outer, inner);
    auto* reverb = procAs<TWProcContainer>(root, "reverb");
    // The inner proc's context is its own container, not the root.
    EXPECT_EQ(inner->getContext(), static_cast<TWDSPContext*>(reverb));
    EXPECT_NE(root.getProc(TWPath("reverb/tank/x#2")), nullptr);
    // The #2 suffix is part of the name, so x alone matches nothing.
    EXPECT_EQ(root.getProc(TWPath("reverb/tank/x")), nullptr);

    twtest::StdoutCapture cap;
    // A missing head or a missing leaf returns null without printing.
    EXPECT_EQ(root.getProc(TWPath("nothing/ap1l")), nullptr);
    EXPECT_EQ(root.getProc(TWPath("reverb/nothing")), nullptr);
    EXPECT_EQ(cap.text(), "");
    twtest::StdoutCapture cap2;
    // Stepping through a proc that is not a container prints a line and returns null. The empty
    // path also returns null but prints nothing, so only two lines appear.
    EXPECT_EQ(root.getProc(TWPath("ap1l/x")), nullptr);
    EXPECT_EQ(root.getProc(TWPath("reverb/ap1l/x")), nullptr);
    EXPECT_EQ(root.getProc(TWPath()), nullptr);
    EXPECT_EQ(cap2.text(), "ack, head proc in name is not container!\n"
                           "ack, head proc in name is not container!\n");
}

TEST(ContainerBuild, GetProcList)
{
    Root root;
    build(root, R"(<rootproc><proc class="container" name="voices">
        <proc class="container" name="voice#1"><proc class="test_thru" name="patcher"/></proc>
        <proc class="container" name="voice#3"><proc class="test_thru" name="patcher"/></proc>
        </proc></rootproc>)");
    // The list starts with three stale entries to show that getProcList replaces its contents.
    TWProcList list{nullptr, nullptr, nullptr};
    root.getProcList(TWPath("voices/voice#*/patcher"), 4, list);
    // The wildcard matches both voices present, in order: voice#1, then voice#3.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], root.getProc(TWPath("voices/voice#1/patcher")));
    EXPECT_EQ(list[1], root.getProc(TWPath("voices/voice#3/patcher")));

    Root empty;
    // A wildcard with no match leaves the list empty, but a literal path still gives one entry,
    // which is null when the proc is missing.
    empty.getProcList(TWPath("voices/voice#*/patcher"), 4, list);
    EXPECT_TRUE(list.empty());
    empty.getProcList(TWPath("voices/voice#1/patcher"), 4, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], nullptr);
}

TEST(ContainerBuild, RatioIsAdoptedBeforeChildrenAreBuilt)
{
    Root root;
    // The container takes its ratio attribute before its children are built, so a probe inside
    // sees 2/1 at setup; a container without the attribute gives 1/1.
    build(root, R"(<rootproc><proc class="container" name="fast" ratio="2">
            <proc class="test_probe" name="p"/></proc>
        <proc class="container" name="plain"><proc class="test_probe" name="p"/></proc>
        <proc class="container" name="odd" ratio="2.9"/></rootproc>)");
    EXPECT_EQ(procAs<TWProcContainer>(root, "fast")->getRatio(), TWRatio(2, 1));
    EXPECT_EQ(procAs<Probe>(root, "fast/p")->ratioAtSetup, "2/1");
    EXPECT_EQ(procAs<Probe>(root, "plain/p")->ratioAtSetup, "1/1");
    // A ratio of 2.9 becomes 3/1.
    EXPECT_EQ(procAs<TWProcContainer>(root, "odd")->getRatio(), TWRatio(3, 1));
}

TEST(ContainerBuild, AddPipeFailureLines)
{
    Root root;
    root.addProc(TWSymbol("test_thru"), TWSymbol("a"));
    root.addProc(TWSymbol("test_thru"), TWSymbol("b"));
    struct Case
    {
        const char* from;
        const char* output;
        const char* to;
        const char* input;
        const char* line;
    };
    // Each case pairs a bad part with the exact text printed. A missing source and a missing
    // destination share one line, and a bad port name first adds the proc's own lookup line.
    const Case cases[] = {
        {"x", "out", "b", "in", "TWProcContainer::addPipe failed: no src proc x\n"},
        {"a", "out", "y", "in", "TWProcContainer::addPipe failed: no dest proc y\n"},
        {"x", "out", "y", "in", "TWProcContainer::addPipe failed: no src proc x: no dest proc y\n"},
        {"a", "wrong", "b", "in",
         "TWProc::getOutputIndex: null output index!\nTWProcContainer::addPipe failed: no src output "
         "wrong\n"},
        {"a", "out", "b", "wrong",
         "TWProc::getInputIndex: proc b has no input wrong\nTWProcContainer::addPipe failed: no dest input "
         "wrong\n"},
        {"a/x", "out", "b", "in",
         "ack, head proc in name is not container!\n"
         "TWProcContainer::addPipe failed: no src proc a/x\n"},
    };
    for (const Case& c : cases)
    {
        twtest::StdoutCapture cap;
        EXPECT_NE(root.addPipe(TWPath(c.from), TWSymbol(c.output), TWPath(c.to), TWSymbol(c.input)), 0);
        EXPECT_EQ(cap.text(), c.line);
    }
    // Failed calls add no pipe.
    EXPECT_TRUE(root.pipes.empty());
    EXPECT_EQ(root.addPipe(TWPath("a"), TWSymbol("out"), TWPath("b"), TWSymbol("in")), 0);
    ASSERT_EQ(root.pipes.size(), 1u);
    // Port names resolve to indexes starting at 1, so out and in are both index 1.
    EXPECT_EQ(root.pipes[0]->outputIndex, 1);
    EXPECT_EQ(root.pipes[0]->inputIndex, 1);
}

TEST(ContainerBuild, SetProcParamsOnMissingProc)
{
    Root root;
    auto e = parse(R"(<proc class="test_gain" name="g" gain="3"/>)");
    twtest::StdoutCapture cap;
    // setProcParams on a proc that has not been built only prints a line; buildProc then creates g
    // and applies its gain attribute.
    root.setProcParams(TWPath("g"), *e);
    EXPECT_EQ(cap.text(), "TWProcContainer::setProcParams: getProc failed!\n");
    EXPECT_EQ(root.buildProc(*e), 0);
    EXPECT_EQ(root.getProc(TWPath("g"))->getParam(TWSymbol("gain")), 3.0f);
}

TEST(ContainerBuild, SetEnabledReachesEveryProc)
{
    Root root;
    build(root, R"(<rootproc><proc class="test_thru" name="a"/>
        <proc class="container" name="sub"><proc class="test_thru" name="b"/></proc></rootproc>)");
    // setEnabled on the root reaches procs inside sub-containers too.
    root.setEnabled(false);
    EXPECT_FALSE(root.getProc(TWPath("a"))->isEnabled());
    EXPECT_FALSE(root.getProc(TWPath("sub/b"))->isEnabled());
    root.setEnabled(true);
    EXPECT_TRUE(root.getProc(TWPath("sub/b"))->isEnabled());
}
} // namespace
