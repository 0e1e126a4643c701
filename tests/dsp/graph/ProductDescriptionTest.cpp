/*
 * Checks the embedded graph description both as raw text and as parsed XML. descriptionText gives
 * the exact bytes, parseDescription parses them with juce::XmlDocument, and describeChildren
 * flattens each direct child element into one string, so a whole element list compares with a
 * single EXPECT_EQ. The text test pins formatting that a parser would discard: the header comment,
 * separators, the commented-out debug proc, number spellings and the trailing tabs. The other two
 * tests pin the root's children and the reverb container's children in document order.
 */
#include "TWResources.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace
{
// Built with the explicit size, so the string ends at xmlSize rather than at the first zero byte,
// and the terminating zero checked in TextForm stays outside it.
std::string descriptionText()
{
    return std::string(TWResources::quorvel_graph_xml,
                       static_cast<size_t>(TWResources::quorvel_graph_xmlSize));
}

// EXPECT_NE is used instead of ASSERT_NE because gtest's ASSERT macros only work in functions
// returning void. A parse failure is therefore recorded here with the parser's message, and each
// caller then stops on the null itself.
std::unique_ptr<juce::XmlElement> parseDescription()
{
    juce::XmlDocument doc(
        juce::String::fromUTF8(TWResources::quorvel_graph_xml, TWResources::quorvel_graph_xmlSize));
    auto root = doc.getDocumentElement();
    EXPECT_NE(root, nullptr) << doc.getLastParseError();
    return root;
}

// "tag class name" for a proc, "tag a b c d" with the element's attributes for the rest.
std::vector<std::string> describeChildren(const juce::XmlElement& parent)
{
    // Only direct children are described; a container's own procs appear only when it is passed as
    // the parent.
    std::vector<std::string> out;
    for (auto* e : parent.getChildIterator())
    {
        // Attributes follow in the element's stored order as name=value with no quotes. Values
        // stay as written text, so "15000." and "15000" would not match. For example, <proc
        // class="thru" name="in_l"/> becomes "proc class=thru name=in_l".
        juce::String s = e->getTagName();
        for (int i = 0; i < e->getNumAttributes(); ++i)
            s << " " << e->getAttributeName(i) << "=" << e->getAttributeValue(i);
        out.push_back(s.toStdString());
    }
    return out;
}

} // namespace

