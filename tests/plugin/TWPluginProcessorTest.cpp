/*
 * Tests TWPluginProcessor with googletest: loading a graph description, how prepareToPlay picks
 * buffer and vector sizes, how processBlock treats unprepared, oversized, non-finite and
 * transport-bearing input, and how parameters, listeners and the change-code queue behave. The
 * helpers at the top build and prepare processors with stdout captured, drain the change queue,
 * and fill buffers with seeded noise. Because the noise is seeded, two processors fed the same
 * seed get identical input, so many tests run a processor beside a reference processor or a model
 * and require bit-equal output. Printed text is checked through StdoutCapture, so a call made
 * outside a capture leaves nothing for a later check to see.
 */
#include "plugin/TWPluginProcessor.h"
#include "dsp/engine/TWProcFactory.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWDiagnosticLog.h"
#include "foundation/TWSignal.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HostileStates.h"
#include "tests/support/ReverbReference.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Builds a processor inside a stdout capture, so the constructor's "loaded ... description" or
// error line stays out of the test output. The capture ends on return, after construction. With no
// argument it loads the product's own description.
std::unique_ptr<TWPluginProcessor>
makeQuiet(const juce::String& description = TWPluginProcessor::productDescription())
{
    twtest::StdoutCapture quiet;
    return std::make_unique<TWPluginProcessor>(description);
}

// The defaults of 44100 and 512 match a case the sizing test checks: buffer size 512 and vector
// size 128.
void prepareQuiet(TWPluginProcessor& p, double rate = 44100.0, int block = 512)
{
    twtest::StdoutCapture quiet;
    p.prepareToPlay(rate, block);
}

// Pops change codes until popParameterChange reports the queue empty and returns them in the order
// they were popped. The queue is left empty, so a later drain sees only codes pushed after this
// one.
std::vector<int> drain(TWPluginProcessor& p)
{
    std::vector<int> codes;
    int code;
    while (p.popParameterChange(code))
        codes.push_back(code);
    return codes;
}

// Draws uniform samples in [-1, 1), channel 0 first and then channel 1. Within one build the same
// seed and buffer shape always give the same samples, which is what lets a test feed a processor
// and its reference identical input.
void fillNoise(juce::AudioBuffer<float>& buffer, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, dist(gen));
}

// getPosition returns whatever info holds. Left empty, it stands for a host that gives no
// position. Tests overwrite info before each block.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    juce::Optional<PositionInfo> info;
};

// The product's editor lives in the library above this one: these tests install a bare editor.
struct BareEditor : juce::AudioProcessorEditor
{
    // Only paint is defined, and it draws nothing, so creating the editor needs nothing from the
    // product's editor library.
    explicit BareEditor(TWPluginProcessor* p) : juce::AudioProcessorEditor(p) {}
    void paint(juce::Graphics&) override {}
};

// Scoped installer for the static editor factory. While one of these exists hasEditor is true and
// createEditor returns a BareEditor. The destructor puts nullptr back, so the next test again sees
// a processor with no editor, as the construction test expects.
struct BareEditorFactory
{
    BareEditorFactory()
    {
        TWPluginProcessor::setEditorFactory([](TWPluginProcessor* p) -> juce::AudioProcessorEditor*
                                            { return new BareEditor(p); });
    }
    ~BareEditorFactory() { TWPluginProcessor::setEditorFactory(nullptr); }
};

// Write system calls this thread has made so far (the kernel's per-task I/O accounting), -1 without it.
long threadWriteCalls()
{
    // This file exists only on Linux. If it cannot be opened, the read loop never runs and the
    // function returns -1, which the audio-thread test treats as a reason to skip.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = 0;
    // Reads the file as pairs of a key token and a number. Its syscw entry is the count of write
    // system calls made by the calling thread.
    while (io >> key >> value)
        if (key == "syscw:")
            return value;
    return -1;
}

// Counts occurrences, overlapping ones included, because each search restarts one character past
// the last match. For example, countOf("aaa", "aa") is 2. If the text searched for is empty, every
// position from 0 to text.size() matches.
size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A stereo pass-through with a parameter whose target names no proc.
const char* const missingTargetDescription = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="thru" name="a"/>
  <proc class="thru" name="b"/>
  <input proc="a" input="in" alias="1"/>
  <input proc="b" input="in" alias="2"/>
  <output proc="a" output="out" alias="1"/>
  <output proc="b" output="out" alias="2"/>
  <param proc="nowhere" param="in" alias="p"/>
</rootproc>)";

// A graph that sends the engine's host-tempo phasor to host output 1.
const char* const phasorDescription = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="thru" name="o"/>
  <connect from="the_host_phasor" output="out" to="o" input="in"/>
  <output proc="o" output="out" alias="1"/>
</rootproc>)";
} // namespace

// The capture is opened before the processor is constructed, because the constructor prints the
// load line with the parameter count.
TEST(Processor, ConstructionReadsTheDescription)
{
    twtest::StdoutCapture capture;
    TWPluginProcessor p;
    EXPECT_EQ(capture.text(), "loaded Quorvel plugin description, 3 parameters.\n");

    EXPECT_EQ(p.getName(), "Quorvel");
    EXPECT_EQ(p.getNumParameters(), 3);
    const char* names[] = {"dry_mix", "wet_mix", "brightness"};
    for (int i = 0; i < 3; ++i)
    {
        // Hosts read names, defaults and values right after loading, before any prepare.
        EXPECT_EQ(p.getParameterName(i), names[i]);
        EXPECT_EQ(p.getParameter(i), 0.5f);
        EXPECT_EQ(p.getParameterDefaultValue(i), 0.5f);
        EXPECT_EQ(p.getParameterText(i), "0.50");
        EXPECT_EQ(p.getParameterMin(i), 0.0f);
        EXPECT_EQ(p.getParameterMax(i), 1.0f);
        EXPECT_EQ(p.getParameterIndex(TWSymbol(names[i])), i);
    }
    EXPECT_EQ(p.getParameterIndex(TWSymbol("no_such_param")), -1);
    // getParameterPtr stays null until prepareToPlay builds the graph, while names, defaults and
    // values are already served from the description.
    EXPECT_EQ(p.getParameterPtr(0), nullptr); // no graph yet
    // Index 3 is one past the three parameters. Out-of-range names come back empty rather than
    // failing.
    EXPECT_EQ(p.getParameterName(3), "");

    EXPECT_EQ(p.getInputChannelName(0), "1");
    EXPECT_EQ(p.getOutputChannelName(1), "2");
    EXPECT_TRUE(p.isInputChannelStereoPair(0));
    EXPECT_EQ(p.getNumPrograms(), 0);
    EXPECT_EQ(p.getProgramName(0), "");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.hasEditor()); // no editor library linked
    EXPECT_EQ(p.createEditor(), nullptr);
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p.getPresetName(), "none");
    // The constructor leaves exactly one code, -2, in the change queue.
    EXPECT_EQ(drain(p), std::vector<int>{-2});
}

