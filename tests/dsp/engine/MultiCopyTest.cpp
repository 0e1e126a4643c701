/*
 * Builds small graphs around a "multiple" proc and checks how it copies its child: a container
 * child becomes a TWMultiContainer, a plain proc a TWMultiProc, and copies are named name#1,
 * name#2 and so on. MultiRig holds a Root of 64 frames at 48000, builds the description with
 * output captured, compiles and prepares in start, and run processes one block and returns the
 * root's last output sample. The tests check enabled counts and summed outputs, path resolution
 * into copies, published-param fan-out, inputs across a recompile, dumps and a zero copy count,
 * and use AllocationCounter to require that runs and param sets allocate nothing.
 */
#include "dsp/engine/TWMultiContainer.h"
#include "dsp/engine/TWMultiProc.h"
#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWPublishedParam.h"
#include "dsp/procs/control/TWProcMultiple.h"

#include "tests/dsp/engine/ContainerTestProcs.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using cttest::Root;

const TWSymbol kValue("value");
const TWSymbol kGain("gain");
const TWSymbol kEnable("enable");

// A graph around one "multiple": root -> voices (the multiple) -> voice (the copied child).
struct MultiRig
{
    // The vector size matches run's process(64) and its read of sample 63.
    Root root{64, 48000};

    explicit MultiRig(const std::string& xml)
    {
        // Captures what the build prints, so the test log stays quiet.
        twtest::StdoutCapture quiet;
        cttest::build(root, xml);
    }
    bool start()
    {
        twtest::StdoutCapture quiet;
        root.compile();
        // Start succeeds only when prepare returns 0.
        return root.prepare() == 0;
    }
    TWProcPtr get(const char* path) { return root.getProc(TWPath(path)); }
    void set(const char* path, TWSymbol param, float value) { get(path)->setParam(param, value); }
    float run()
    {
        root.process(64);
        const TWSignal* out = root.getOutput(1);
        // A constant output with mask 0 is read at sample 0.
        return out->data[63 & out->mask];
    }
};

// Three container copies with two enabled; each copy's src is a constant, so the root's last
// sample is the sum of the enabled copies' values.
const char* const containerVoices = R"(<rootproc>
  <proc class="multiple" name="voices" copies="3" enable="2">
    <proc class="container" name="voice">
      <proc class="test_const" name="src"/>
      <output proc="src" output="out" alias="out"/>
    </proc>
    <output proc="voice" output="out" alias="out"/>
  </proc>
  <output proc="voices" output="out" alias="out"/>
</rootproc>)";

// Four plain constant copies, all enabled, plus a monitor signal tap on src.
const char* const plainVoices = R"(<rootproc>
  <proc class="multiple" name="voices" copies="4" enable="4">
    <proc class="test_const" name="src"/>
    <output proc="src" output="out" alias="out"/>
    <signal proc="src" output="out" alias="mon"/>
  </proc>
  <output proc="voices" output="out" alias="out"/>
</rootproc>)";