TEST(ProductDescription, TextForm)
{
    const std::string text = descriptionText();

    // Stored as a C string: the byte after the last one is a terminating zero.
    EXPECT_EQ(TWResources::quorvel_graph_xml[TWResources::quorvel_graph_xmlSize], '\0');

    // Every byte of the description is checked. ASSERT stops at the first bad byte instead of
    // reporting every byte after it.
    for (char c : text)
    {
        // The cast to unsigned char keeps bytes of 128 and above from reading as negative where
        // char is signed, so both bounds actually catch them.
        ASSERT_GT(static_cast<unsigned char>(c), 0u);
        ASSERT_LT(static_cast<unsigned char>(c), 128u) << "7-bit ASCII only";
        ASSERT_NE(c, '\r') << "line feeds alone end the lines";
    }

    // A four-line comment, an empty line, then the declaration and the root.
    juce::StringArray lines;
    // With no quote characters, quotes in the XML are not treated specially. Consecutive line
    // feeds must yield empty entries, which lines[4] relies on.
    lines.addTokens(juce::String(text), "\n", "");
    // At least nine lines, so the fixed indexes 0 to 6 read below exist.
    ASSERT_GT(lines.size(), 8);
    EXPECT_EQ(lines[0], "<!--");
    EXPECT_TRUE(lines[1].startsWith("\t") && lines[1].trim().isNotEmpty());
    EXPECT_TRUE(lines[2].startsWith("\t") && lines[2].trim().isNotEmpty());
    EXPECT_EQ(lines[3], "-->");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "<?xml version=\"1.0\" ?>");
    EXPECT_EQ(lines[6], "<rootproc>");

    // Indented by tabs only.
    for (const auto& line : lines)
        EXPECT_FALSE(line.startsWith(" ")) << line;

    // Four separator comments of exactly 80 hyphens between the comment marks.
    const juce::String separator = "<!--" + juce::String::repeatedString("-", 80) + "-->";
    // A trimmed line starting "<!---" has a hyphen right after the comment opening. This separates
    // separator lines from the plain "<!--" that opens the header. Each one found must then be
    // exactly 4 + 80 + 3 characters.
    int separators = 0;
    for (const auto& line : lines)
        if (line.trim().startsWith("<!---"))
        {
            ++separators;
            EXPECT_EQ(line.trim(), separator);
        }
    // Exactly four, so both an extra and a lost separator fail.
    EXPECT_EQ(separators, 4);

    // The disabled debug proc and its connection sit inside one comment.
    const auto debugAt = text.find("<proc class=\"debug\" name=\"P1\"/>");
    const auto connectAt =
        text.find("<connect from=\"the_midi_inputs\" output=\"pitch#1\" to=\"P1\" input=\"in\"/>");
    ASSERT_NE(debugAt, std::string::npos);
    ASSERT_NE(connectAt, std::string::npos);
    // The nearest "<!--" before the debug proc must still be open at the proc. That means the last
    // "-->" before the proc is either absent or earlier than that opening. For example, with an
    // opening at 100, the proc at 150 and a close at 300, the last close before 150 lies before
    // 100, so the proc is inside the comment.
    const auto opened = text.rfind("<!--", debugAt);
    ASSERT_NE(opened, std::string::npos);
    const auto closedBefore = text.rfind("-->", debugAt);
    EXPECT_TRUE(closedBefore == std::string::npos || closedBefore < opened);
    // The connection must come before the first close after the proc, so both sit inside the same
    // comment.
    EXPECT_LT(connectAt, text.find("-->", debugAt));

    // A comment after an end tag on the same line.
    EXPECT_NE(text.find("</proc> <!--"), std::string::npos);

    // After the root's end tag: an empty line, a line holding one tab and a final tab without a line end.
    const std::string tail = "</rootproc>\n\n\t\n\t";
    // This guard keeps text.size() - tail.size() from wrapping around as an unsigned value on a
    // short text.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Numbers written with leading or trailing points, read as doubles by the graph builder.
    for (const char* token : {"time=\".00476\"", "in=\"15000.\"", "length=\"1.\"", "mode=\"0.\"",
                              "high=\"1.\"", "low=\"0.\"", "gain=\"0.70\"", "in=\"0.0\""})
        EXPECT_NE(text.find(token), std::string::npos) << token;
}

