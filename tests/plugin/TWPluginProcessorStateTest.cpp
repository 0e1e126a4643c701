#include "foundation/TWSymbolTable.h"
#include "plugin/TWPluginProcessor.h"
#include "plugin/TWScaleFile.h"
#include "plugin/TWXmlTextScanner.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/HostileStates.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<TWPluginProcessor>
makeQuiet(const juce::String& description = TWPluginProcessor::productDescription())
{
    twtest::StdoutCapture quiet;
    return std::make_unique<TWPluginProcessor>(description);
}

std::unique_ptr<TWPluginProcessor>
makePrepared(const juce::String& description = TWPluginProcessor::productDescription())
{
    auto p = makeQuiet(description);
    twtest::StdoutCapture quiet;
    p->prepareToPlay(44100.0, 512);
    return p;
}

std::vector<int> drain(TWPluginProcessor& p)
{
    std::vector<int> codes;
    int code;
    while (p.popParameterChange(code))
        codes.push_back(code);
    return codes;
}

juce::String stateText(TWPluginProcessor& p)
{
    juce::String text;
    p.getStateAsText(text);
    return text;
}

std::vector<float> params(TWPluginProcessor& p)
{
    return {p.getParameter(0), p.getParameter(1), p.getParameter(2)};
}

const char* const defaultsText =
    R"(<Quorvel pluginVersion="65793" presetName="default" scaleName="" scaleDir=""/>)";

// A graph with a patch bay where the engine looks for one ("voices/voice#1/patcher"), 11 inputs by 27
// outputs.
const char* const patchbayDescription = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="container" name="voices">
    <proc class="container" name="voice#1">
      <proc class="thru" name="src"/>
      <proc class="matrix" name="patcher"/>
      <proc class="thru" name="dst"/>
      <connect from="src" output="out" to="patcher" input="11"/>
      <connect from="patcher" output="27" to="dst" input="in"/>
    </proc>
  </proc>
  <proc class="param_to_sig" name="level"/>
  <param proc="level" param="in" alias="level"><range low="0." high="1." interval="0.01"/><default value="0.5"/></param>
</rootproc>)";

// A temporary scales folder with a nested and a top-level scale.
struct ScaleFolder
{
    ScaleFolder()
    {
        root = twtest::makeTempFolder("tw_scales");
        scales = root.getChildFile("Scales");
        scales.getChildFile("Just").createDirectory();
        scales.getChildFile("Just/a.scl").replaceWithText("! a.scl\n!\nTest scale\n 3\n3/2\n701.955\n2/1\n");
        scales.getChildFile("top.scl").replaceWithText("top\n1\n2/1\n");
        scales.getChildFile("empty.scl").replaceWithText("no pitches\n3\n");
        scales.getChildFile("comments.scl").replaceWithText("! only\n! comments\n");
        scales.getChildFile("huge.scl")
            .replaceWithText("huge\n1\n2/1\n" +
                             juce::String::repeatedString("!", (int)TWScaleFile::maxFileBytes));
        ::mkfifo(scales.getChildFile("fifo.scl").getFullPathName().toRawUTF8(), 0600);
        root.getChildFile("x").createDirectory();
        root.getChildFile("x/a.scl").replaceWithText("outside\n1\n2/1\n");
    }
    ~ScaleFolder() { root.deleteRecursively(); }
    juce::File root, scales;
};
} // namespace

TEST(ProcessorState, DefaultsWriteOnlyTheFixedAttributes)
{
    auto p = makePrepared();
    p->setDefaultParameters();
    EXPECT_EQ(p->getPresetName(), "default");
    EXPECT_EQ(stateText(*p), defaultsText);

    p->setParameter(0, 0.25f);
    p->setParameter(2, 0.3f);
    EXPECT_EQ(stateText(*p),
              R"(<Quorvel pluginVersion="65793" presetName="default" scaleName="" scaleDir="" )"
              R"(dry_mix="0.25" brightness="0.300000012"/>)");
}