TEST(Processor, FactoryMakesIndependentInstances)
{
    twtest::StdoutCapture quiet;
    // Two calls to the plugin entry point give two separate objects. Setting a parameter on one
    // must leave the other at its default of 0.5.
    std::unique_ptr<juce::AudioProcessor> a(createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> b(createPluginFilter());
    ASSERT_NE(dynamic_cast<TWPluginProcessor*>(a.get()), nullptr);
    auto& pa = dynamic_cast<TWPluginProcessor&>(*a);
    auto& pb = dynamic_cast<TWPluginProcessor&>(*b);
    pa.setParameter(0, 0.1f);
    EXPECT_EQ(pa.getParameter(0), 0.1f);
    EXPECT_EQ(pb.getParameter(0), 0.5f);
}

TEST(Processor, OnlyStereoInAndOutIsAccepted)
{
    auto p = makeQuiet();
    EXPECT_EQ(p->getTotalNumInputChannels(), 2);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p->isBusesLayoutSupported(layout));
    // Only the input bus changes in this loop. Mono and 5.1 inputs are both refused, and
    // setBusesLayout reports the refusal by returning false.
    for (auto in : {juce::AudioChannelSet::mono(), juce::AudioChannelSet::create5point1()})
    {
        layout.inputBuses.getReference(0) = in;
        EXPECT_FALSE(p->isBusesLayoutSupported(layout));
        EXPECT_FALSE(p->setBusesLayout(layout));
    }
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    // Stereo in with ten discrete output channels is refused as well, so the output bus is checked
    // independently of the input bus.
    layout.outputBuses.getReference(0) = juce::AudioChannelSet::discreteChannels(10);
    EXPECT_FALSE(p->isBusesLayoutSupported(layout));
}