TEST(ProductDescription, RootChildrenInDocumentOrder)
{
    auto root = parseDescription();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTagName(), "rootproc");
    // The root element carries no attributes of its own; everything is in its 36 children.
    EXPECT_EQ(root->getNumAttributes(), 0);
    EXPECT_EQ(root->getNumChildElements(), 36);

    const std::vector<std::string> expected = {
        "proc class=thru name=in_l",
        "proc class=thru name=in_r",
        "proc class=container name=reverb",
        "connect from=in_l output=out to=reverb input=in_l",
        "connect from=in_r output=out to=reverb input=in_r",
        "proc class=param_to_sig name=dry_mix in=0.0",
        "proc class=multiply name=gain_dry_l",
        "proc class=multiply name=gain_dry_r",
        "connect from=in_l output=out to=gain_dry_l input=in1",
        "connect from=dry_mix output=out to=gain_dry_l input=in2",
        "connect from=in_r output=out to=gain_dry_r input=in1",
        "connect from=dry_mix output=out to=gain_dry_r input=in2",
        "proc class=param_to_sig name=wet_mix in=0.0",
        "proc class=multiply name=gain_wet_l",
        "proc class=multiply name=gain_wet_r",
        "connect from=reverb output=out_l to=gain_wet_l input=in1",
        "connect from=wet_mix output=out to=gain_wet_l input=in2",
        "connect from=reverb output=out_r to=gain_wet_r input=in1",
        "connect from=wet_mix output=out to=gain_wet_r input=in2",
        "proc class=add name=wet_dry_mix_l",
        "proc class=add name=wet_dry_mix_r",
        "connect from=gain_dry_l output=out to=wet_dry_mix_l input=in1",
        "connect from=gain_wet_l output=out to=wet_dry_mix_l input=in2",
        "connect from=gain_dry_r output=out to=wet_dry_mix_r input=in1",
        "connect from=gain_wet_r output=out to=wet_dry_mix_r input=in2",
        "proc class=add name=sum",
        "connect from=wet_dry_mix_l output=out to=sum input=in1",
        "connect from=wet_dry_mix_r output=out to=sum input=in2",
        "input proc=in_l input=in alias=1",
        "input proc=in_r input=in alias=2",
        "output proc=wet_dry_mix_l output=out alias=1",
        "output proc=wet_dry_mix_r output=out alias=2",
        "param proc=dry_mix param=in alias=dry_mix",
        "param proc=wet_mix param=in alias=wet_mix",
        "param proc=reverb/brightness param=in alias=brightness",
        "signal proc=sum output=out alias=out_to_scope",
    };
    // The vectors compare element by element, so order matters as well as content. A reordered
    // proc or connect fails even when the set of children is unchanged.
    EXPECT_EQ(describeChildren(*root), expected);

    // Every parameter has the same range and default, and nothing else.
    int params = 0;
    // This walks only the root's direct "param" children. Each must have exactly a range followed
    // by a default, with no other child.
    for (auto* p : root->getChildWithTagNameIterator("param"))
    {
        ++params;
        const std::vector<std::string> children = {"range low=0. high=1. interval=0.01", "default value=0.5"};
        EXPECT_EQ(describeChildren(*p), children);
    }
    // The count also proves the loop ran. With no param elements, the checks inside it would pass
    // without testing anything.
    EXPECT_EQ(params, 3);
}