TEST(ProcessorState, HostBlobIsJucesWrapperAroundTheElement)
{
    auto p = makePrepared();
    p->setDefaultParameters();
    p->setParameter(1, 1.0f);
    juce::MemoryBlock blob;
    p->getStateInformation(blob);
    ASSERT_GT(blob.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*>(blob.getData());
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    const uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((uint32_t)bytes[7] << 24);
    EXPECT_EQ(length, blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    const std::string text(reinterpret_cast<const char*>(bytes + 8), length);
    EXPECT_EQ(text,
              R"(<?xml version="1.0" encoding="UTF-8"?> <Quorvel pluginVersion="65793" presetName="default" )"
              R"(scaleName="" scaleDir="" wet_mix="1"/>)");
}

TEST(ProcessorState, SaveAndRestoreGiveTheSameParametersAndSound)
{
    auto a = makePrepared();
    a->setParameter(0, 0.25f);
    a->setParameter(1, 0.8f);
    a->setParameter(2, 0.1f);
    a->setPresetName("Hall");
    juce::MemoryBlock blob;
    a->getStateInformation(blob);

    auto b = makePrepared();
    b->setStateInformation(blob.getData(), (int)blob.getSize());
    EXPECT_EQ(params(*b), params(*a));
    EXPECT_EQ(b->getPresetName(), "Hall");
    EXPECT_EQ(stateText(*b), stateText(*a));

    // Both fresh from the same point: same input, same output.
    a->reset();
    b->reset();
    juce::MidiBuffer midi;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> x(2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                x.setSample(c, i, dist(gen));
        juce::AudioBuffer<float> y(x);
        a->processBlock(x, midi);
        b->processBlock(y, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(x.getSample(c, i), y.getSample(c, i));
    }
}

TEST(ProcessorState, RestoreStartsFromDefaults)
{
    auto p = makePrepared();
    p->setParameter(0, 0.9f);
    p->setParameter(1, 0.9f);
    p->setParameter(2, 0.9f);
    drain(*p);
    p->setStateFromText(R"(<quorvel pluginVersion="65793" dry_mix="0.25" unknown_thing="3" scaleDir="x"/>)");
    EXPECT_EQ(params(*p), (std::vector<float>{0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(p->getPresetName(), ""); // no presetName attribute
    // Defaults (every index, then the preset), the saved preset, each applied attribute, the end.
    EXPECT_EQ(drain(*p), (std::vector<int>{0, 1, 2, -2, -2, 0, -1}));

    // Another tag, or text that does not parse, changes nothing.
    const auto before = stateText(*p);
    p->setStateFromText(R"(<Other dry_mix="0.75"/>)");
    p->setStateFromText(R"(<Quorvel dry_mix="0.75" bad#name="1"/>)");
    p->setStateFromText("not a state");
    p->setStateFromText("");
    EXPECT_EQ(stateText(*p), before);
    EXPECT_TRUE(drain(*p).empty());
}

TEST(ProcessorState, ValuesFromOutsideAreCheckedAndLegacyNamesReported)
{
    auto p = makePrepared();
    twtest::StdoutCapture capture;
    p->setStateFromText(R"(<Quorvel pluginVersion="65793" presetName="x" dry_mix="nan" wet_mix="12" )"
                        R"(brightness="abc" seq_value3="0.5" seq_pulse="1"/>)");
    EXPECT_EQ(capture.text(), "TWPluginProcessor::setStateFromBlob: no such parameter! \n");
    // NaN ignored (the default stays), too large held to the range, no number reads as 0.
    EXPECT_EQ(params(*p), (std::vector<float>{0.5f, 1.0f, 0.0f}));

    // An exponent beyond any double's gives an infinite value (refused) or zero, however many digits it has.
    p->setStateFromText(
        R"(<Quorvel dry_mix="0.25e4294967296" wet_mix="1e-4294967297" brightness="2e+0000000000000000000001"/>)");
    EXPECT_EQ(params(*p), (std::vector<float>{0.5f, 0.0f, 1.0f}));

    // Newer states carry no legacy names.
    twtest::StdoutCapture capture2;
    p->setStateFromText(R"(<Quorvel pluginVersion="70000" seq_value3="0.5"/>)");
    EXPECT_EQ(capture2.text(), "");
}

TEST(ProcessorState, ClipboardTextIsOneLineAndRoundTrips)
{
    auto a = makePrepared();
    a->setPresetName("Room <&> \"one\"\nline");
    a->setParameter(1, 0.3f);
    const auto text = stateText(*a);
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    EXPECT_FALSE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.startsWith("<Quorvel "));

    auto b = makePrepared();
    b->setStateFromText(text);
    EXPECT_EQ(b->getPresetName(), "Room <&> \"one\"\nline");
    EXPECT_EQ(params(*b), params(*a));
    EXPECT_EQ(stateText(*b), text);
}

TEST(ProcessorState, StateBeforePrepareWaitsForTheGraph)
{
    auto source = makePrepared();
    source->setParameter(2, 0.2f);
    source->setPresetName("Saved");
    juce::MemoryBlock blob;
    source->getStateInformation(blob);

    auto p = makeQuiet();
    // Unprepared and nothing pending: the processor's own values (defaults, preset "none").
    EXPECT_EQ(stateText(*p),
              R"(<Quorvel pluginVersion="65793" presetName="none" scaleName="" scaleDir=""/>)");

    p->setStateInformation(blob.getData(), (int)blob.getSize());
    // Saved again before any prepare: the waiting state comes back unchanged.
    juce::MemoryBlock again;
    p->getStateInformation(again);
    EXPECT_EQ(again, blob);
    EXPECT_EQ(stateText(*p), stateText(*source));

    twtest::StdoutCapture quiet;
    p->prepareToPlay(44100.0, 512);
    EXPECT_EQ(params(*p), (std::vector<float>{0.5f, 0.5f, 0.2f}));
    EXPECT_EQ(p->getPresetName(), "Saved");
    // Applied once: a second prepare leaves later changes alone.
    p->setParameter(2, 0.9f);
    p->prepareToPlay(44100.0, 256);
    EXPECT_EQ(p->getParameter(2), 0.9f);
}

TEST(ProcessorState, BadBlobsNeverCrashAndLeaveTheStateAlone)
{
    auto p = makePrepared();
    p->setParameter(0, 0.125f);
    p->setPresetName("Keep");
    juce::MemoryBlock valid;
    p->getStateInformation(valid);
    const auto validText = stateText(*p);

    std::mt19937 gen(1234);
    const auto pick = [&](int n) { return (int)(gen() % (unsigned)n); };
    int applied = 0;
    for (int round = 0; round < 10000; ++round)
    {
        juce::MemoryBlock blob;
        juce::String text;
        const int kind = round % 4;
        if (kind == 0) // random bytes, sometimes with the wrapper's magic
        {
            blob.setSize((size_t)pick(64), true);
            for (size_t i = 0; i < blob.getSize(); ++i)
                blob[i] = (char)gen();
            if (blob.getSize() >= 8 && pick(2) == 0)
                std::memcpy(blob.getData(), valid.getData(), 4);
        }
        else if (kind == 1) // truncated
        {
            blob.replaceAll(valid.getData(), (size_t)pick((int)valid.getSize()));
        }
        else if (kind == 2) // a few bytes changed
        {
            blob = valid;
            for (int k = 0; k < 1 + pick(4); ++k)
                blob[(size_t)pick((int)blob.getSize())] = (char)gen();
        }
        else // mutated text
        {
            auto s = validText.toStdString();
            for (int k = 0; k < 1 + pick(3); ++k)
            {
                const size_t at = (size_t)pick((int)s.size());
                if (pick(2) == 0)
                    s.erase(at, 1);
                else
                    s[at] = "<>\"=/ aQ#:&;0.9x"[pick(16)];
            }
            text = s;
        }

        const auto before = stateText(*p);
        std::unique_ptr<juce::XmlElement> parsed;
        {
            twtest::StdoutCapture quiet;
            if (kind == 3)
            {
                parsed = juce::XmlDocument(text).getDocumentElement();
                p->setStateFromText(text);
            }
            else
            {
                parsed = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
                p->setStateInformation(blob.getData(), (int)blob.getSize());
            }
        }
        if (parsed == nullptr || !parsed->getTagName().equalsIgnoreCase("Quorvel"))
            ASSERT_EQ(stateText(*p), before) << "round " << round;
        else
            ++applied;
        if (stateText(*p) != validText)
            p->setStateInformation(valid.getData(), (int)valid.getSize());
        for (int i = 0; i < 3; ++i)
        {
            const float v = p->getParameter(i);
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "round " << round;
        }
    }
    EXPECT_GT(applied, 0);
    EXPECT_LT(applied, 10000);
}

TEST(ProcessorState, AParameterSetAfterTheStateWasParkedWins)
{
    auto source = makePrepared();
    source->setParameter(0, 0.1f);
    source->setParameter(1, 0.2f);
    source->setParameter(2, 0.3f);
    source->setPresetName("Parked");
    juce::MemoryBlock blob;
    source->getStateInformation(blob);

    auto p = makeQuiet();
    p->setParameter(0, 0.9f); // older than the state: the state's value wins
    p->setStateInformation(blob.getData(), (int)blob.getSize());
    p->setParameter(1, 0.8f); // newer: wins
    const std::vector<float> expected{0.1f, 0.8f, 0.3f};
    EXPECT_EQ(params(*p), expected);

    // Saved before the graph exists, and after it.
    auto early = makePrepared();
    early->setStateFromText(stateText(*p));
    EXPECT_EQ(params(*early), expected);
    EXPECT_EQ(early->getPresetName(), "Parked");

    twtest::StdoutCapture quiet;
    p->prepareToPlay(44100.0, 512);
    EXPECT_EQ(params(*p), expected);
    EXPECT_EQ(p->getPresetName(), "Parked");
    EXPECT_EQ(stateText(*p), stateText(*early));
}

// Names chosen after a state was parked (a scale from the menu, a preset name from the editor or a host face)
// are newer than the state's, as parameter values are: the save before the graph exists names them, and
// the first prepare keeps them.
TEST(ProcessorState, NamesChosenAfterTheStateWasParkedWin)
{
    ScaleFolder folder;
    const juce::String parked =
        R"(<Quorvel pluginVersion="65793" presetName="Parked" scaleName="a" scaleDir="Just"/>)";
    const struct
    {
        const char* choice;
        std::function<void(TWPluginProcessor&)> choose;
        juce::String expected;
    } cases[] = {
        {"12-equal", [](TWPluginProcessor& p) { p.setDefaultScale(); },
         R"(<Quorvel pluginVersion="65793" presetName="Parked" scaleName="12-equal" scaleDir=""/>)"},
        {"a file", [&](TWPluginProcessor& p) { p.loadScale(folder.scales.getChildFile("top.scl")); },
         R"(<Quorvel pluginVersion="65793" presetName="Parked" scaleName="top" scaleDir=""/>)"},
        {"a preset name", [](TWPluginProcessor& p) { p.setPresetName("Chosen"); },
         R"(<Quorvel pluginVersion="65793" presetName="Chosen" scaleName="a" scaleDir="Just"/>)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.choice);
        auto p = makeQuiet();
        p->setScalesFolder(folder.scales);
        p->setStateFromText(parked);
        c.choose(*p);
        EXPECT_EQ(stateText(*p), c.expected);
        twtest::StdoutCapture quiet;
        p->prepareToPlay(44100.0, 512);
        EXPECT_EQ(stateText(*p), c.expected);
    }
}

TEST(ProcessorState, HostileShapesAreRefusedInOneLineAndChangeNothing)
{
    auto p = makePrepared();
    p->setParameter(0, 0.125f);
    p->setPresetName("Keep");
    const auto before = stateText(*p);
    auto unprepared = makeQuiet();
    unprepared->setStateFromText(before);
    const auto parkedBefore = stateText(*unprepared);

    for (const auto& hostile : twtest::hostileStates())
    {
        SCOPED_TRACE(hostile.shape);
        const auto blob = twtest::wrapStateText(hostile.text);
        twtest::StdoutCapture capture;
        // Host chunk, clipboard text, and a chunk that would wait for the graph.
        twtest::runOnSmallStack(
            [&]
            {
                p->setStateInformation(blob.getData(), (int)blob.getSize());
                p->setStateFromText(hostile.text);
                unprepared->setStateInformation(blob.getData(), (int)blob.getSize());
            });
        const auto out = capture.text();
        const auto line = out.substr(0, out.find('\n') + 1);
        EXPECT_EQ(line.rfind("TWPluginProcessor: state refused: ", 0), 0u) << line;
        EXPECT_EQ(out, line + line + line);
        EXPECT_EQ(stateText(*p), before);
        EXPECT_EQ(stateText(*unprepared), parkedBefore);
        EXPECT_EQ(p->getParameter(0), 0.125f);
    }

    // A state at the bounds (a comment, its ;-ended references, a thousand attributes) is taken.
    juce::String edge = R"(<!-- saved --><Quorvel presetName="Edge &amp; &#1114111;" dry_mix="0.25")";
    for (int i = 0; i < 1000; ++i)
        edge << " u" << i << "=\"\"";
    twtest::StdoutCapture quiet;
    p->setStateFromText(edge + "/>");
    EXPECT_EQ(p->getParameter(0), 0.25f);
    EXPECT_EQ(p->getPresetName(), juce::String("Edge & ") + juce::String::charToString(0x10ffff));
}

namespace
{
// The peak of this process's virtual memory, in kB.
long peakVirtualKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
    {
        if (key == "VmPeak:" && status >> value)
            return value;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}
} // namespace

// A value whose name starts with "base64:" never reaches a decoder, which would allocate the size the text
// gives (an int read from text: it wraps, and the host's call ends in std::bad_alloc): the state is read
// without it, as a host chunk or as text, the graph ready or not, and nothing it holds allocates more than
// the state's own size.
TEST(ProcessorState, NamesStartingWithBase64ReachNoDecoder)
{
    const juce::String texts[] = {
        R"(<Quorvel base64:pluginVersion="006582400400.00000"/>)",
        R"(<Quorvel presetName="Big" base64:scaleName="2000000000.x" dry_mix="0.25"/>)",
    };
    auto prepared = makePrepared();
    auto waiting = makeQuiet();
    const long peak = peakVirtualKb();
    for (const auto& text : texts)
    {
        SCOPED_TRACE(text);
        const auto blob = twtest::wrapStateText(text);
        for (auto* p : {prepared.get(), waiting.get()})
        {
            EXPECT_NO_THROW(p->setStateInformation(blob.getData(), (int)blob.getSize()));
            EXPECT_NO_THROW(p->setStateFromText(text));
        }
    }
    EXPECT_LT(peakVirtualKb() - peak, 1L << 20) << "kB more at the peak";
    {
        twtest::StdoutCapture quiet;
        waiting->prepareToPlay(44100.0, 512);
    }
    for (auto* p : {prepared.get(), waiting.get()})
    {
        EXPECT_EQ(p->getPresetName(), "Big");
        EXPECT_EQ(p->getScaleName(), "");
        EXPECT_EQ(params(*p), (std::vector<float>{0.25f, 0.5f, 0.5f}));
    }
}

// Shapes that real writers and hand edits make: each is taken as clipboard text, as a host chunk, and as a
// chunk that waits for the graph, with the same result.
TEST(ProcessorState, StatesOfEveryHarmlessShapeAreTaken)
{
    const auto repeated = [](const char* piece, int n) { return juce::String::repeatedString(piece, n); };
    struct Case
    {
        const char* shape;
        juce::String text;
        std::vector<float> values;
        juce::String preset;
    };
    const Case cases[] = {
        {"a comment holding '&'",
         R"(<!-- presets & banks --><Quorvel presetName="c" dry_mix="0.25"/>)",
         {0.25f, 0.5f, 0.5f},
         "c"},
        {"a comment with many '<'",
         "<!-- " + repeated("<a>", 40) + R"( --><Quorvel presetName="c" wet_mix="0.25"/>)",
         {0.5f, 0.25f, 0.5f},
         "c"},
        {"comments inside the element",
         R"(<Quorvel presetName="c" <!-- & --> brightness="0.25"><!-- <a><b> & --></Quorvel>)",
         {0.5f, 0.5f, 0.25f},
         "c"},
        {"a document type without an internal subset",
         R"(<?xml version="1.0"?><!DOCTYPE Quorvel><Quorvel presetName="d" dry_mix="1"/>)",
         {1.0f, 0.5f, 0.5f},
         "d"},
        {"'=', '<' and '&amp;' inside values",
         "<Quorvel presetName=\"" + repeated("=", 1000) +
             "<a>&amp;\" dry_mix='a=\"b\"' wet_mix=\"0.75\" other=\"" + repeated("=", 100) + "\"/>",
         {0.0f, 0.75f, 0.5f},
         repeated("=", 1000) + "<a>&"},
        {"a duplicated attribute: the first counts",
         R"(<Quorvel presetName="First" dry_mix="0.125" presetName="Second" dry_mix="0.875"/>)",
         {0.125f, 0.5f, 0.5f},
         "First"},
        // Writers that formatted with the C library's locale wrote a comma for the point.
        {"comma decimals of the earlier writer",
         R"(<Quorvel presetName="e" dry_mix="0,300000012" wet_mix="1,00000001e-05" brightness="-0,5"/>)",
         {0.3f, 1.00000001e-05f, 0.0f},
         "e"},
        // JUCE's attribute walk would decode such values as "<size>.<data>" and allocate the size.
        {"attributes named base64: are ignored",
         R"(<Quorvel base64:presetName="006582400400.00000" presetName="b" base64:dry_mix="8.AAAAAAAAAA==" )"
         R"(wet_mix="0.25" base64:wet_mix="2000000000.x"/>)",
         {0.5f, 0.25f, 0.5f},
         "b"},
        {"other commas read as before",
         R"(<Quorvel presetName="e" dry_mix="0,3,4" wet_mix="0.5,3" brightness="0,25.5"/>)",
         {0.0f, 0.5f, 0.0f},
         "e"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shape);
        auto text = makePrepared();
        auto chunk = makePrepared();
        auto parked = makeQuiet();
        const auto blob = twtest::wrapStateText(c.text);
        std::vector<float> waiting;
        std::string out;
        {
            twtest::StdoutCapture capture;
            text->setStateFromText(c.text);
            chunk->setStateInformation(blob.getData(), (int)blob.getSize());
            parked->setStateInformation(blob.getData(), (int)blob.getSize());
            waiting = params(*parked);
            parked->prepareToPlay(44100.0, 512);
            out = capture.text();
        }
        EXPECT_EQ(out.find("refused"), std::string::npos) << out;
        EXPECT_EQ(waiting, c.values);
        for (auto* p : {text.get(), chunk.get(), parked.get()})
        {
            EXPECT_EQ(params(*p), c.values);
            EXPECT_EQ(p->getPresetName(), c.preset);
            EXPECT_EQ(stateText(*p), stateText(*text));
        }
    }
}

// What the writer writes at its bounds (the longest preset name of the costliest characters, a scale named
// at the reader's limits in characters that are all escaped, every parameter and patch row set) reads back
// the same, prepared and parked.
TEST(ProcessorState, EveryStateTheWriterMakesIsTakenBack)
{
    ScaleFolder folder;
    juce::String scaleDir;
    for (int i = 0; i < 7; ++i)
        scaleDir << (i == 0 ? "" : "/") << juce::String::repeatedString("&", 140);
    const auto scaleName = juce::String::repeatedString("&", 200);
    const auto scaleFile = folder.scales.getChildFile(scaleDir).getChildFile(scaleName + ".scl");
    ASSERT_TRUE(scaleFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(scaleFile.replaceWithText("bound\n1\n2/1\n"));

    const auto widest = juce::String::charToString((juce::juce_wchar)0x10ffff);
    const auto worstName = juce::String::repeatedString(widest, 100000);
    const juce::String names[] = {juce::String::repeatedString("=", 1016), worstName};
    for (const auto& name : names)
    {
        for (const auto* description : {(const char*)nullptr, patchbayDescription})
        {
            SCOPED_TRACE(name.substring(0, 1) + (description ? " patch bay" : " product"));
            const auto make = [&](bool prepare)
            {
                auto p = description ? makeQuiet(description) : makeQuiet();
                p->setScalesFolder(folder.scales);
                twtest::StdoutCapture quiet;
                if (prepare)
                    p->prepareToPlay(44100.0, 512);
                return p;
            };
            auto p = make(true);
            juce::XmlElement named("Quorvel");
            named.setAttribute("scaleName", scaleName);
            named.setAttribute("scaleDir", scaleDir);
            p->setStateFromBlob(&named);
            ASSERT_EQ(p->getScaleName(), scaleName);
            p->setPresetName(name);
            EXPECT_TRUE(p->getPresetName().startsWith(name.substring(0, 1000)));
            for (int i = 0; i < p->getNumParameters(); ++i)
                p->setParameter(i, 0.3f);
            for (const auto& matrix : p->getPatcherList())
                for (unsigned in = 1; in <= matrix->getNumInputs(); ++in)
                    for (unsigned out = 1; out <= matrix->getNumOutputs(); ++out)
                        matrix->connect(in, out);
            const auto text = stateText(*p);
            juce::MemoryBlock blob;
            p->getStateInformation(blob);

            auto byText = make(true);
            auto parked = make(false);
            auto parkedAgain = make(false);
            std::string out;
            {
                twtest::StdoutCapture capture;
                byText->setStateFromText(text);
                parked->setStateInformation(blob.getData(), (int)blob.getSize());
                // Saved again while it waits, and read back.
                parkedAgain->setStateFromText(stateText(*parked));
                out = capture.text();
            }
            EXPECT_EQ(out, "");
            {
                twtest::StdoutCapture quiet;
                parked->prepareToPlay(44100.0, 512);
                parkedAgain->prepareToPlay(44100.0, 512);
            }
            for (auto* q : {byText.get(), parked.get(), parkedAgain.get()})
            {
                EXPECT_EQ(stateText(*q), text);
                EXPECT_EQ(q->getPresetName(), p->getPresetName());
                EXPECT_EQ(q->getScaleFolder(), scaleDir);
            }
        }
    }
}

// A state from outside may hold more than the writer would write; saved while it waits for the graph, it
// is written within the writer's bounds and read back.
TEST(ProcessorState, AWaitingStateIsSavedWithinTheWritersBounds)
{
    const auto wide = juce::String::charToString((juce::juce_wchar)0xe9);
    juce::String text = "<Quorvel pluginVersion='" + juce::String::repeatedString("9", 1000) +
                        "' presetName='" + juce::String::repeatedString(wide + "\"", 200000) +
                        "' scaleName='" + juce::String::repeatedString(">", 20000) + "' dry_mix='0.25'";
    for (int i = 1; i <= 40; ++i)
        text << " patcher_input_" << i << "='" << juce::String::repeatedString(wide, 2000) << "'";
    text << " other='" << juce::String::repeatedString(">", 20000) << "'/>";
    ASSERT_LT(text.getNumBytesAsUTF8(), (size_t)TWXmlTextScanner::maxBytes);

    auto parked = makeQuiet();
    auto again = makeQuiet();
    juce::String saved;
    std::string out;
    {
        twtest::StdoutCapture capture;
        parked->setStateFromText(text);
        saved = stateText(*parked);
        again->setStateFromText(saved);
        out = capture.text();
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(parked->getParameter(0), 0.25f);
    EXPECT_EQ(stateText(*again), saved);
    {
        twtest::StdoutCapture quiet;
        parked->prepareToPlay(44100.0, 512);
        again->prepareToPlay(44100.0, 512);
    }
    EXPECT_EQ(stateText(*again), stateText(*parked));
}

TEST(ProcessorState, SavedStateReadsBackExactlyInAnyLocale)
{
    const auto setUp = [](TWPluginProcessor& p)
    {
        p.setParameter(0, 0.3f);
        p.setParameter(1, 0.25f);
        p.setParameter(2, 0.7f);
    };
    const std::vector<float> expected{0.3f, 0.25f, 0.7f};
    auto plain = makePrepared();
    setUp(*plain);
    juce::MemoryBlock plainBlob, commaBlob;
    plain->getStateInformation(plainBlob);
    const auto plainText = stateText(*plain);
    EXPECT_TRUE(plainText.contains(R"(dry_mix="0.300000012" wet_mix="0.25" brightness="0.699999988")"));

    {
        twtest::CommaLocale comma;
        ASSERT_TRUE(comma.ok());
        auto p = makePrepared();
        setUp(*p);
        p->getStateInformation(commaBlob);
        EXPECT_EQ(stateText(*p), plainText);
        EXPECT_EQ(commaBlob, plainBlob);
        // What hosts show for the parameters.
        EXPECT_EQ(p->getParameterText(0), "0.30");
        EXPECT_EQ(p->getParameterText(2), "0.70");

        auto q = makePrepared();
        q->setStateInformation(plainBlob.getData(), (int)plainBlob.getSize());
        EXPECT_EQ(params(*q), expected);
        auto r = makePrepared();
        r->setStateFromText(stateText(*p));
        EXPECT_EQ(params(*r), expected);

        twtest::StdoutCapture capture;
        r->prepareToPlay(44100.0, 512);
        EXPECT_NE(capture.text().find("rate 44100, buffer size 512"), std::string::npos);
    }

    auto back = makePrepared();
    back->setStateInformation(commaBlob.getData(), (int)commaBlob.getSize());
    EXPECT_EQ(params(*back), expected);
}

// A saved scale path is resolved part by part inside the scales folder. Parts that lead out of it, that JUCE
// takes as absolute ("/x", and "~user" even for a user that does not exist), and empty parts name no file:
// the load reports the scale as not found, at once or at the first prepare, whatever the parts' length.
// The names are the state's either way, so the next save names the same scale.
TEST(ProcessorState, ScalesRoundTripAndStayInsideTheScalesFolder)
{
    ScaleFolder folder;
    const auto user = "~nosuchuser_" + juce::String::repeatedString("a", 200);
    const auto longest = juce::String::repeatedString("d", 1024); // a folder path as long as a state keeps
    struct Case
    {
        juce::String name, dir;
        bool found;
    };
    const Case cases[] = {
        {"a", "Just", true},          {"top", "", true},         {"empty", "", true},
        {"comments", "", true},       {"fifo", "", true},        {"huge", "", true},
        {"a", "../x", false},         {"../x/a", "", false},     {"a", "/tmp/x", false},
        {"a", "Just/../../x", false}, {"a", "Just/", false},     {"a", "~", false},
        {"a", user, false},           {"a", "a/" + user, false}, {user, "", false},
        {"~", "Just", false},         {"a", "Just/~/x", false},  {"a", "Just/.", false},
        {"a", "x/../Just", false},    {"a", "./Just", false},    {"a", longest, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.name + " in " + c.dir).substring(0, 60).toStdString());
        const auto text = juce::String(defaultsText)
                              .replace(R"(scaleName="")", "scaleName=\"" + c.name + "\"")
                              .replace(R"(scaleDir="")", "scaleDir=\"" + c.dir + "\"");
        const auto notFound = c.found ? std::string()
                                      : "TWPluginProcessor: scale " +
                                            (c.dir.isEmpty() ? c.name : c.dir + "/" + c.name).toStdString() +
                                            ".scl not found!\n";

        auto p = makePrepared();
        p->setScalesFolder(folder.scales);
        p->setStateFromText(R"(<Quorvel scaleName="top"/>)");
        twtest::StdoutCapture capture;
        twtest::runOnSmallStack([&] { p->setStateFromText(text); });
        EXPECT_EQ(capture.text(), notFound);
        EXPECT_EQ(p->getScaleName(), c.name);
        EXPECT_EQ(p->getScaleFolder(), c.dir);

        // Waiting for the graph, then applied by the first prepare.
        auto q = makeQuiet();
        q->setScalesFolder(folder.scales);
        q->setStateFromText(stateText(*p));
        twtest::StdoutCapture prepare;
        twtest::runOnSmallStack([&] { q->prepareToPlay(44100.0, 512); });
        const auto lines = prepare.text();
        EXPECT_EQ(notFound.empty(), lines.find(" not found!") == std::string::npos) << lines;
        EXPECT_NE(lines.find(notFound), std::string::npos) << lines;
        EXPECT_EQ(stateText(*q), stateText(*p));
    }

    twtest::StdoutCapture capture;
    auto p = makePrepared();
    p->setScalesFolder(folder.root.getChildFile("absent"));
    p->setStateFromText(R"(<Quorvel scaleName="a" scaleDir="Just"/>)");
    EXPECT_EQ(capture.text(), "TWPluginProcessor: Scales directory not found!\n");
}

// What is saved after a load names that load's scale only, and names it even where this machine lacks the
// file or the whole scales folder (a project made elsewhere): the load reports it and loads nothing.
TEST(ProcessorState, ALoadedStateNamesItsOwnScaleOnly)
{
    ScaleFolder folder;
    const juce::String first =
        R"(<Quorvel pluginVersion="65793" presetName="p" scaleName="a" scaleDir="Just"/>)";
    struct Case
    {
        const char* attributes;
        const char* name;
        const char* dir;
    };
    const Case cases[] = {
        {"", "", ""},
        {R"(scaleName="" scaleDir="")", "", ""},
        {R"(scaleName="missing" scaleDir="Just")", "missing", "Just"},
        {R"(scaleName="12-equal" scaleDir="")", "12-equal", ""},
        {R"(scaleName="top" scaleDir="")", "top", ""},
        {R"(scaleName="a" scaleDir="Just")", "a", "Just"},
    };
    for (const bool prepareFirst : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.attributes) + (prepareFirst ? ", prepared" : ", first prepare"));
            auto p = prepareFirst ? makePrepared() : makeQuiet();
            p->setScalesFolder(folder.scales);
            {
                twtest::StdoutCapture quiet;
                p->setStateFromText(first);
                p->setStateFromText("<Quorvel pluginVersion=\"65793\" " + juce::String(c.attributes) + "/>");
                if (!prepareFirst)
                    p->prepareToPlay(44100.0, 512);
            }
            EXPECT_EQ(p->getScaleName(), c.name);
            EXPECT_EQ(p->getScaleFolder(), c.dir);
            const auto saved = juce::parseXML(stateText(*p));
            ASSERT_NE(saved, nullptr);
            EXPECT_EQ(saved->getStringAttribute("scaleName"), c.name);
            EXPECT_EQ(saved->getStringAttribute("scaleDir"), c.dir);
        }

    // A machine without the scales folder keeps the names too.
    auto p = makePrepared();
    p->setScalesFolder(folder.root.getChildFile("absent"));
    twtest::StdoutCapture capture;
    p->setStateFromText(first);
    EXPECT_EQ(capture.text(), "TWPluginProcessor: Scales directory not found!\n");
    EXPECT_EQ(stateText(*p), first);
}

// A scale chosen from the menu is what the next save names, whether or not the graph has a scale to load it
// into: "12-equal" without a folder, or the file's name and its folder inside the scales folder (empty at
// its top). A file without pitches is no choice and changes nothing.
TEST(ProcessorState, ScaleMenuChoicesAreSaved)
{
    ScaleFolder folder;
    for (const bool prepared : {true, false})
    {
        SCOPED_TRACE(prepared ? "prepared" : "before the first prepare");
        auto p = prepared ? makePrepared() : makeQuiet();
        p->setScalesFolder(folder.scales);
        const auto saved = [&](const juce::String& name, const juce::String& dir)
        {
            EXPECT_EQ(p->getScaleName(), name);
            EXPECT_EQ(p->getScaleFolder(), dir);
            const auto element = juce::parseXML(stateText(*p));
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->getStringAttribute("scaleName"), name);
            EXPECT_EQ(element->getStringAttribute("scaleDir"), dir);
        };
        EXPECT_TRUE(p->loadScale(folder.scales.getChildFile("Just/a.scl")));
        saved("a", "Just");
        p->setDefaultScale();
        saved("12-equal", "");
        EXPECT_TRUE(p->loadScale(folder.scales.getChildFile("top.scl")));
        saved("top", "");
        EXPECT_FALSE(p->loadScale(folder.scales.getChildFile("empty.scl")));
        EXPECT_FALSE(p->loadScale(folder.scales.getChildFile("missing.scl")));
        saved("top", "");
    }
}

// Every scale the menu can pick is found again when the state that names it is loaded: folders and names
// with dots, spaces, letters beyond ASCII, control characters, the longest a file system takes, and the
// characters ":" (what the Mac shows as "/"), "\" and a leading "~", which are plain name characters to
// the kernel.
TEST(ProcessorState, EveryScaleTheMenuPicksIsFoundAgain)
{
    ScaleFolder folder;
    const struct
    {
        juce::String dir, name;
    } cases[] = {
        {"", "plain"},
        {"with.dots", "a.b.c"},
        {"with spaces", "name with spaces"},
        {juce::CharPointer_UTF8("\xc3\x89"
                                "chelles \xe2\x98\x83"),
         juce::CharPointer_UTF8("Gamme \xc3\xa9")},
        {"tab\there", "\x01"
                      "ctrl"},
        {juce::String::repeatedString("d", 255), juce::String::repeatedString("n", 251)},
        {"Outer/Inner", "nested"},
        {"Just 5:4", "3:2 fifths"},
        {"back\\slash", "a\\b"},
        {"~Mine", "~tilde"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.dir + " / " + c.name).substring(0, 60).toStdString());
        // Put together as text: JUCE's getChildFile takes a name that starts with "~" for a home folder.
        const juce::File file(folder.scales.getFullPathName() + (c.dir.isEmpty() ? "" : "/" + c.dir) + "/" +
                              c.name + ".scl");
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.appendText("picked\n1\n2/1\n")); // in place: no temporary file of a longer name

        auto p = makePrepared();
        p->setScalesFolder(folder.scales);
        ASSERT_TRUE(p->loadScale(file));
        EXPECT_EQ(p->getScaleName(), c.name);
        EXPECT_EQ(p->getScaleFolder(), c.dir);

        auto q = makePrepared();
        q->setScalesFolder(folder.scales);
        twtest::StdoutCapture capture;
        q->setStateFromText(stateText(*p));
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(stateText(*q), stateText(*p));
    }
}

namespace
{
// A graph that takes MIDI, and so has a scale: its output is the pitch of the first voice, in octaves above
// key 69.
class ScaleTakingProcessor : public TWPluginProcessor
{
public:
    ScaleTakingProcessor()
        : TWPluginProcessor(R"(<rootproc><proc class="thru" name="t"/>)"
                            R"(<connect from="the_midi_inputs" output="pitch#1" to="t" input="in"/>)"
                            R"(<output proc="t" output="out" alias="1"/></rootproc>)")
    {
    }
    bool acceptsMidi() const override { return true; }

    // The pitch key 72 plays once it has settled. Notes go round the voices: one of four lands on the first.
    float pitchOf72()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        processBlock(buffer, midi); // the first block after a prepare drops what was queued before it
        for (int note = 0; note < 4; ++note)
        {
            midi.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8)100), 0);
            for (int block = 0; block < 20; ++block)
                processBlock(buffer, midi);
            midi.addEvent(juce::MidiMessage::noteOff(1, 72), 0);
            processBlock(buffer, midi);
        }
        return buffer.getSample(0, 511);
    }
};
} // namespace

