// Reading the graph description: value grammars, case rules, elements and scanDoc.

#include "ContainerTestProcs.h"

#include "dsp/engine/TWDescriptionReader.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace cttest;

namespace
{
// readNumber skips leading white space, takes an optional sign, digits with an optional fraction,
// and an exponent only if the exponent has digits, then stops at the first character that does not
// fit. "1e+" reads 1, "2E-2x" reads 0.02, "1,5" reads 1 and "0x10" reads 0. Text with no digits,
// "inf" and "nan" included, reads 0, as does "1e-400", which underflows.
TEST(ContainerDescription, NumberGrammar)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"16000", 16000.0}, {".5", 0.5},       {"5.", 5.0},      {"  -2.5e3", -2500.0},
        {"\t+1", 1.0},      {"1e", 1.0},       {"1e+", 1.0},     {"2E-2x", 0.02},
        {"1.5abc", 1.5},    {"abc", 0.0},      {"inf", 0.0},     {"-inf", 0.0},
        {"nan", 0.0},       {"", 0.0},         {"-", 0.0},       {".", 0.0},
        {"0x10", 0.0},      {"1e-400", 0.0},   {"0.1", 0.1},     {"- 1", 0.0},
        {"1,5", 1.0},       {"000123", 123.0}, {"1.25e1", 12.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWDescriptionReader::readNumber(c.text), c.value) << "text \"" << c.text << "\"";
    // Too large a magnitude overflows to infinity and keeps its sign.
    EXPECT_TRUE(std::isinf(TWDescriptionReader::readNumber("1e400")));
    EXPECT_LT(TWDescriptionReader::readNumber("-1e400"), 0.0);
    // A null pointer reads 0 and does not fault.
    EXPECT_EQ(TWDescriptionReader::readNumber(nullptr), 0.0);
}

// readInteger accepts a minus sign but no plus, so "+1" reads 0. It stops at the first non-digit,
// so "1.0" reads 1, and it skips white space such as a newline. Values out of range clamp to
// INT_MAX or INT_MIN, and "true" reads 0.
TEST(ContainerDescription, IntegerGrammar)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"1", 1},
        {"1.0", 1},
        {"true", 0},
        {"+1", 0},
        {" -7x", -7},
        {"", 0},
        {"-", 0},
        {"\n42", 42},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWDescriptionReader::readInteger(c.text), c.value) << "text \"" << c.text << "\"";
}

TEST(ContainerDescription, TagsAndAttributesIgnoreCaseFirstDuplicateWins)
{
    // The tag and attribute names differ in case from the lookups, and "from" is given twice.
    auto e = parse("<Connect FROM=\"a\" from=\"b\" To=\"c\"/>");
    ASSERT_NE(e, nullptr);
    // The tag matches ignoring case, but only as a whole name: a prefix such as "connec" does not
    // match.
    EXPECT_TRUE(TWDescriptionReader::tagIs(*e, "connect"));
    EXPECT_FALSE(TWDescriptionReader::tagIs(*e, "connec"));
    // Attribute lookup ignores case and takes the first of duplicates, so "FROM" gives "a" and the
    // later "from" is ignored.
    EXPECT_EQ(TWDescriptionReader::attribute(*e, "from"), "a");
    EXPECT_EQ(TWDescriptionReader::attribute(*e, "to"), "c");
    // findAttribute gives a null pointer for an absent attribute.
    EXPECT_EQ(TWDescriptionReader::findAttribute(*e, "input"), nullptr);
}

// The product's text has a comment before the declaration and comments of runs of dashes.
TEST(ContainerDescription, CommentsBeforeDeclarationAndDashRunsLoad)
{
    const std::string dashes(80, '-');
    // A comment before the declaration, 80-dash comment lines and a commented-out proc must all
    // load, leaving exactly the one proc a.
    const std::string text = "<!-- graph for tests -->\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--" +
                             dashes + "-->\n<rootproc>\n<!--" + dashes + "\n a comment \n" + dashes +
                             "-->\n<proc class=\"test_thru\" name=\"a\"/>\n<!-- <proc class=\"test_thru\" "
                             "name=\"hidden\"/> -->\n</rootproc>\n";
    Root root;
    build(root, text);
    EXPECT_EQ(root.getNumProcs(), 1);
    EXPECT_NE(root.getProc(TWPath("a")), nullptr);
    EXPECT_EQ(root.getProc(TWPath("hidden")), nullptr);
}