TEST(ProductDescription, ReverbContainerInDocumentOrder)
{
    auto root = parseDescription();
    ASSERT_NE(root, nullptr);
    // The reverb container is the third child, at index 2, matching the third entry of the root
    // list. The name check stops the test before comparing the wrong element if the order shifts.
    auto* reverb = root->getChildElement(2);
    ASSERT_NE(reverb, nullptr);
    ASSERT_EQ(reverb->getStringAttribute("name"), "reverb");

    // Times and gains are compared as written, for example ".00476" and "0.70", so rewriting a
    // value with the same number but different digits fails here.
    const std::vector<std::string> expected = {
        "proc class=param_to_sig name=brightness in=0.5",
        "proc class=param_to_sig name=freq_mul in=15000.",
        "proc class=param_to_sig name=freq_add in=1000.",
        "proc class=multiply_add name=brightness_to_freq",
        "connect from=brightness output=out to=brightness_to_freq input=m1",
        "connect from=freq_mul output=out to=brightness_to_freq input=m2",
        "connect from=freq_add output=out to=brightness_to_freq input=a1",
        "proc class=onepole name=lp1l frequency=40000 gain=1.0",
        "proc class=allpass name=ap1l time=.00476 gain=0.75",
        "proc class=allpass name=ap2l time=.00358 gain=0.70",
        "proc class=allpass name=ap3l time=.00973 gain=0.6255",
        "proc class=allpass name=ap4l time=.00830 gain=0.625",
        "connect from=lp1l output=out to=ap1l input=in",
        "connect from=ap1l output=out to=ap2l input=in",
        "connect from=ap2l output=out to=ap3l input=in",
        "connect from=ap3l output=out to=ap4l input=in",
        "proc class=onepole name=lp1r frequency=20000 gain=1.0",
        "proc class=allpass name=ap1r time=.00368 gain=0.75",
        "proc class=allpass name=ap2r time=.00470 gain=0.70",
        "proc class=allpass name=ap3r time=.00969 gain=0.6255",
        "proc class=allpass name=ap4r time=.00830 gain=0.625",
        "connect from=lp1r output=out to=ap1r input=in",
        "connect from=ap1r output=out to=ap2r input=in",
        "connect from=ap2r output=out to=ap3r input=in",
        "connect from=ap3r output=out to=ap4r input=in",
        "proc class=param_to_sig name=tf1 in=0.035",
        "proc class=param_to_sig name=tf2 in=0.044",
        "proc class=delay_output name=delay1_a backwards=1",
        "proc class=delay_output name=delay2_a backwards=1",
        "connect from=tf1 output=out to=delay1_a input=delay_time",
        "connect from=tf2 output=out to=delay2_a input=delay_time",
        "proc class=add name=a1",
        "proc class=add name=a2",
        "connect from=ap4l output=out to=a1 input=in1",
        "connect from=ap4r output=out to=a2 input=in1",
        "connect from=delay1_a output=out to=a1 input=in2",
        "connect from=delay2_a output=out to=a2 input=in2",
        "proc class=allpass name=ap5 time=0.029 gain=0.7",
        "proc class=allpass name=ap6 time=0.021 gain=0.7",
        "proc class=allpass name=ap7 time=0.078 gain=0.6",
        "proc class=allpass name=ap8 time=0.09 gain=0.6",
        "connect from=a1 output=out to=ap5 input=in",
        "connect from=a2 output=out to=ap6 input=in",
        "connect from=ap5 output=out to=ap7 input=in",
        "connect from=ap6 output=out to=ap8 input=in",
        "proc class=onepole name=lp2 frequency=16000",
        "proc class=onepole name=lp3 frequency=16000",
        "connect from=ap7 output=out to=lp2 input=in",
        "connect from=ap8 output=out to=lp3 input=in",
        "proc class=param_to_sig name=fb_mult in=0.66",
        "proc class=multiply name=m1",
        "proc class=multiply name=m2",
        "connect from=lp2 output=out to=m1 input=in1",
        "connect from=lp3 output=out to=m2 input=in1",
        "connect from=fb_mult output=out to=m1 input=in2",
        "connect from=fb_mult output=out to=m2 input=in2",
        "proc class=allpass name=ap9 time=0.111 gain=0.5",
        "proc class=allpass name=ap10 time=0.096 gain=0.5",
        "connect from=m1 output=out to=ap9 input=in",
        "connect from=m2 output=out to=ap10 input=in",
        "proc class=delay_input name=delay1 length=1.",
        "proc class=delay_input name=delay2 length=1.",
        "connect from=ap9 output=out to=delay2 input=in",
        "connect from=ap10 output=out to=delay1 input=in",
        "proc class=param_to_sig name=bandpass_q in=0.25",
        "proc class=biquad name=out_bp1 mode=0.",
        "proc class=biquad name=out_bp2 mode=0.",
        "connect from=m1 output=out to=out_bp1 input=in",
        "connect from=m2 output=out to=out_bp2 input=in",
        "connect from=brightness_to_freq output=out to=out_bp1 input=frequency",
        "connect from=bandpass_q output=out to=out_bp1 input=q",
        "connect from=brightness_to_freq output=out to=out_bp2 input=frequency",
        "connect from=bandpass_q output=out to=out_bp2 input=q",
        "input proc=lp1l input=in alias=in_l",
        "input proc=lp1r input=in alias=in_r",
        "output proc=out_bp1 output=out alias=out_l",
        "output proc=out_bp2 output=out alias=out_r",
    };
    // The whole inner list is compared at once, so every proc, attribute and connection of the
    // container, and their order, are fixed.
    EXPECT_EQ(describeChildren(*reverb), expected);
}
