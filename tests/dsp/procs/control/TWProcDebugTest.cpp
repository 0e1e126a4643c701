/*
 * Tests the "debug" proc, which prints a line about its input to stdout about once per second of
 * audio and, with "verbose", adds a listing of the block. Each test captures stdout with
 * StdoutCapture and checks when lines appear and their exact text. Further tests check that a
 * fresh prepare and clear restart the count, that constant inputs are tagged, that the listing's
 * number format does not leak into later output, and that nothing is printed without a context.
 */
#include "ProcRig.h"

#include "foundation/TWDiagnosticLog.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace
{
// The address is formatted the same way the stream does it, so the expected text matches the
// printed pointer of the input signal.
std::string pointerText(const void* p)
{
    std::ostringstream s;
    s << p;
    return s.str();
}

size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character past each match, so overlapping matches are counted too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(Debug, PrintsOncePerSecondOfAudio)
{
    ProcRig rig("debug", 44100, 128);
    TWSignal& in = rig.input(1);
    in.data[0] = 0.25f;
    ASSERT_EQ(rig.prepare(), 0);
    std::string text;
    int firstLine = 0;
    int secondLine = 0;
    // 700 blocks of 128 frames are 89600 frames, just over two seconds at 44100.
    for (int block = 1; block <= 700; ++block)
    {
        std::string now;
        {
            twtest::StdoutCapture cap;
            rig.proc->process(128);
            now = cap.text();
        }
        if (!now.empty())
        {
            if (firstLine == 0)
            {
                firstLine = block;
                text = now;
            }
            else if (secondLine == 0)
                secondLine = block;
        }
    }
    // 344 blocks are 44032 frames, short of 44100, while 345 blocks reach 44160. Likewise 689
    // blocks are 88192 frames and 690 blocks are 88320, which passes 88200.
    EXPECT_EQ(firstLine, 345);
    EXPECT_EQ(secondLine, 690);
    EXPECT_EQ(text, "debug signal debug (" + pointerText(&in) + "), frames 128 = 0.25\n");
}

// A host's resume starts the probe as a new one: its first line comes a second after it, as after the first
// prepare, however far the count had gone before.
TEST(Debug, AFreshStartCountsFromZero)
{
    ProcRig rig("debug", 44100, 128);
    rig.input(1).data[0] = 0.25f;
    ASSERT_EQ(rig.prepare(), 0);
    {
        twtest::StdoutCapture quiet;
        for (int block = 1; block <= 300; ++block)
            rig.proc->process(128);
    }
    ASSERT_EQ(rig.proc->prepareToProcess(), 0);
    // If the count went on from block 300, the first line would come at block 45 rather than 345.
    rig.proc->clearOutputsAndState(true);
    int firstLine = 0;
    for (int block = 1; block <= 400 && firstLine == 0; ++block)
    {
        twtest::StdoutCapture cap;
        rig.proc->process(128);
        if (!cap.text().empty())
            firstLine = block;
    }
    EXPECT_EQ(firstLine, 345);
}

TEST(Debug, ConstantInputAndVerboseListing)
{
    // With a rate and vector of 16, one block is one second of audio.
    ProcRig rig("debug", 16, 16);
    rig.constant(1, 1.5f);
    rig.set("verbose", 1.0f);
    ASSERT_EQ(rig.prepare(), 0);
    twtest::StdoutCapture cap;
    // Two blocks give one line with its 16-frame listing, eight values per row.
    rig.proc->process(16);
    rig.proc->process(16);
    const std::string text = cap.text();
    const std::string line =
        "debug signal debug (" + pointerText(&rig.input(1)) + "), frames 16 = 1.5(const)\n";
    EXPECT_EQ(text,
              line +
                  "16 frames\n[   1.5 1.5 1.5 1.5 1.5 1.5 1.5 1.5 \n1.5 1.5 1.5 1.5 1.5 1.5 1.5 1.5 ]\n\n");
}

TEST(Debug, ListingFormatStaysInTheListing)
{
    ProcRig rig("debug", 8, 8);
    TWSignal& in = rig.input(1);
    for (int i = 0; i < 8; ++i)
        in.data[i] = 1.0f / 3.0f + static_cast<float>(i);
    rig.set("verbose", 1.0f);
    ASSERT_EQ(rig.prepare(), 0);
    twtest::StdoutCapture cap;
    for (int b = 0; b < 4; ++b)
        rig.proc->process(8);
    // The flush pushes any buffered diagnostic text into the capture ahead of the cout line
    // written next.
    TWDiagnosticLog::flush();
    // Written with cout's default six significant digits, as 44100 and 0.123457, to show the
    // listing's two-digit format did not stay on the stream.
    std::cout << 44100.0 << " " << 0.123456789 << "\n";
    const std::string text = cap.text();
    EXPECT_EQ(countOf(text, "debug signal "), 3u);
    // The listing is in two significant digits; every line outside it keeps the default format.
    EXPECT_NE(text.find("[  0.33 1.3 2.3 "), std::string::npos);
    EXPECT_NE(text.find("= 0.333333\n"), std::string::npos);
    EXPECT_NE(text.find("\n44100 0.123457\n"), std::string::npos);
}

TEST(Debug, SilentWithoutContext)
{
    // A null context leaves no sample rate, and 100000 blocks still print nothing.
    auto proc = TWProcFactory::theFactory().create(TWSymbol("debug"), nullptr);
    proc->growInputs(1);
    TWSignal in(128);
    ASSERT_EQ(proc->setInput(1, &in), 0);
    twtest::StdoutCapture cap;
    for (int b = 0; b < 100000; ++b)
        proc->process(128);
    EXPECT_EQ(cap.text(), "");
}