TEST(ContainerDescription, CaseVariantsOfTagsAndAttributes)
{
    // Procs, connects, inputs and outputs are each written in several case variants, and all of
    // them must load.
    Root root;
    twtest::StdoutCapture cap;
    build(root, R"(<rootproc>
        <PROC CLASS="test_thru" NAME="a"/>
        <Proc Class="test_thru" name="b"/>
        <proc class="test_thru" name="c"/>
        <Connect FROM="a" OUTPUT="out" TO="b" Input="in"/>
        <CONNECT from="b" output="out" to="c" input="in"/>
        <INPUT proc="a" input="in" alias="1"/>
        <Output Proc="c" Output="out" Alias="1"/>
    </rootproc>)");
    EXPECT_EQ(root.getNumProcs(), 3);
    EXPECT_EQ(root.pipes.size(), 2u);
    EXPECT_EQ(root.getNumPublishedInputs(), 1);
    EXPECT_EQ(root.getNumPublishedOutputs(), 1);
    // "CLASS" and "Class" choose the class but, compared exactly, also become params: test_thru has
    // no such param, so the param store reports them.
    const std::string out = cap.text();
    // Both case variants of the class attribute are reported by the param store.
    EXPECT_NE(out.find("bogus key CLASS"), std::string::npos) << out;
    EXPECT_NE(out.find("bogus key Class"), std::string::npos) << out;
}

TEST(ContainerDescription, MissingAttributesPrintInTableOrderAndSkipTheElement)
{
    Root root;
    twtest::StdoutCapture cap;
    // connect lacks both ends, input has an empty alias, paramgroup lacks a name and param lacks a
    // param.
    build(root, R"(<rootproc>
        <proc class="test_thru" name="a"/><proc class="test_thru" name="b"/>
        <connect output="out" input="in"/>
        <input proc="a" input="in" alias=""/>
        <paramgroup/>
        <param proc="a" alias="x"/>
    </rootproc>)");
    // Missing attributes are printed in the order of the reader's table, from before to. The input
    // with an empty alias is dropped without any line.
    EXPECT_EQ(cap.text(), "connect: required attribute from missing \n"
                          "connect: required attribute to missing \n"
                          "paramgroup: required attribute name missing \n"
                          "param: required attribute param missing \n");
    // Each element with a missing or empty required attribute is skipped as a whole, so nothing
    // half-built remains.
    EXPECT_TRUE(root.pipes.empty());
    EXPECT_EQ(root.getNumPublishedInputs(), 0);
    EXPECT_EQ(root.getNumPublishedParams(), 0);
}

TEST(ContainerDescription, ProcAttributesBecomeParamsBeforeSetup)
{
    // The shared event log is cleared first, so the indexes below count only this build.
    events().clear();
    Root root;
    build(root, R"(<rootproc><proc class="test_probe" name="p" frequency="16000" gain=".5"/>
                   <proc class="test_probe" name="q" frequency="abc" gain="inf"/></rootproc>)");
    // Each probe logs its frequency and gain params and then setup, so two probes give six events
    // in that order.
    ASSERT_EQ(events().size(), 6u);
    EXPECT_EQ(events()[0].param, "frequency");
    EXPECT_EQ(events()[0].value, 16000.0f);
    EXPECT_EQ(events()[1].param, "gain");
    EXPECT_EQ(events()[1].value, 0.5f);
    EXPECT_EQ(events()[2].what, "setup");
    // setup sees params already set from the attributes, which are read by readNumber.
    EXPECT_EQ(events()[2].param, "frequency=16000.000000 gain=0.500000");
    // Text that is no number reads 0, "inf" included.
    EXPECT_EQ(events()[5].param, "frequency=0.000000 gain=0.000000");
}

TEST(ContainerDescription, ParamChildren)
{
    Root root;
    // a: interval 0 and log "true"; b: log "1" with a default; c: two ranges in turn; d: log "+1".
    build(root, R"(<rootproc><proc class="test_probe" name="p"/>
        <param proc="p" param="gain" alias="a"><range low="0" high="10" interval="0" log="true" zt="-1"/></param>
        <param proc="p" param="gain" alias="b"><range log="1" zt="0"/><default value="0.25"/></param>
        <param proc="p" param="gain" alias="c"><range interval="0.5"/><range high="4"/></param>
        <param proc="p" param="gain" alias="d"><range log="+1"/></param>
        </rootproc>)");
    ASSERT_EQ(root.getNumPublishedParams(), 4);
    // d's log "+1" fails readInteger, so the range is not log.
    EXPECT_FALSE(root.getParamPtr(3)->isLog()); // "+1" is no integer either
    auto a = root.getParamPtr(0);
    // A zero interval in the range is stored as 0.001.
    EXPECT_FLOAT_EQ(a->getInterval(), 0.001f);
    EXPECT_FALSE(a->isLog()); // "true" is no integer
    EXPECT_EQ(a->getHigh(), 10.0f);
    EXPECT_EQ(a->getZeroThreshold(), -1.0f);
    auto b = root.getParamPtr(1);
    EXPECT_TRUE(b->isLog());
    // b's range has low 0, and being log it starts at the interval, 0.01, instead.
    EXPECT_FLOAT_EQ(b->getLow(), 0.01f); // a log range starting at 0 starts at the interval
    EXPECT_EQ(b->getDefault(), 0.25f);
    EXPECT_EQ(b->getValue(), 0.25f); // the default is sent at once
    auto c = root.getParamPtr(2);
    // Each range applies in turn; the second one's absent attributes take their defaults.
    EXPECT_FLOAT_EQ(c->getInterval(), 0.01f);
    EXPECT_EQ(c->getHigh(), 4.0f);
    // c's second range leaves out interval and zero threshold, so they return to 0.01 and -131072
    // and the first range's 0.5 is lost.
    EXPECT_EQ(c->getZeroThreshold(), -131072.0f);
}