TEST(Processor, PrepareToPlayChoosesBufferAndVectorSizes)
{
    auto p = makeQuiet();
    {
        twtest::StdoutCapture capture;
        // The first prepare builds and compiles the graph. That is why "building" appears and
        // "graph OK" does not.
        p->prepareToPlay(44100.0, 512);
        const auto text = capture.text();
        EXPECT_NE(
            text.find("TWPluginProcessor: prepareToPlay: rate 44100, buffer size 512, vector size 128. \n"
                      "building TWPluginProcessor graph... \n"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("3 parameters in description.\nTWPluginProcessor: compiling... \n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("graph OK"), std::string::npos);
    }
    struct Case
    {
        int block, buffer, vector;
    };
    // Per row, the buffer size is the block rounded up to a power of two, at least 2 (100 gives
    // 128, 513 gives 1024, 1 gives 2). The vector size is the largest power of two not above the
    // block, capped at 128 (100 gives 64). Blocks of 0 or less are treated as 512.
    const Case cases[] = {{1, 2, 1},       {2, 2, 2},        {64, 64, 64},     {100, 128, 64},
                          {128, 128, 128}, {512, 512, 128},  {513, 1024, 128}, {0, 512, 128},
                          {-1, 512, 128},  {4096, 4096, 128}};
    for (const auto& c : cases)
    {
        twtest::StdoutCapture capture;
        p->prepareToPlay(48000.0, c.block);
        const auto text = capture.text();
        const std::string expected = "TWPluginProcessor: prepareToPlay: rate 48000, buffer size " +
                                     std::to_string(c.buffer) + ", vector size " + std::to_string(c.vector) +
                                     ". \nTWPluginProcessor graph OK.\ncompile OK.\n";
        EXPECT_EQ(text.substr(0, expected.size()), expected) << "block " << c.block;
        EXPECT_EQ(text.find("building"), std::string::npos);
    }
}

TEST(Processor, UnparsableDescriptionLeavesAudioUntouched)
{
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture capture;
        // Plain text with no XML in it fails to load. The processor is still usable, with zero
        // parameters.
        p = std::make_unique<TWPluginProcessor>("no description here");
        EXPECT_EQ(capture.text(), "TWPluginProcessor: error loading plugin description!\n");
    }
    EXPECT_EQ(p->getNumParameters(), 0);
    // Unlike a valid description, a failed one prints "building" on every prepare, here on both
    // rounds, with zero parameters each time.
    for (int round = 0; round < 2; ++round)
    {
        twtest::StdoutCapture capture;
        p->prepareToPlay(44100.0, 64);
        const auto text = capture.text();
        EXPECT_NE(text.find("building TWPluginProcessor graph... \n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n0 parameters in description.\n"), std::string::npos) << text;
    }
    juce::AudioBuffer<float> buffer(2, 64);
    fillNoise(buffer, 1);
    juce::AudioBuffer<float> copy(buffer);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);
    // With no graph, processBlock must leave both the audio and the MIDI buffer exactly as the
    // host passed them. The note-on is checked still present afterwards.
    p->processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(buffer.getSample(c, i), copy.getSample(c, i));
    EXPECT_EQ(midi.getNumEvents(), 1);
}

// Description text that would send JUCE's parser round for ever, past the end of the text or down a stack's
// depth is refused before the parser sees it, like text that does not parse; the graph is never built.
TEST(Processor, DescriptionsTheParserCannotTakeAreRefused)
{
    const std::string valid =
        R"(<rootproc><proc class="param_to_sig" name="a"/><param proc="a" param="in" alias="x"/></rootproc>)";
    // Builds a juce::String from raw bytes, so cases with invalid UTF-8 reach the processor
    // unchanged.
    const auto text = [](const std::string& s) { return juce::String::fromUTF8(s.data(), (int)s.size()); };
    std::string nested = "<rootproc>";
    // 50,000 unclosed proc tags after the root make the deep-nesting case.
    for (int i = 0; i < 50000; ++i)
        nested += "<proc>";
    const struct
    {
        const char* shape;
        juce::String text;
    } cases[] = {
        {"a processing instruction before text", "<rootproc><?x?>t</rootproc>"},
        {"a declaration again before text after a proc",
         R"(<?xml version="1.0"?><rootproc><proc class="thru" name="a"/><?xml version="1.0"?>t</rootproc>)"},
        {"a broken UTF-8 sequence", text(R"(<rootproc><proc class="param_to_sig" name="a"/>)"
                                         "<param proc=\"a\" param=\"in\" alias=\"x\xe2(\xa1\"/></rootproc>")},
        {"text ending inside a UTF-8 sequence", text(valid + "\xf0")},
        {"elements nested 50,000 deep", text(nested)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shape);
        std::unique_ptr<TWPluginProcessor> p;
        std::string constructed, prepared;
        // Both construction and prepare run through twtest::runOnSmallStack, so the deep-nesting
        // case is run on the stack that helper provides.
        twtest::runOnSmallStack(
            [&]
            {
                {
                    twtest::StdoutCapture capture;
                    p = std::make_unique<TWPluginProcessor>(c.text);
                    constructed = capture.text();
                }
                twtest::StdoutCapture capture;
                p->prepareToPlay(44100.0, 64);
                prepared = capture.text();
            });
        EXPECT_EQ(constructed, "TWPluginProcessor: error loading plugin description!\n");
        EXPECT_EQ(p->getNumParameters(), 0);
        EXPECT_NE(prepared.find("building TWPluginProcessor graph... \n0 parameters in description.\n"),
                  std::string::npos)
            << prepared;
        juce::AudioBuffer<float> buffer(2, 64);
        fillNoise(buffer, 2);
        juce::AudioBuffer<float> copy(buffer);
        juce::MidiBuffer midi;
        p->processBlock(buffer, midi);
        // Only the last sample of channel 1 is compared here. The full comparison for a refused
        // description is in UnparsableDescriptionLeavesAudioUntouched.
        EXPECT_EQ(buffer.getSample(1, 63), copy.getSample(1, 63));
    }

    // The same description, whole and valid, is taken.
    twtest::StdoutCapture capture;
    // The control case: the same valid text these cases start from, given whole, loads one
    // parameter.
    TWPluginProcessor p(text(valid));
    EXPECT_EQ(capture.text(), "loaded Quorvel plugin description, 1 parameters.\n");
}

// Description text of every shape JUCE's parser reads safely is taken as before, whatever carries no meaning
// in it: comments (before the declaration too, and made of runs of "-"), line ends, a document type, CDATA,
// references, processing instructions that no text follows, and nesting to the deepest taken.
TEST(Processor, DescriptionsOfEveryShapeTheParserReadsAreTaken)
{
    const juce::String proc = R"(<proc class="param_to_sig" name="a"/>)";
    const juce::String param = R"(<param proc="a" param="in" alias="x"/>)";
    const auto nested = [&](int depth)
    {
        // depth counts the root plus depth-1 nested paramgroups around the param. For example,
        // nested(3) is rootproc, the proc, and two paramgroups around the param.
        return "<rootproc>" + proc + juce::String::repeatedString(R"(<paramgroup name="g">)", depth - 1) +
               param + juce::String::repeatedString("</paramgroup>", depth - 1) + "</rootproc>";
    };
    const struct
    {
        const char* shape;
        juce::String text;
    } cases[] = {
        {"comments before the declaration and of runs of dashes",
         "<!-- first -->\n<?xml version=\"1.0\" ?>\n<!------ a ------>\n<rootproc>" + proc +
             "<!--------------->" + param + "</rootproc>\n<!-- last -->\n"},
        {"line ends of carriage returns",
         "<?xml version=\"1.0\"?>\r\n<rootproc>\r\n  " + proc + "\r\n  " + param + "\r\n</rootproc>\r\n"},
        {"a document type", "<?xml version=\"1.0\"?><!DOCTYPE rootproc SYSTEM \"graph.dtd\"><rootproc>" +
                                proc + param + "</rootproc>"},
        {"CDATA", "<rootproc><![CDATA[notes <b>&amp;</b>]]>" + proc + param + "<![CDATA[]]></rootproc>"},
        {"references", R"(<rootproc>&lt;text&#62;&#x41;<proc class="param&#95;to_sig" name="&#97;"/>)" +
                           param + "</rootproc>"},
        {"processing instructions before elements",
         "<?xml version=\"1.0\"?><?xml-stylesheet href=\"graph.css\"?><rootproc><?editor fold?>" + proc +
             "<?editor x?> " + param + "<?editor end?></rootproc><?after?>"},
        {"elements nested as deep as taken", nested(64)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shape);
        twtest::StdoutCapture capture;
        TWPluginProcessor p(c.text);
        p.prepareToPlay(44100.0, 64);
        const auto text = capture.text();
        // rfind with start 0 matches only at position 0, so this checks that the output begins
        // with the load line.
        EXPECT_EQ(text.rfind("loaded Quorvel plugin description, 1 parameters.\n", 0), 0u) << text;
        EXPECT_EQ(p.getParameterName(0), "x");
    }

    twtest::StdoutCapture capture;
    // Depth 65 is one past nested(64), the deepest case taken above, and is refused. The processor
    // is built and destroyed inside the small-stack helper.
    twtest::runOnSmallStack([&] { TWPluginProcessor p(nested(65)); });
    EXPECT_EQ(capture.text(), "TWPluginProcessor: error loading plugin description!\n");
}

TEST(Processor, BlockBeforePrepareIsLeftAlone)
{
    auto p = makeQuiet();
    juce::AudioBuffer<float> buffer(2, 100);
    fillNoise(buffer, 2);
    juce::AudioBuffer<float> copy(buffer);
    juce::MidiBuffer midi;
    // A MIDI controller event is included to show that unprepared processing leaves MIDI as well
    // as audio unchanged.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 0);
    p->processBlock(buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(buffer.getSample(c, i), copy.getSample(c, i));
    EXPECT_EQ(midi.getNumEvents(), 1);
}

// A fresh instance passes dry and wet signal at the declared defaults, sample for sample as the reverb's
// straight-line model computes it.
TEST(Processor, FreshInstanceMatchesTheReferenceReverb)
{
    // The reference model only covers the product graph, so without its delay procs the comparison
    // is skipped.
    if (!TWProcFactory::theFactory().isRegistered(TWSymbol("delay_output")))
        GTEST_SKIP() << "the product graph's delay procs are not in this build";
    struct Setup
    {
        double rate;
        int block;
        int vector;
    };
    // The second setup uses a block of 100 at 48 kHz, which the sizing rules turn into vector size
    // 64. The model is told that vector size so both run the same slices.
    for (const Setup s : {Setup{44100.0, 512, 128}, Setup{48000.0, 100, 64}})
    {
        auto p = makeQuiet();
        prepareQuiet(*p, s.rate, s.block);
        twtest::ReverbReference model((int)s.rate, s.vector);
        for (int i = 0; i < 3; ++i)
            model.setParam(i, 0.5f);

        // For example, 44100 / 512 gives 86 blocks (44,032 samples), and 48000 / 100 gives 480.
        const int blocks = (int)(s.rate / s.block); // about a second
        juce::AudioBuffer<float> buffer(2, s.block);
        std::vector<float> inL(s.block), inR(s.block), outL(s.block), outR(s.block);
        double maxDiff = 0.0, energy = 0.0;
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            fillNoise(buffer, 100 + b);
            for (int i = 0; i < s.block; ++i)
            {
                inL[i] = buffer.getSample(0, i);
                inR[i] = buffer.getSample(1, i);
            }
            p->processBlock(buffer, midi);
            // The model gets copies of the input taken before processBlock, because processBlock
            // overwrites the buffer in place.
            model.process(inL.data(), inR.data(), outL.data(), outR.data(), nullptr, s.block);
            for (int i = 0; i < s.block; ++i)
            {
                maxDiff = std::max(maxDiff, (double)std::fabs(buffer.getSample(0, i) - outL[i]));
                maxDiff = std::max(maxDiff, (double)std::fabs(buffer.getSample(1, i) - outR[i]));
                // Only the model's left output is summed. An energy above 1 shows the comparison
                // covered real signal, not two silences.
                energy += (double)outL[i] * outL[i];
            }
        }
        EXPECT_LT(maxDiff, 1e-5) << "rate " << s.rate << " block " << s.block;
        EXPECT_GT(energy, 1.0);
    }
}

TEST(Processor, OversizedBlocksRunInSlicesAndReportOnce)
{
    auto sliced = makeQuiet();
    auto reference = makeQuiet();
    prepareQuiet(*sliced, 44100.0, 512);
    prepareQuiet(*reference, 44100.0, 512);

    juce::MidiBuffer midi;
    std::string printed;
    for (int round = 0; round < 3; ++round)
    {
        // 1100 samples is more than twice the 512 prepared for. The reference below gets it as
        // blocks of 512, 512 and 76.
        juce::AudioBuffer<float> big(2, 1100);
        fillNoise(big, 7 + round);
        juce::AudioBuffer<float> same(big);
        {
            twtest::StdoutCapture capture;
            sliced->processBlock(big, midi);
            printed += capture.text();
        }
        // The same audio in host blocks the processor was prepared for.
        for (int offset = 0; offset < 1100; offset += 512)
        {
            const int n = std::min(512, 1100 - offset);
            // This buffer refers to same's memory from offset onward without copying. The
            // reference therefore processes that part of same in place.
            juce::AudioBuffer<float> part(same.getArrayOfWritePointers(), 2, offset, n);
            reference->processBlock(part, midi);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1100; ++i)
                ASSERT_EQ(big.getSample(c, i), same.getSample(c, i)) << "round " << round << " sample " << i;
    }
    // The text gathered over all three rounds holds the oversize report once.
    EXPECT_EQ(printed, "TWPluginProcessor::processBlock: input samples larger than buffer!\n");

    // Preparing again allows one more report.
    prepareQuiet(*sliced, 44100.0, 256);
    juce::AudioBuffer<float> big(2, 600);
    twtest::StdoutCapture capture;
    sliced->processBlock(big, midi);
    EXPECT_EQ(capture.text(), "TWPluginProcessor::processBlock: input samples larger than buffer!\n");
}

// What processBlock and setParameter report never reaches a stream on the calling thread, which may be
// the host's audio thread: the line is printed once, later, by another thread.
TEST(Processor, AudioThreadCallsLeaveTheirLinesToAnotherThread)
{
    if (threadWriteCalls() < 0)
        GTEST_SKIP() << "no per-thread I/O accounting on this system";
    struct Case
    {
        const char* call;
        std::function<void(TWPluginProcessor&)> run;
        std::string line;
    };
    const Case cases[] = {
        {"a block longer than prepared",
         [](TWPluginProcessor& p)
         {
             juce::AudioBuffer<float> big(2, 1000);
             big.clear();
             juce::MidiBuffer midi;
             p.processBlock(big, midi);
             // The oversized block is sent twice, yet only one more line is expected, since the
             // report is made once per prepare.
             p.processBlock(big, midi);
         },
         "TWPluginProcessor::processBlock: input samples larger than buffer!\n"},
        {"a parameter whose proc is missing", [](TWPluginProcessor& p) { p.setParameter(0, 0.25f); },
         "TWProcContainer::routeParam: proc nowhere not found! \n"},
    };
    for (const auto& c : cases)
    {
        twtest::StdoutCapture capture;
        // In this description, parameter p targets a proc named nowhere, so both prepare and
        // setParameter produce the "not found" line.
        TWPluginProcessor p(missingTargetDescription);
        p.prepareToPlay(44100.0, 256); // hands the parameter to the graph, which reports it too
        // Flushed first so the count taken next already includes what prepare reported.
        TWDiagnosticLog::flush();
        const size_t earlier = countOf(capture.textSoFar(), c.line);
        std::cout.flush();
        std::fflush(stdout);
        // The streams are flushed before the counter is read. This keeps writes pending from
        // prepare out of the measured span.
        const long before = threadWriteCalls();
        c.run(p);
        // Whatever the call left in the stream buffers would be written by this thread as well.
        std::cout.flush();
        std::fflush(stdout);
        const long after = threadWriteCalls();
        // Waits up to 500 × 10 ms, about five seconds, for the other thread to print the line.
        for (int wait = 0; wait < 500 && countOf(capture.textSoFar(), c.line) == earlier; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto text = capture.text();
        // Any write by the calling thread, during the call or the flush after it, would raise
        // syscw and fail this.
        EXPECT_EQ(after, before) << c.call;
        EXPECT_EQ(countOf(text, c.line), earlier + 1) << c.call << ":\n" << text;
    }
}

// Hosts that announce absurd block sizes get a capped buffer, and those that announce none (0 or less) the
// default host block; the blocks they send sound as after announcing 512.
TEST(Processor, AbsurdOrMissingBlockSizesAreReplacedAndBlocksStillRun)
{
    juce::MidiBuffer midi;
    struct Case
    {
        int announced, buffer;
    };
    // Each announced size from 2^28 up to INT_MAX is capped at a 65536 buffer. 0, -1 and INT_MIN
    // all fall back to 512. The vector size is 128 in every case.
    for (const Case c :
         {Case{1 << 28, 65536}, Case{(1 << 30) + 1, 65536}, Case{std::numeric_limits<int>::max(), 65536},
          Case{0, 512}, Case{-1, 512}, Case{std::numeric_limits<int>::min(), 512}})
    {
        auto p = makeQuiet();
        auto reference = makeQuiet();
        prepareQuiet(*reference, 44100.0, 512);
        {
            twtest::StdoutCapture capture;
            p->prepareToPlay(44100.0, c.announced);
            EXPECT_EQ(capture.text().rfind("TWPluginProcessor: prepareToPlay: rate 44100, buffer size " +
                                               std::to_string(c.buffer) + ", vector size 128. \n",
                                           0),
                      0u)
                << c.announced;
        }
        // Every parameter is set to 0.5 on both processors, so the only difference between them is
        // the announced block size.
        for (auto* q : {p.get(), reference.get()})
            for (int i = 0; i < q->getNumParameters(); ++i)
                q->setParameter(i, 0.5f);
        for (int b = 0; b < 3; ++b)
        {
            juce::AudioBuffer<float> block(2, 300);
            fillNoise(block, 40u + static_cast<unsigned>(b));
            juce::AudioBuffer<float> same(block);
            p->processBlock(block, midi);
            reference->processBlock(same, midi);
            // Non-zero output guards against two silent outputs comparing equal.
            ASSERT_GT(block.getMagnitude(0, 300), 0.0f) << c.announced;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ(block.getSample(ch, i), same.getSample(ch, i)) << c.announced << " block " << b;
        }
    }
}

// A NaN or an infinity from the host enters the graph as 0: it neither silences the reverb for good nor
// changes what follows.
TEST(Processor, NonFiniteHostSamplesEnterAsZero)
{
    juce::MidiBuffer midi;
    const float inf = std::numeric_limits<float>::infinity();
    // Each non-finite value gets its own pair of fresh processors, so one case cannot affect the
    // next.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf})
    {
        auto p = makeQuiet();
        auto reference = makeQuiet();
        prepareQuiet(*p, 44100.0, 256);
        prepareQuiet(*reference, 44100.0, 256);
        for (auto* q : {p.get(), reference.get()})
            for (int i = 0; i < q->getNumParameters(); ++i)
                q->setParameter(i, 0.5f);
        for (int b = 0; b < 3; ++b)
        {
            juce::AudioBuffer<float> block(2, 256);
            fillNoise(block, 70u + static_cast<unsigned>(b));
            juce::AudioBuffer<float> same(block);
            // Only the middle block is corrupted. The reference gets 0 at the same two positions,
            // and blocks 1 and 2 must still match it bit for bit.
            if (b == 1)
            {
                block.setSample(0, 17, bad);
                block.setSample(1, 200, bad);
                same.setSample(0, 17, 0.0f);
                same.setSample(1, 200, 0.0f);
            }
            p->processBlock(block, midi);
            reference->processBlock(same, midi);
            // Non-zero output on channel 1 in each block shows the reverb was not silenced after
            // the bad sample.
            ASSERT_GT(block.getMagnitude(1, 0, 256), 0.0f) << bad << " block " << b;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(block.getSample(c, i), same.getSample(c, i)) << bad << " block " << b;
        }
    }
}

TEST(Processor, TransportReachesTheHostPhasorOnlyWhilePlaying)
{
    const auto lastOutput = [](FakePlayHead* head, bool playing, double bpm)
    {
        // Each call builds a fresh processor, so the three calls below cannot share phasor state.
        auto p = makeQuiet(phasorDescription);
        prepareQuiet(*p, 44100.0, 256);
        p->setPlayHead(head);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        double seconds = 1.0;
        for (int b = 0; b < 4; ++b)
        {
            if (head != nullptr)
            {
                juce::AudioPlayHead::PositionInfo info;
                info.setIsPlaying(playing);
                info.setBpm(bpm);
                info.setTimeInSeconds(seconds);
                // The beat position follows the clock. For example, 1 s at 120 bpm is 2 beats.
                // Each block then moves the clock on by 256 / 44100 s.
                info.setPpqPosition(seconds * bpm / 60.0);
                head->info = info;
            }
            buffer.clear();
            p->processBlock(buffer, midi);
            seconds += 256.0 / 44100.0;
        }
        // Returns the last sample of output 1, the phasor's value at the end of the fourth block.
        return buffer.getSample(0, 255);
    };
    FakePlayHead head;
    EXPECT_GT(lastOutput(&head, true, 120.0), 0.0f);
    EXPECT_EQ(lastOutput(&head, false, 140.0), 0.0f); // stopped: tempo 0 whatever the host reports
    // With no playhead at all, the phasor also stays at 0.
    EXPECT_EQ(lastOutput(nullptr, true, 120.0), 0.0f);
}

TEST(Processor, ProcessBlockAllocatesNothing)
{
    auto p = makeQuiet();
    prepareQuiet(*p, 44100.0, 256);
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(100.0);
    info.setTimeInSeconds(2.0);
    head.info = info;
    p->setPlayHead(&head);
    // 600 samples exceeds the prepared 256, so every processBlock with this buffer takes the
    // sliced path.
    juce::AudioBuffer<float> buffer(2, 600);
    juce::MidiBuffer midi;
    fillNoise(buffer, 3);
    {
        // This also runs the one-time oversize report before the counter starts, so its cost is
        // not counted.
        twtest::StdoutCapture quiet; // the first oversized block reports once
        p->processBlock(buffer, midi);
    }
    juce::AudioBuffer<float> block(2, 256);
    fillNoise(block, 4);
    // One regular block is also run before counting, so both paths have been through once.
    p->processBlock(block, midi);

    twtest::AllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        p->processBlock(block, midi);
        // Regular and oversized blocks alternate, 20 of each, with the playhead attached.
        p->processBlock(buffer, midi);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(Processor, ResetClearsTheReverbTail)
{
    auto p = makeQuiet();
    prepareQuiet(*p, 44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        fillNoise(buffer, 20 + b);
        // 20 blocks of 512 noise samples, about 0.23 s, build up a tail in the reverb.
        p->processBlock(buffer, midi);
    }
    buffer.clear();
    p->processBlock(buffer, midi);
    // A silent block right after the noise still carries the tail, which makes the reset's effect
    // measurable.
    EXPECT_GT(buffer.getMagnitude(0, 0, 512), 0.0f);
    p->reset();
    buffer.clear();
    p->processBlock(buffer, midi);
    // After reset, silence in gives exactly zero on channel 0, so every tail was cleared.
    EXPECT_EQ(buffer.getMagnitude(0, 0, 512), 0.0f);
}

namespace
{
// Copies of a voice with a fixed level and a patch bay inside a multiple, a published gain after them and
// the host phasor added in: glides, tails, nested copies and the transport all have something to carry over.
const char* const carryingDescription = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="multiple" name="voices" copies="2" enable="2">
    <proc class="container" name="voice">
      <proc class="param_to_sig" name="level" in="0.7"/>
      <proc class="multiply" name="m"/>
      <proc class="matrix" name="patcher"/>
      <proc class="allpass" name="ap" time="0.003" gain="0.5"/>
      <connect from="level" output="out" to="m" input="in2"/>
      <connect from="m" output="out" to="patcher" input="1"/>
      <connect from="patcher" output="2" to="ap" input="in"/>
      <input proc="m" input="in1" alias="in"/>
      <output proc="ap" output="out" alias="out"/>
    </proc>
    <input proc="voice" input="in" alias="in"/>
    <output proc="voice" output="out" alias="out"/>
  </proc>
  <proc class="param_to_sig" name="gain"/>
  <proc class="multiply" name="g"/>
  <proc class="add" name="o"/>
  <connect from="voices" output="out" to="g" input="in1"/>
  <connect from="gain" output="out" to="g" input="in2"/>
  <connect from="g" output="out" to="o" input="in1"/>
  <connect from="the_host_phasor" output="out" to="o" input="in2"/>
  <input proc="voices" input="in" alias="1"/>
  <output proc="o" output="out" alias="1"/>
  <output proc="g" output="out" alias="2"/>
  <param proc="gain" param="in" alias="gain"><range low="0." high="1."/><default value="0.5"/></param>
</rootproc>)";

// A container run at twice the rate holding copies of a plain proc and of a container with a pipe back
// inside, and a pipe back around it at the root, whose end is published as a monitor signal.
const char* const resampledFeedbackDescription = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="add" name="mix"/>
  <proc class="container" name="fast" ratio="2">
    <proc class="multiple" name="voices" copies="3" enable="3">
      <proc class="allpass" name="ap" time="0.002" gain="0.6"/>
      <proc class="container" name="voice">
        <proc class="add" name="sum"/>
        <proc class="onepole" name="lp" frequency="3000" gain="0.25"/>
        <proc class="glide" name="gl" time="0.003"/>
        <connect from="sum" output="out" to="lp" input="in"/>
        <connect from="lp" output="out" to="gl" input="in"/>
        <connect from="gl" output="out" to="sum" input="in2"/>
        <input proc="sum" input="in1" alias="in"/>
        <output proc="gl" output="out" alias="out"/>
      </proc>
      <connect from="ap" output="out" to="voice" input="in"/>
      <input proc="ap" input="in" alias="in"/>
      <output proc="voice" output="out" alias="out"/>
    </proc>
    <input proc="voices" input="in" alias="in"/>
    <output proc="voices" output="out" alias="out"/>
  </proc>
  <proc class="dc_blocker" name="dc" f="10"/>
  <proc class="param_to_sig" name="gain"/>
  <proc class="multiply" name="g"/>
  <connect from="mix" output="out" to="fast" input="in"/>
  <connect from="fast" output="out" to="dc" input="in"/>
  <connect from="dc" output="out" to="g" input="in1"/>
  <connect from="gain" output="out" to="g" input="in2"/>
  <connect from="g" output="out" to="mix" input="in2"/>
  <input proc="mix" input="in1" alias="1"/>
  <output proc="g" output="out" alias="1"/>
  <output proc="fast" output="out" alias="2"/>
  <param proc="gain" param="in" alias="gain"><range low="0." high="1."/><default value="0.1"/></param>
  <signal proc="g" output="out" alias="out_to_scope"/>
</rootproc>)";

// A processor that takes MIDI: its graph has the MIDI proc, with voices, controllers and a scale. Output 1 is
// the pitch of the first two voices, output 2 their amplitude.
class MidiTakingProcessor : public TWPluginProcessor
{
public:
    // Output 1 is the sum of the pitch outputs of MIDI voices 1 and 2, and output 2 the sum of
    // their amp outputs, so note and controller handling shows up in the audio.
    MidiTakingProcessor()
        : TWPluginProcessor(R"(<rootproc><proc class="add" name="p"/><proc class="add" name="a"/>)"
                            R"(<connect from="the_midi_inputs" output="pitch#1" to="p" input="in1"/>)"
                            R"(<connect from="the_midi_inputs" output="pitch#2" to="p" input="in2"/>)"
                            R"(<connect from="the_midi_inputs" output="amp#1" to="a" input="in1"/>)"
                            R"(<connect from="the_midi_inputs" output="amp#2" to="a" input="in2"/>)"
                            R"(<output proc="p" output="out" alias="1"/>)"
                            R"(<output proc="a" output="out" alias="2"/></rootproc>)")
    {
    }
    // Overridden to true. The base class reports false for the product description.
    bool acceptsMidi() const override { return true; }
};
} // namespace

// A host's resume (Audacity suspends and resumes between the tracks it applies an effect to) gives a
// processor that sounds as a fresh one given the same state, bit for bit, whatever it played before and at
// whatever rate: tails cleared, every glide starting from 0 as at the first prepare, nested copies and the
// host phasor restarted, notes gone; parameters, names, scale and patch bays kept.
TEST(Processor, APrepareStartsAsAFreshProcessor)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<TWPluginProcessor>()> make;
        juce::String state;
    };
    // Wraps a factory that returns a raw pointer. The result builds the processor inside a capture
    // and hands it back owned.
    const auto quietly = [](auto make)
    {
        return [make]
        {
            twtest::StdoutCapture quiet;
            return std::unique_ptr<TWPluginProcessor>(make());
        };
    };
    const Case cases[] = {
        {"product", quietly([] { return new TWPluginProcessor(); }),
         R"(<Quorvel pluginVersion="65793" presetName="Hall" dry_mix="0.300000012" wet_mix="0.800000012" )"
         R"(brightness="0.200000003"/>)"},
        {"copies, patch bay and transport",
         quietly([] { return new TWPluginProcessor(carryingDescription); }),
         R"(<Quorvel pluginVersion="65793" presetName="Copies" gain="0.75" patcher_input_1="01"/>)"},
        {"resampled copies and pipes back",
         quietly([] { return new TWPluginProcessor(resampledFeedbackDescription); }),
         R"(<Quorvel pluginVersion="65793" presetName="Loops" gain="0.2"/>)"},
        {"MIDI and a scale", quietly([] { return new MidiTakingProcessor(); }),
         R"(<Quorvel pluginVersion="65793" presetName="Notes" scaleName="fifths" scaleDir=""/>)"},
    };
    // The state's scaleName fifths is looked up in this folder, which is why setScalesFolder is
    // called before setStateInformation on both processors.
    const auto scales = twtest::makeTempFolder("tw_scales");
    ASSERT_TRUE(scales.getChildFile("fifths.scl").replaceWithText("fifths\n2\n3/2\n2/1\n"));
    struct Prepare
    {
        double rate;
        int block;
    };
    // Each pair is the setup the resumed processor plays at first, then the setup both processors
    // are compared at. They cover a rate change in each direction and a block of 100.
    const std::pair<Prepare, Prepare> prepares[] = {
        {{44100.0, 512}, {44100.0, 512}}, {{48000.0, 256}, {44100.0, 512}}, {{44100.0, 512}, {96000.0, 100}}};

    // Blocks of noise with the transport running, and MIDI notes and controllers on the second of them (the
    // first block after a prepare drops the notes queued before it).
    FakePlayHead head;
    const auto play = [&head](TWPluginProcessor& p, int block, int blocks, unsigned seed, double seconds,
                              std::vector<float>* out)
    {
        p.setPlayHead(&head);
        juce::AudioBuffer<float> buffer(2, block);
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying(true);
            // The tempo follows the seed. Seed 7 gives 107 bpm and seed 900 gives 120, so the
            // earlier run leaves different transport state behind.
            info.setBpm(100.0 + seed % 40);
            info.setTimeInSeconds(seconds);
            info.setPpqPosition(seconds * 2.0);
            head.info = info;
            // The clock moves on by block / 44100 s whatever rate the processor was prepared at.
            // Both compared runs do the same, so they stay in step.
            seconds += block / 44100.0;
            juce::MidiBuffer midi;
            if (b == 1)
            {
                midi.addEvent(juce::MidiMessage::noteOn(1, 60 + (int)(seed % 12), (juce::uint8)100), 0);
                midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8)90), 3);
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, (int)(seed % 128)), 5);
                // For seed 7 this is note 67, controller value 7 and pitch-wheel value 679.
                midi.addEvent(juce::MidiMessage::pitchWheel(1, (int)(seed * 97 % 16384)), 7);
                midi.addEvent(juce::MidiMessage::channelPressureChange(1, 60), 9);
            }
            fillNoise(buffer, seed + (unsigned)b);
            p.processBlock(buffer, midi);
            if (out != nullptr)
                for (int c = 0; c < 2; ++c)
                    out->insert(out->end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
        }
        p.setPlayHead(nullptr);
    };

    for (const auto& c : cases)
        for (const auto& [first, second] : prepares)
        {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(first.rate) + " then " +
                         std::to_string(second.rate));
            const auto blob = [&]
            {
                juce::MemoryBlock b;
                // setStateInformation expects the binary form that copyXmlToBinary produces from
                // the parsed state.
                juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(c.state), b);
                return b;
            }();
            // About 0.3 s of blocks at the compared setup. For example, 0.3 × 44100 / 512 gives
            // 25.
            const int blocks = (int)(0.3 * second.rate / second.block);

            // What the editor's scope reads from the monitor signal's taps, right after the prepare and after
            // the blocks.
            const auto tap = [](TWPluginProcessor& p, std::vector<float>& out)
            {
                TWSignal signal(256);
                // The return value of readPublishedSignal is recorded before the samples, so the
                // comparison also covers whether the signal was found.
                out.push_back((float)p.readPublishedSignal(TWSymbol("out_to_scope"), signal));
                out.insert(out.end(), signal.data, signal.data + signal.size);
            };
            auto fresh = c.make();
            fresh->setScalesFolder(scales);
            fresh->setStateInformation(blob.getData(), (int)blob.getSize());
            prepareQuiet(*fresh, second.rate, second.block);
            std::vector<float> expected, expectedTaps;
            tap(*fresh, expectedTaps);
            // Called at the same point before both measured runs, so whatever it resets starts
            // equal for fresh and resumed.
            randReset();
            play(*fresh, second.block, blocks, 7, 1.0, &expected);
            tap(*fresh, expectedTaps);

            auto resumed = c.make();
            resumed->setScalesFolder(scales);
            resumed->setStateInformation(blob.getData(), (int)blob.getSize());
            prepareQuiet(*resumed, first.rate, first.block);
            // 40 blocks with a different seed, tempo and start time make the history that the
            // second prepare must wipe out. The output is not kept.
            play(*resumed, first.block, 40, 900, 5.0, nullptr);
            juce::String before, after;
            resumed->getStateAsText(before);
            prepareQuiet(*resumed, second.rate, second.block);
            resumed->getStateAsText(after);
            // The second prepare must not change the saved state: parameters, preset, scale and
            // patch bay survive it.
            EXPECT_EQ(after, before);
            std::vector<float> got, gotTaps;
            tap(*resumed, gotTaps);
            randReset();
            play(*resumed, second.block, blocks, 7, 1.0, &got);
            tap(*resumed, gotTaps);
            EXPECT_EQ(gotTaps, expectedTaps);

            ASSERT_EQ(got.size(), expected.size());
            size_t differs = 0;
            // Compares the bytes of each float with memcmp. That way -0 against +0, or two NaNs,
            // count as different, which an == comparison would not catch.
            while (differs < got.size() && std::memcmp(&got[differs], &expected[differs], sizeof(float)) == 0)
                ++differs;
            // The reported index is located using the record layout. differs / (2 × block) gives
            // the block, and differs % block the sample within its channel.
            EXPECT_EQ(differs, got.size()) << "sample " << differs % (size_t)second.block << " of block "
                                           << differs / (2 * (size_t)second.block) << ": " << got[differs]
                                           << " against " << expected[differs];
        }
    // The temporary scale folder is removed only after every case and prepare pair has run.
    scales.deleteRecursively();
}