// In a graph that takes a scale, a load, a menu choice and the default give the engine the scale they name.
TEST(ProcessorState, TheScaleNamedIsTheScalePlayed)
{
    ScaleFolder folder;
    ScaleTakingProcessor p;
    {
        twtest::StdoutCapture quiet;
        p.prepareToPlay(44100.0, 512);
    }
    p.setScalesFolder(folder.scales);
    // Twelve-tone equal: three steps of a twelfth of an octave. "top" has one step, the octave.
    const float twelveEqual = 0.25f, top = 3.0f;
    EXPECT_NEAR(p.pitchOf72(), twelveEqual, 0.01f);
    p.setStateFromText(R"(<Quorvel pluginVersion="65793" scaleName="top" scaleDir=""/>)");
    EXPECT_NEAR(p.pitchOf72(), top, 0.01f);
    p.setStateFromText(R"(<Quorvel pluginVersion="65793" scaleName="" scaleDir=""/>)");
    EXPECT_NEAR(p.pitchOf72(), twelveEqual, 0.01f);
    EXPECT_TRUE(p.loadScale(folder.scales.getChildFile("top.scl")));
    EXPECT_NEAR(p.pitchOf72(), top, 0.01f);
    p.setDefaultScale();
    EXPECT_NEAR(p.pitchOf72(), twelveEqual, 0.01f);
}