TEST(MultiCopy, ContainerOutputIsTheSumOfEnabledCopies)
{
    // Values 1, 10 and 100 keep each copy's share of the sum readable.
    MultiRig rig(containerVoices);
    auto* wrapper = dynamic_cast<TWMultiContainer*>(rig.get("voices/voice").get());
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(wrapper->getNumCopies(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(wrapper->getCopy(i)->getName().toString(), "voice#" + std::to_string(i + 1));
    rig.set("voices/voice#1/src", kValue, 1.0f);
    rig.set("voices/voice#2/src", kValue, 10.0f);
    rig.set("voices/voice#3/src", kValue, 100.0f);
    ASSERT_TRUE(rig.start());

    // Enable 2 lets copies 1 and 2 through: 1 + 10 = 11.
    EXPECT_FLOAT_EQ(rig.run(), 11.0f);
    EXPECT_EQ(wrapper->getEnabledCount(), 2u);

    rig.set("voices", kEnable, 0.0f);
    EXPECT_FLOAT_EQ(rig.run(), 0.0f);
    // Ten is more than the three copies; the count stops at 3, giving 1 + 10 + 100 = 111.
    rig.set("voices", kEnable, 10.0f);
    EXPECT_FLOAT_EQ(rig.run(), 111.0f);
    EXPECT_EQ(wrapper->getEnabledCount(), 3u);

    // Shrinking below the enabled count leaves a consistent count, and the run stays in bounds.
    wrapper->setCopies(2);
    EXPECT_EQ(wrapper->getEnabledCount(), 2u);
    // The block after the shrink must run without a heap allocation.
    twtest::AllocationCounter counter;
    EXPECT_FLOAT_EQ(rig.run(), 11.0f);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(MultiCopy, PlainProcCopiesHaveTheirOwnOutputs)
{
    MultiRig rig(plainVoices);
    auto* wrapper = dynamic_cast<TWMultiProc*>(rig.get("voices/src").get());
    ASSERT_NE(wrapper, nullptr);
    // Powers of two make the sum name the copies that ran: all four give 15, the first two give 1
    // + 2 = 3.
    rig.set("voices/src#1", kValue, 1.0f);
    rig.set("voices/src#2", kValue, 2.0f);
    rig.set("voices/src#3", kValue, 4.0f);
    rig.set("voices/src#4", kValue, 8.0f);
    ASSERT_TRUE(rig.start());
    // A monitor tap inside the multiple is a plain proc in its list, not a copy set.
    auto* multiple = dynamic_cast<TWProcMultiple*>(rig.get("voices").get());
    ASSERT_NE(multiple, nullptr);
    // Two procs: the copy set of src and the monitor tap.
    EXPECT_EQ(multiple->getNumProcs(), 2);

    twtest::AllocationCounter counter;
    EXPECT_FLOAT_EQ(rig.run(), 15.0f);
    multiple->setParam(kEnable, 2.0f);
    EXPECT_FLOAT_EQ(rig.run(), 3.0f);
    EXPECT_EQ(counter.count(), 0u);
    // Each copy writes its own output signal, not the wrapper's, and only copies 1 and 2 are still
    // enabled.
    for (uint32_t i = 0; i < wrapper->getNumCopies(); ++i)
    {
        const TWSignal* out = wrapper->getCopy(i)->getOutput(1);
        EXPECT_NE(out, wrapper->getOutput(1));
        EXPECT_EQ(wrapper->getCopy(i)->isEnabled(), i < 2);
    }
}

TEST(MultiCopy, CopySetGrowsShrinksAndEnables)
{
    Root home;
    auto multi =
        std::dynamic_pointer_cast<TWMultiProc>(home.newProc(TWSymbol("multiproc"), TWSymbol("voice")));
    ASSERT_NE(multi, nullptr);
    // Without a template a copy count is ignored, so one copy remains.
    multi->setCopies(4); // no template yet: nothing
    EXPECT_EQ(multi->getNumCopies(), 1u);
    EXPECT_FALSE(multi->hasTemplate());

    TWProcPtr first = home.newProc(TWSymbol("test_gain"), TWSymbol("voice#1"));
    multi->setTemplate(first);
    // Copies 2 to 4 are made disabled, named voice#2 to voice#4, with home's context and the
    // template's class; the template stays copy 1.
    multi->setCopies(4);
    ASSERT_EQ(multi->getNumCopies(), 4u);
    EXPECT_EQ(multi->getCopy(0), first);
    EXPECT_TRUE(first->isEnabled());
    for (uint32_t i = 1; i < 4; ++i)
    {
        const TWProcPtr& copy = multi->getCopy(i);
        EXPECT_EQ(copy->getName().toString(), "voice#" + std::to_string(i + 1));
        EXPECT_FALSE(copy->isEnabled());
        EXPECT_EQ(copy->getContext(), static_cast<TWDSPContext*>(&home));
        EXPECT_EQ(copy->getClassName().toString(), "test_gain");
    }
    const TWProcPtr third = multi->getCopy(2);
    // Asking for the count already held keeps the existing copy objects.
    multi->setCopies(4);
    EXPECT_EQ(multi->getCopy(2), third);

    // The enabled count stops at the four copies.
    multi->setEnabledCopies(10);
    EXPECT_EQ(multi->getEnabledCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(multi->getCopy(i)->isEnabled());
    multi->setEnabledCopies(0);
    EXPECT_EQ(multi->getEnabledCount(), 0u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(multi->getCopy(i)->isEnabled());

    multi->setEnabledCopies(4);
    // Shrinking from four enabled to two copies brings the enabled count down to 2.
    multi->setCopies(2);
    EXPECT_EQ(multi->getNumCopies(), 2u);
    EXPECT_EQ(multi->getEnabledCount(), 2u);
    // Zero still leaves the template as the single, enabled copy.
    multi->setCopies(0); // the template stays
    EXPECT_EQ(multi->getNumCopies(), 1u);
    EXPECT_EQ(multi->getCopy(0), first);
    EXPECT_EQ(multi->getEnabledCount(), 1u);

    // Params reach every copy; reading one reads the template's.
    multi->setCopies(3);
    multi->setParam(kGain, 0.25f);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(multi->getCopy(i)->getParam(kGain), 0.25f);
    EXPECT_FLOAT_EQ(multi->getParam(kGain), 0.25f);
    EXPECT_EQ(multi->getInputIndex(TWSymbol("in")), 1u);
    EXPECT_EQ(multi->getOutputIndex(TWSymbol("out")), 1u);
}

TEST(MultiCopy, AlsosetsGivesTheFirstTargetPlusOnePerCopyAndOneMore)
{
    MultiRig rig(R"(<rootproc>
  <proc class="multiple" name="voices" copies="3">
    <proc class="container" name="voice">
      <proc class="test_gain" name="g"/>
      <param proc="g" param="gain" alias="level"><alsosets proc="g" param="gain"/></param>
    </proc>
  </proc>
</rootproc>)");
    auto* wrapper = dynamic_cast<TWMultiContainer*>(rig.get("voices/voice").get());
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(wrapper->getNumPublishedParams(), 1);
    // With three copies: first target 1 + copies 3 + one more = 5, while each copy's own published
    // param keeps one target.
    EXPECT_EQ(wrapper->getParamPtr(0)->getTargets().size(), 5u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        TWProcContainer* copy = wrapper->getCopyAsContainer(i);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->getNumPublishedParams(), 1);
        EXPECT_EQ(copy->getParamPtr(0)->getTargets().size(), 1u);
    }
    // A published param set on the multi container reaches every copy's proc.
    wrapper->setPublishedParam(0, 0.5f);
    for (const char* path : {"voices/voice#1/g", "voices/voice#2/g", "voices/voice#3/g"})
        EXPECT_FLOAT_EQ(rig.get(path)->getParam(kGain), 0.5f) << path;
}

TEST(MultiCopy, PathsIntoAMultiple)
{
    MultiRig rig(containerVoices);
    auto* wrapper = dynamic_cast<TWMultiContainer*>(rig.get("voices/voice").get());
    ASSERT_NE(wrapper, nullptr);
    // voice#2 is copy index 1; a bare name, or a number past the copies, followed by a longer path
    // resolves to copy index 0, and voice#9 alone resolves to the wrapper itself.
    EXPECT_EQ(rig.get("voices/voice#2"), wrapper->getCopy(1));
    EXPECT_EQ(rig.get("voices/voice#3/src"), wrapper->getCopyAsContainer(2)->getProc(TWPath("src")));
    EXPECT_EQ(rig.get("voices/voice/src"), wrapper->getCopyAsContainer(0)->getProc(TWPath("src")));
    EXPECT_EQ(rig.get("voices/voice#9/src"), wrapper->getCopyAsContainer(0)->getProc(TWPath("src")));
    EXPECT_EQ(rig.get("voices/voice#9"), rig.get("voices/voice"));

    auto* multiple = dynamic_cast<TWProcMultiple*>(rig.get("voices").get());
    ASSERT_NE(multiple, nullptr);
    {
        twtest::StdoutCapture cap;
        // A second child named voice is refused with nameInUseErr and a message, and the proc
        // count stays 1.
        EXPECT_EQ(multiple->addProc(TWSymbol("test_gain"), TWSymbol("voice")), nameInUseErr);
        EXPECT_EQ(cap.text(), "TWProcMultiple: addProc: name voice already in use!\n");
    }
    EXPECT_EQ(multiple->getNumProcs(), 1);
    {
        twtest::StdoutCapture cap;
        // Asking the wrapper itself for a path answers null and prints its message.
        EXPECT_EQ(wrapper->getProc(TWPath("src")), nullptr);
        EXPECT_EQ(cap.text(), "*************** ACK:\tTWMultiContainer::getProc called!\npath = src\n");
    }
}

// A published param aimed into a multiple reaches what its path names, by the resolution getProc uses:
// one copy by number, "#*" or no number every copy, a number past the copies the wrapper (every copy)
// or, for a longer path, copy 1. The default sent while the description is read goes the same way.
TEST(MultiCopy, PublishedParamsReachTheCopiesTheirPathsName)
{
    // a: a plain proc in m; b: a proc in the container c in m; d: a plain proc in the multiple n in c.
    const std::string head = R"(<rootproc>
  <proc class="multiple" name="m" copies="3">
    <proc class="test_gain" name="a"/>
    <proc class="container" name="c">
      <proc class="test_gain" name="b"/>
      <proc class="multiple" name="n" copies="2"><proc class="test_gain" name="d"/></proc>
    </proc>
)";
    auto param = [](const char* proc)
    {
        return "<param proc=\"" + std::string(proc) +
               R"(" param="gain" alias="level"><default value="0.25"/></param>)" + "\n";
    };
    // Each copy's gain as one character: 'x' the value sent, '.' untouched (1), '?' anything else.
    auto reached = [](MultiRig& rig, float value)
    {
        std::string text;
        auto add = [&](const std::string& path)
        {
            const TWProcPtr proc = rig.get(path.c_str());
            const float gain = proc != nullptr ? proc->getParam(kGain) : -1.0f;
            text += gain == value ? 'x' : gain == 1.0f ? '.' : '?';
        };
        for (int i = 1; i <= 3; ++i)
            add("m/a#" + std::to_string(i));
        text += ' ';
        for (int i = 1; i <= 3; ++i)
            add("m/c#" + std::to_string(i) + "/b");
        text += ' ';
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j)
                add("m/c#" + std::to_string(i) + "/n/d#" + std::to_string(j));
        return text;
    };
    // Strings read a#1..a#3, then c#1..c#3's b, then d in c#1 n#1, c#1 n#2, c#2 n#1 and so on; so
    // "m/c/n/d#2" marks every second d, ".x.x.x", and "m/c#9/b" only copy 1, "x..". Inside cases
    // are declared in m with paths from m; the last two reach nothing and print their messages.
    const struct
    {
        const char* proc;
        bool inside; // declared in m (the path from m) rather than in the root
        const char* copies;
        const char* lines;
    } cases[] = {
        {"m/a", false, "xxx ... ......", ""},
        {"m/a#2", false, ".x. ... ......", ""},
        {"m/a#*", false, "xxx ... ......", ""},
        {"m/a#9", false, "xxx ... ......", ""},
        {"m/c/b", false, "... xxx ......", ""},
        {"m/c#3/b", false, "... ..x ......", ""},
        {"m/c#*/b", false, "... xxx ......", ""},
        {"m/c#9/b", false, "... x.. ......", ""},
        {"m/c#2/n/d#1", false, "... ... ..x...", ""},
        {"m/c/n/d#2", false, "... ... .x.x.x", ""},
        {"m/c#*/n/d#*", false, "... ... xxxxxx", ""},
        {"a#3", true, "..x ... ......", ""},
        {"c#1/b", true, "... x.. ......", ""},
        {"m/a#2/x", false, "... ... ......", "ack, head proc in param address is not container!\n"},
        {"m/z#2", false, "... ... ......", "TWProcContainer::routeParam: proc z#2 not found! \n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.proc);
        // The param line goes before m's closing tag when declared inside m, else after it in the
        // root.
        MultiRig rig(head + (c.inside ? param(c.proc) : "") + "</proc>\n" + (c.inside ? "" : param(c.proc)) +
                     "</rootproc>");
        auto* holder = c.inside ? dynamic_cast<TWProcContainer*>(rig.get("m").get()) : &rig.root;
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(holder->getNumPublishedParams(), 1);
        // The description's default of 0.25 must reach the same copies a later set reaches.
        EXPECT_EQ(reached(rig, 0.25f), c.copies) << "the default";

        twtest::StdoutCapture cap;
        {
            // Routing a published param into copies must not allocate.
            twtest::AllocationCounter counter;
            holder->setPublishedParam(0, 0.75f);
            EXPECT_EQ(counter.count(), 0u);
        }
        EXPECT_EQ(cap.text(), c.lines);
        EXPECT_EQ(reached(rig, 0.75f), c.copies) << "a value set";
    }
}

TEST(MultiCopy, InputsReachEveryCopyAlsoAfterARecompile)
{
    MultiRig rig(R"(<rootproc>
  <proc class="multiple" name="voices" copies="3" enable="3">
    <proc class="container" name="voice">
      <proc class="test_gain" name="g"/>
      <input proc="g" input="in" alias="in"/>
      <output proc="g" output="out" alias="out"/>
    </proc>
    <input proc="voice" input="in" alias="in"/>
    <output proc="voice" output="out" alias="out"/>
  </proc>
  <input proc="voices" input="in" alias="in"/>
  <output proc="voices" output="out" alias="out"/>
</rootproc>)");
    // Copy 1 keeps gain 1, so three copies give 0.5 * (1 + 2 + 3) = 3 for a constant 0.5 input.
    rig.set("voices/voice#2/g", kGain, 2.0f);
    rig.set("voices/voice#3/g", kGain, 3.0f);
    TWSignal in;
    in.setDims(64);
    for (int i = 0; i < 64; ++i)
        in.data[i] = 0.5f;
    {
        twtest::StdoutCapture quiet;
        // Compiled here and again in start, so the inputs must survive a recompile.
        rig.root.compile();
    }
    ASSERT_TRUE(rig.start()); // compiles again
    // As the engine does: a prepare connects free inputs to the null input.
    rig.root.clearInput(1);
    ASSERT_EQ(rig.root.setInput(1, &in), 0);
    EXPECT_FLOAT_EQ(rig.run(), 3.0f);
}

TEST(MultiCopy, DumpsListEveryCopy)
{
    MultiRig rig(containerVoices);
    ASSERT_TRUE(rig.start());
    twtest::StdoutCapture cap;
    rig.root.dumpGraph(0);
    const std::string text = cap.text();
    // The dump shows the wrapper's kind, a line per copy, a 26-dash rule and the copies' numbered
    // names.
    EXPECT_NE(text.find("voice (multicontainer "), std::string::npos);
    EXPECT_NE(text.find(" copy 3: "), std::string::npos);
    EXPECT_NE(text.find(std::string(26, '-') + " \n"), std::string::npos);
    EXPECT_NE(text.find("voice#3"), std::string::npos);
}

TEST(MultiCopy, ZeroCopiesKeepsTheTemplate)
{
    // copies="0" leaves the template alone; enable 3 then enables just that one copy, whose value
    // 5 is the output.
    MultiRig rig(R"(<rootproc>
  <proc class="multiple" name="voices" copies="0" enable="3">
    <proc class="test_const" name="src" value="5"/>
    <output proc="src" output="out" alias="out"/>
  </proc>
  <output proc="voices" output="out" alias="out"/>
</rootproc>)");
    auto* wrapper = dynamic_cast<TWMultiProc*>(rig.get("voices/src").get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->getNumCopies(), 1u);
    ASSERT_TRUE(rig.start());
    EXPECT_FLOAT_EQ(rig.run(), 5.0f);
    EXPECT_EQ(wrapper->getEnabledCount(), 1u);
}
} // namespace