TEST(Processor, PublishedSignalIsReadThroughTheProcessor)
{
    auto p = makeQuiet();
    TWSignal scope(256);
    // Before prepare there is no graph, so the lookup returns 0 and leaves scope unfilled.
    EXPECT_EQ(p->readPublishedSignal(TWSymbol("out_to_scope"), scope), 0); // no graph yet
    prepareQuiet(*p, 44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 4; ++b)
    {
        fillNoise(buffer, 60 + b);
        p->processBlock(buffer, midi);
    }
    ASSERT_EQ(p->readPublishedSignal(TWSymbol("out_to_scope"), scope), 1);
    // The newest samples are the mono sum of the two outputs of the last block.
    const int n = scope.size;
    for (int i = 0; i < n; ++i)
        ASSERT_FLOAT_EQ(scope.data[i], buffer.getSample(0, 512 - n + i) + buffer.getSample(1, 512 - n + i));
    // An unknown name returns 0 even with a graph built.
    EXPECT_EQ(p->readPublishedSignal(TWSymbol("no_such_signal"), scope), 0);
}

//==============================================================================
TEST(ProcessorParameters, SetAndGetThroughTheGraph)
{
    auto p = makeQuiet();
    prepareQuiet(*p);
    // Discards the constructor's -2 and anything prepare queued, so the next drain sees only the
    // set below.
    drain(*p);
    ASSERT_NE(p->getParameterPtr(2), nullptr);
    EXPECT_EQ(p->getParameterPtr(TWSymbol("brightness")), p->getParameterPtr(2));
    EXPECT_EQ(p->getParameterAlias(1), TWSymbol("wet_mix"));

    p->setParameter(1, 0.25f);
    EXPECT_EQ(p->getParameter(1), 0.25f);
    EXPECT_EQ(p->getParameterText(1), "0.25");
    // Setting a valid parameter queues its index once.
    EXPECT_EQ(drain(*p), std::vector<int>{1});

    // Indices outside the parameters and non-finite values change nothing and push nothing.
    p->setParameter(-1, 0.5f);
    p->setParameter(3, 0.5f);
    p->setParameter(0, std::nanf(""));
    p->setParameter(0, INFINITY);
    EXPECT_TRUE(drain(*p).empty());
    EXPECT_EQ(p->getParameter(0), 0.5f);
    // An out-of-range index reads as 0.
    EXPECT_EQ(p->getParameter(-1), 0.0f);

    // Values beyond the range are held to it.
    p->setParameter(2, 7.0f);
    EXPECT_EQ(p->getParameter(2), 1.0f);
    p->setParameter(2, -3.0f);
    EXPECT_EQ(p->getParameter(2), 0.0f);
    // -0 is stored as +0. Both the text and the sign bit show it.
    p->setParameter(2, -0.0f);
    EXPECT_EQ(p->getParameterText(2), "0.00"); // never "-0.00"
    EXPECT_FALSE(std::signbit(p->getParameter(2)));
    // Stored as +0, so a saved state never holds "-0".
    p->setParameter(0, -0.0f);
    juce::String state;
    p->getStateAsText(state);
    EXPECT_TRUE(state.contains("dry_mix=\"0\"")) << state;
}