TEST(ProcessorState, PatchBayRowsAreSavedAndRestored)
{
    auto p = makePrepared(patchbayDescription);
    ASSERT_EQ(p->getPatcherList().size(), 1u);
    auto matrix = p->getPatcherList().front();
    EXPECT_EQ(matrix->getNumInputs(), 11u);
    EXPECT_EQ(matrix->getNumOutputs(), 27u);

    p->setDefaultParameters();
    EXPECT_TRUE(matrix->isConnected(1, 13));
    EXPECT_TRUE(matrix->isConnected(11, 16));
    EXPECT_EQ(stateText(*p),
              R"(<Quorvel pluginVersion="65793" presetName="default" scaleName="" scaleDir="" )"
              R"(patcher_input_1="000000000000100000000000000" )"
              R"(patcher_input_11="000000000000000100000000000"/>)");

    // Restored rows replace the defaults; a short row connects its columns, a long one is cut.
    p->setStateFromText(
        R"(<Quorvel patcher_input_2="01" patcher_input_3="0000000000000000000000000011111"/>)");
    TWMatrixConnectionList list;
    matrix->getConnections(list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.pairs[0][0], 2);
    EXPECT_EQ(list.pairs[0][1], 2);
    EXPECT_EQ(list.pairs[1][0], 3);
    EXPECT_EQ(list.pairs[1][1], 27);
    EXPECT_EQ(drain(*p).back(), -1);

    auto q = makePrepared(patchbayDescription);
    q->setStateFromText(stateText(*p));
    TWMatrixConnectionList other;
    q->getPatcherList().front()->getConnections(other);
    EXPECT_EQ(other, list);
}