TEST(ContainerDescription, ParamGroupStaysCurrentAfterItsElement)
{
    Root root;
    // Params are given before any group, inside "mix", after "mix" closes, and after "tone" and
    // "mix" are declared again.
    build(root, R"(<rootproc><proc class="test_probe" name="p"/>
        <param proc="p" param="gain" alias="before"/>
        <paramgroup name="mix"><param proc="p" param="gain" alias="inside"/></paramgroup>
        <param proc="p" param="gain" alias="after"/>
        <paramgroup name="tone"/><paramgroup name="mix"/>
        <param proc="p" param="gain" alias="again"/>
        </rootproc>)");
    ASSERT_EQ(root.getNumPublishedParams(), 4);
    // A param before any group has group -1.
    EXPECT_EQ(root.getParamPtr(0)->getGroup(), -1);
    EXPECT_EQ(root.getParamPtr(1)->getGroup(), 0);
    EXPECT_EQ(root.getParamPtr(2)->getGroup(), 0);
    // A group stays current after its element closes. Declaring "mix" again makes it current
    // again, at index 0, with no new group.
    EXPECT_EQ(root.getParamPtr(3)->getGroup(), 0);
    EXPECT_EQ(root.getParamGroupName(0), "mix");
    EXPECT_EQ(root.getParamGroupName(1), "tone");
    // Index -1 names no group and gives an empty string.
    EXPECT_EQ(root.getParamGroupName(-1), "");
}

TEST(ContainerDescription, UnknownTagsAndTheirSubtreesAreIgnored)
{
    Root root;
    twtest::StdoutCapture cap;
    // Loose text, an unknown widget element with its children, and an unknown child of a proc.
    build(root, R"(<rootproc>some text<widget><proc class="test_thru" name="inner"/><connect/></widget>
        <proc class="test_thru" name="a"><extra/></proc></rootproc>)");
    // Unknown elements are skipped without any line, and so are the procs and connects inside
    // them.
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(root.getNumProcs(), 1);
    EXPECT_EQ(root.getProc(TWPath("inner")), nullptr);
}

TEST(ContainerDescription, ScanDocCountsThroughRootprocAndParamgroupOnly)
{
    // Only aliases 1, 2 and 3 lie on paths through rootproc and paramgroup. Those inside a proc or
    // an unknown element do not count.
    const char* text = R"(<?xml version="1.0"?>
        <rootproc>
          <param proc="a" param="x" alias="1"/>
          <rootproc><param proc="a" param="x" alias="2"/>
            <paramgroup name="g"><param proc="a" param="x" alias="3"/></paramgroup></rootproc>
          <proc class="container" name="sub"><param proc="b" param="x" alias="no"/></proc>
          <other><param proc="a" param="x" alias="no"/></other>
        </rootproc>)";
    juce::XmlDocument doc{juce::String(text)};
    int count = -1;
    // count starts at -1 and ends at 3, so scanDoc does not just add to the value passed in.
    TWProcContainer::scanDoc(doc, count);
    EXPECT_EQ(count, 3);

    // Text that does not parse as XML leaves count untouched and prints nothing.
    juce::XmlDocument empty{juce::String("not xml at all")};
    count = 7;
    twtest::StdoutCapture cap;
    TWProcContainer::scanDoc(empty, count);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(cap.text(), "");
}

TEST(ContainerDescription, ParamInsideSubContainerIsPublishedThere)
{
    Root root;
    // The param element sits inside the reverb container and names p relative to it.
    build(root, R"(<rootproc><proc class="container" name="reverb">
            <proc class="test_probe" name="p"/>
            <param proc="p" param="brightness" alias="bright"><default value="0.75"/></param>
        </proc></rootproc>)");
    // The param is published by reverb, not by the root.
    EXPECT_EQ(root.getNumPublishedParams(), 0);
    auto* reverb = procAs<TWProcContainer>(root, "reverb");
    ASSERT_NE(reverb, nullptr);
    ASSERT_EQ(reverb->getNumPublishedParams(), 1);
    EXPECT_EQ(reverb->getParam(TWSymbol("bright")), 0.75f);
    // The default 0.75 reached p's brightness param, not only the published value.
    EXPECT_EQ(root.getProc(TWPath("reverb/p"))->getParam(TWSymbol("brightness")), 0.75f);
}
} // namespace