// Hosts automate on their audio thread: setting a parameter allocates nothing once the graph is built, the
// one routed into the "reverb" container included.
TEST(ProcessorParameters, AutomationAllocatesNothing)
{
    auto p = makeQuiet();
    prepareQuiet(*p);
    twtest::AllocationCounter counter;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < p->getNumParameters(); ++i)
            p->setParameter(i, 0.25f * static_cast<float>(round));
    EXPECT_EQ(counter.count(), 0u);
}

TEST(ProcessorParameters, ValuesSetBeforePrepareReachTheGraph)
{
    // Dry only: the output is the input times the dry gain once its glide has ended.
    auto p = makeQuiet();
    p->setParameter(0, 0.3f);
    p->setParameter(1, 0.0f);
    EXPECT_EQ(p->getParameter(0), 0.3f);
    prepareQuiet(*p, 44100.0, 512);
    // Values set before prepare survive it, and the unset brightness keeps its default of 0.5.
    EXPECT_EQ(p->getParameter(0), 0.3f);
    EXPECT_EQ(p->getParameter(1), 0.0f);
    EXPECT_EQ(p->getParameter(2), 0.5f);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 3; ++b)
    {
        fillNoise(buffer, 40 + b);
        juce::AudioBuffer<float> in(buffer);
        p->processBlock(buffer, midi);
        // The first two blocks, 1024 samples, are left for the dry glide. Only the third block,
        // channel 0, is checked against 0.3 × input.
        if (b < 2)
            continue;
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ(buffer.getSample(0, i), in.getSample(0, i) * 0.3f);
    }
}