TEST(ProcessorState, AttributeNamesMapSymbolsWithoutInterningOutsideText)
{
    EXPECT_EQ(TWPluginProcessor::symbolToAttributeName(TWSymbol("dry_mix")), "dry_mix");
    EXPECT_EQ(TWPluginProcessor::symbolToAttributeName(TWSymbol("seq_value#3")), "seq_value:3");
    EXPECT_EQ(TWPluginProcessor::symbolToAttributeName(TWSymbol("voice#*")),
              juce::String("voice:") + juce::String::charToString((juce::juce_wchar)0xb7));

    EXPECT_EQ(TWPluginProcessor::attributeNameToSymbol("seq_value:3"), TWSymbol("seq_value#3"));
    EXPECT_EQ(TWPluginProcessor::attributeNameToSymbol(
                  TWPluginProcessor::symbolToAttributeName(TWSymbol("voice#*"))),
              TWSymbol("voice#*"));

    // Names from a state that nothing in the program uses are not added to the symbol table.
    const int before = theSymbolTable()->size();
    auto p = makePrepared();
    const int prepared = theSymbolTable()->size();
    juce::String text = "<Quorvel";
    for (int i = 0; i < 200; ++i)
        text << " never_seen_name_" << i << "=\"1\"";
    p->setStateFromText(text + "/>");
    EXPECT_TRUE(TWPluginProcessor::attributeNameToSymbol("never_seen_name_7").isNull());
    EXPECT_EQ(theSymbolTable()->size(), prepared);
    EXPECT_GE(prepared, before);
}