TEST(ProcessorParameters, ListenersAreCalledLastAddedFirst)
{
    struct Recorder : TWAudioProcessorListener
    {
        Recorder(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
        bool loadStateFromFile(const juce::File&) override
        {
            log.push_back(name + " load");
            return true;
        }
        bool saveStateToFile(const juce::File&) override
        {
            log.push_back(name + " save");
            if (removeOnCall != nullptr)
                removeOnCall->removeListener(this);
            return true;
        }
        std::vector<std::string>& log;
        std::string name;
        TWPluginProcessor* removeOnCall = nullptr;
    };
    auto p = makeQuiet();
    std::vector<std::string> log;
    const juce::File file("/nonexistent/x.aupreset");
    // With no listener added, notifyListeners does nothing and does not fail.
    p->notifyListeners(1, file); // no listener: nothing
    Recorder a(log, "A"), b(log, "B");
    p->addListener(&a);
    p->addListener(&b);
    // Adding a listener already present does not add it again. Each listener below is called once
    // per notification.
    p->addListener(&a); // already there
    p->notifyListeners(1, file);
    p->notifyListeners(0, file);
    // Code 1 calls saveStateToFile and 0 calls loadStateFromFile. Code 2 reaches neither, since it
    // leaves no entry in the log.
    p->notifyListeners(2, file);
    EXPECT_EQ(log, (std::vector<std::string>{"B save", "A save", "B load", "A load"}));

    // A listener may remove itself while being called.
    log.clear();
    b.removeOnCall = p.get();
    p->notifyListeners(1, file);
    p->notifyListeners(1, file);
    // B removes itself on the first save and is skipped on the second. A is still called both
    // times, after B.
    EXPECT_EQ(log, (std::vector<std::string>{"B save", "A save", "A save"}));
}

//==============================================================================
TEST(ChangeQueue, FullQueueDropsCodesAndEditorStartRefreshesAll)
{
    const BareEditorFactory factory;
    auto p = makeQuiet();
    // The constructor's -2 and 1023 more codes fill the queue; later codes are lost.
    for (int k = 0; k < 1023; ++k)
        p->setParameter(k % 3, 0.5f);
    p->setParameter(2, 0.7f);
    p->setPresetName("lost");
    const auto codes = drain(*p);
    ASSERT_EQ(codes.size(), 1024u);
    EXPECT_EQ(codes.front(), -2);
    // k runs from 0 to 1022, so the last code kept is 1022 % 3, which is 2. The later set of
    // parameter 2, and anything setPresetName pushed, found the queue full.
    EXPECT_EQ(codes.back(), 1022 % 3);

    // With the queue full again, a new editor still gets its whole refresh, and only that.
    for (int k = 0; k < 1100; ++k)
        p->setParameter(0, 0.1f);
    ASSERT_TRUE(p->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    EXPECT_NE(editor, nullptr);
    // The drain holds only the refresh. The codes queued before createEditor are gone and the
    // refresh was not dropped.
    EXPECT_EQ(drain(*p), (std::vector<int>{-2, 0, 1, 2, -1}));

    p->pushFullRefresh();
    // pushFullRefresh queues the same five codes a new editor gets: -2, the three parameter
    // indices in order, then -1.
    EXPECT_EQ(drain(*p), (std::vector<int>{-2, 0, 1, 2, -1}));

    p->pushParameterChange(5);
    p->pushParameterChange(-1);
    twtest::StdoutCapture capture;
    p->clearChangeQueue();
    // clearChangeQueue prints each code it pops, in queued order, and removes them all. Any value
    // is accepted as a code, 5 included, though there are only three parameters.
    EXPECT_EQ(capture.text(), "clearing: pop 5\nclearing: pop -1\n");
}
