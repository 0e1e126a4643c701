/*
 * Checks the proc that turns MIDI events into per-voice signals, then the engine's MIDI input.
 * MidiRig puts one midi_to_signals proc in a root container and gives each of its 24 outputs a
 * signal of its own, six per voice for four voices. Events are queued with a frame offset and take
 * effect in the next process call, and the first call after a prepare is a reset. Tests cover the
 * velocity curve, output names with copy numbers, voice clamping, stealing, rotation, unison,
 * pitch bend, mod and pressure, and allocation. They also use a plugin processor that accepts MIDI
 * to see the engine put its MIDI proc first and feed it each vector.
 */
#include "dsp/engine/TWProcMIDIToSignals.h"
#include "dsp/engine/TWDSPEngine.h"
#include "dsp/engine/TWProcContainer.h"
#include "dsp/engine/TWProcFactory.h"
#include "plugin/TWPluginProcessor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Param names read by the proc; the engine test checks that the engine sets bufsize to the host
// block size, 512.
const TWSymbol kVoices("voices");
const TWSymbol kBufsize("bufsize");
const TWSymbol kBend("bend");
const TWSymbol kUnison("unison");
const TWSymbol kGlide("glide");
const TWSymbol kMod("mod");

// A MIDI proc alone in a root container, every one of its 24 outputs a signal of its own.
struct MidiRig
{
    TWProcContainer root;
    std::shared_ptr<TWProcMIDIToSignals> midi;
    std::vector<std::unique_ptr<TWSignal>> outs;

    // Defaults are 4 voices, 64-frame vectors, 48 kHz and a 512-frame buffer; outputs, voices and
    // bufsize are all set before setup, then prepare resizes and readies the proc.
    explicit MidiRig(float voices = 4.0f, int vector = 64, int rate = 48000, int buffer = 512)
    {
        root.makeRoot();
        root.setSampleRate(rate);
        root.setVectorSize(vector);
        midi = std::dynamic_pointer_cast<TWProcMIDIToSignals>(
            root.newProc(TWSymbol("midi_to_signals"), TWSymbol("m")));
        for (unsigned k = 1; k <= 24; ++k)
        {
            outs.push_back(std::make_unique<TWSignal>());
            midi->setOutput(k, outs.back().get());
        }
        midi->setParam(kVoices, voices);
        midi->setParam(kBufsize, static_cast<float>(buffer));
        midi->setup();
        prepare();
    }
    void prepare()
    {
        midi->resize();
        midi->prepareToProcess();
    }
    void run(int frames = 64)
    {
        // The proc sets a mask to 0 for a constant output; resetting every mask to -1 before each
        // run lets at() read a full vector unless the proc marks it constant again.
        for (auto& s : outs)
            s->mask = -1;
        midi->process(frames);
    }
    // Output k (1-based) at sample i, through its mask.
    float at(unsigned k, int i) const
    {
        const TWSignal& s = *outs[k - 1];
        return s.data[i & s.mask];
    }
    // Outputs come six per voice, numbered from 1 within each group: out(1, 2) is 6 * 1 + 2 = 8,
    // the same index amp#2 gets below.
    static unsigned out(unsigned voice, unsigned k) { return 6 * voice + k; }
};

TEST(MidiToSignals, VelocityCurveAndNoteAmplitude)
{
    // At velocity 1 the amplitude is 0.01, at 64 it is 0.3025 and at 127 it is 1.
    EXPECT_NEAR(TWProcMIDIToSignals::velAmp(64), 0.3025f, 1e-6f);
    EXPECT_NEAR(TWProcMIDIToSignals::velAmp(1), 0.01f, 1e-6f);
    EXPECT_NEAR(TWProcMIDIToSignals::velAmp(127), 1.0f, 1e-6f);

    MidiRig rig;
    rig.run(); // the reset
    // Note 69 at velocity 64, due at frame 10 of the next vector.
    rig.midi->queueNoteOn(69, 64, 10);
    rig.run();
    const unsigned v = 1; // rotation starts after voice 0
    EXPECT_EQ(rig.midi->getVoice(v).state, 1);
    EXPECT_EQ(rig.midi->getVoice(v).note, 69);
    // Silent up to one frame before the note, the velocity's amplitude from the note's frame on.
    EXPECT_FLOAT_EQ(rig.at(MidiRig::out(v, 2), 8), 0.0f);
    // Frame 9 is the one frame before the note; from frame 10 on the amplitude is velAmp(64).
    EXPECT_FLOAT_EQ(rig.at(MidiRig::out(v, 2), 10), 0.3025f);
    EXPECT_FLOAT_EQ(rig.at(MidiRig::out(v, 3), 63), 0.3025f);
    // Key 69 is the reference: pitch 0 octaves, give or take the drift.
    EXPECT_NEAR(rig.at(MidiRig::out(v, 1), 63), 0.0f, 0.005f);
    // Output 4 of the sounding voice reads 1 and is written as a constant with mask 0.
    EXPECT_FLOAT_EQ(rig.at(MidiRig::out(v, 4), 0), 1.0f);
    EXPECT_EQ(rig.outs[MidiRig::out(v, 4) - 1]->mask, 0);

    rig.midi->queueNoteOff(69, 0, 20);
    rig.run();
    EXPECT_EQ(rig.midi->getVoice(v).state, 0);
    EXPECT_FLOAT_EQ(rig.at(MidiRig::out(v, 2), 19), 0.3025f);
    // The note off at frame 20 makes the amplitude 0 from that frame, while frame 19 still holds
    // it.
    EXPECT_FLOAT_EQ(rig.at(MidiRig::out(v, 2), 20), 0.0f);
}

TEST(MidiToSignals, OutputIndicesByNameAndCopyNumber)
{
    MidiRig rig;
    struct Case
    {
        const char* name;
        unsigned index;
    };
    // A copy number selects the voice: pitch#1 is output 1 and pitch#3 is 13. A copy beyond the
    // voice count, a missing copy number, an unknown stem or "#*" all give 0.
    const Case cases[] = {{"pitch#1", 1}, {"voice#2", 10}, {"pitch#3", 13}, {"after#4", 24},
                          {"pitch#5", 0}, {"pitch", 0},    {"gain#1", 0},   {"pitch#*", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(rig.midi->getOutputIndex(TWSymbol(c.name)), c.index) << c.name;

    // With 2 voices only copies 1 and 2 exist, so amp#3 gives 0.
    MidiRig two(2.0f);
    EXPECT_EQ(two.midi->getOutputIndex(TWSymbol("amp#2")), 8u);
    EXPECT_EQ(two.midi->getOutputIndex(TWSymbol("amp#3")), 0u);
}

TEST(MidiToSignals, VoiceCountAboveTheRecordsIsClamped)
{
    // Eight voices are asked for but the count is clamped to the four voice records, so pitch#5
    // has no index and six notes fill only four voices.
    MidiRig rig(8.0f);
    EXPECT_EQ(rig.midi->getVoiceCount(), 4u);
    EXPECT_EQ(rig.midi->getOutputIndex(TWSymbol("pitch#5")), 0u);
    rig.run();
    for (int n = 0; n < 6; ++n)
        rig.midi->queueNoteOn(60 + n, 100, n);
    twtest::StdoutCapture quiet;
    rig.run();
    rig.run();
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(rig.midi->getVoice(static_cast<int>(i)).state, 1);
}

TEST(MidiToSignals, FifthNoteStealsTheHighestVoice)
{
    MidiRig rig;
    rig.run();
    // All four notes come at frame 0, filling every voice; 72 is the highest and the one the fifth
    // note takes.
    const int notes[4] = {60, 72, 64, 67};
    for (int n : notes)
        rig.midi->queueNoteOn(n, 100, 0);
    rig.run();
    int highVoice = -1;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rig.midi->getVoice(i).state, 1);
        if (rig.midi->getVoice(i).note == 72)
            highVoice = i;
    }
    ASSERT_GE(highVoice, 0);
    rig.run(); // amps settle

    // A fifth note, at frame 30 and velocity 64, takes the voice that holds 72.
    rig.midi->queueNoteOn(50, 64, 30);
    rig.run();
    EXPECT_EQ(rig.midi->getVoice(highVoice).note, 50);
    // The stolen note's event is free again; the four sounding notes hold one event each.
    int sounding = 0;
    for (int i = 0; i < TWProcMIDIToSignals::numEvents; ++i)
    {
        const auto& e = rig.midi->getEvent(i);
        EXPECT_FALSE(e.voice >= 0 && e.note == 72);
        sounding += e.voice >= 0 ? 1 : 0;
    }
    EXPECT_EQ(sounding, 4);
    const unsigned amp = MidiRig::out(static_cast<unsigned>(highVoice), 2);
    // On the stolen voice the old amplitude holds through frame 28, is 0 at frame 29 just before
    // the new note, and is velAmp(64) from frame 30.
    EXPECT_FLOAT_EQ(rig.at(amp, 28), TWProcMIDIToSignals::velAmp(100));
    EXPECT_FLOAT_EQ(rig.at(amp, 29), 0.0f);
    EXPECT_FLOAT_EQ(rig.at(amp, 30), 0.3025f);

    // Rotation: after a release the next free voice after the cursor is taken.
    rig.midi->queueNoteOff(60, 0, 0);
    rig.run();
    rig.midi->queueNoteOn(61, 90, 0);
    rig.run();
    int with61 = 0;
    for (int i = 0; i < 4; ++i)
        with61 += rig.midi->getVoice(i).note == 61 && rig.midi->getVoice(i).state == 1 ? 1 : 0;
    EXPECT_EQ(with61, 1);
}

TEST(MidiToSignals, UnisonFallsBackToTheNewestHeldNote)
{
    MidiRig rig;
    // Unison is set before the reset run; afterwards every voice plays the newest note.
    rig.midi->setParam(kUnison, 1.0f);
    rig.run();
    ASSERT_TRUE(rig.midi->isUnison());
    rig.midi->queueNoteOn(57, 40, 0); // A
    rig.run();
    rig.midi->queueNoteOn(60, 100, 0); // B
    rig.run();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.midi->getVoice(i).note, 60);

    // Releasing B falls back to the held A on every voice, keeping B's velocity of 100, not A's
    // 40.
    rig.midi->queueNoteOff(60, 0, 5);
    rig.run();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rig.midi->getVoice(i).note, 57);
        EXPECT_EQ(rig.midi->getVoice(i).state, 1);
        // A takes over at B's velocity.
        EXPECT_FLOAT_EQ(rig.at(MidiRig::out(static_cast<unsigned>(i), 2), 63),
                        TWProcMIDIToSignals::velAmp(100));
    }

    // Releasing the last held note stops every voice at frame 7 and frees every event slot.
    rig.midi->queueNoteOff(57, 0, 7);
    rig.run();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rig.midi->getVoice(i).state, 0);
        EXPECT_FLOAT_EQ(rig.at(MidiRig::out(static_cast<unsigned>(i), 2), 7), 0.0f);
    }
    for (int i = 0; i < TWProcMIDIToSignals::numEvents; ++i)
        EXPECT_EQ(rig.midi->getEvent(i).voice, TWProcMIDIToSignals::freeEvent);
}

TEST(MidiToSignals, PitchBendCoversTheFullRange)
{
    struct Case
    {
        float bend;
        int wheel;
        float octaves;
    };
    // bend is the range in semitones, and the wheel runs from 0 to 16383 with 8192 at the centre.
    // Full down at 12 is -1 octave, full up is +1, a range of 0 gives no bend, and full down at 7
    // gives -7/12.
    const Case cases[] = {{12.0f, 0, -1.0f},
                          {12.0f, 16383, 1.0f},
                          {12.0f, 8192, 0.0f},
                          {0.0f, 16383, 0.0f},
                          {7.0f, 0, -7.0f / 12.0f}};
    for (const Case& c : cases)
    {
        MidiRig rig;
        rig.midi->setParam(kBend, c.bend);
        rig.run();
        rig.midi->queueNoteOn(69, 100, 0);
        rig.run();
        rig.midi->setPitchBend(c.wheel);
        for (int i = 0; i < 20; ++i) // the bend glides over 0.01 s
            rig.run();
        // The first note after the reset goes to voice 1, so its pitch is out(1, 1), output 7.
        EXPECT_NEAR(rig.at(MidiRig::out(1, 1), 63), c.octaves, 0.005f) << c.bend << " " << c.wheel;
    }
}

TEST(MidiToSignals, ModAndPressureSignals)
{
    MidiRig rig;
    rig.run();
    rig.midi->queueNoteOn(64, 100, 0);
    rig.run();
    // With the default "mod" of 0, controller 0 drives the mod signal; others are ignored.
    rig.midi->setController(1, 127);
    rig.midi->setController(0, 127);
    rig.midi->setChannelPressure(127);
    rig.midi->setKeyPressure(64, 127);
    for (int i = 0; i < 20; ++i)
        rig.run();
    for (unsigned v = 0; v < 4; ++v)
        EXPECT_NEAR(rig.at(MidiRig::out(v, 5), 0), 1.0f, 1e-5f);
    EXPECT_NEAR(rig.at(MidiRig::out(1, 6), 0), 2.0f, 1e-5f); // key + channel pressure
    // Voice 2 holds no note 64, so it gets the channel pressure only.
    EXPECT_NEAR(rig.at(MidiRig::out(2, 6), 0), 1.0f, 1e-5f);
}

TEST(MidiToSignals, LateNotesAndProcessingAllocateNothing)
{
    MidiRig rig;
    rig.run();
    // The due frame is beyond the 64-frame vector, so the note starts on frame 63: frame 62 is
    // silent and frame 63 has velAmp(100).
    rig.midi->queueNoteOn(60, 100, 1000); // beyond the vector: held to its last frame
    twtest::AllocationCounter counter;
    rig.run(64);
    const float before = rig.at(MidiRig::out(1, 2), 62);
    const float at = rig.at(MidiRig::out(1, 2), 63);
    // A zero-frame run must allocate nothing either.
    rig.run(0);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_FLOAT_EQ(before, 0.0f);
    EXPECT_FLOAT_EQ(at, TWProcMIDIToSignals::velAmp(100));
}

// ------------------------------------------------------------------------------------------------
// The engine's MIDI input, through a processor that accepts MIDI.

struct ProbeLog
{
    // Proc names in engine order, taken once on the first vector.
    std::vector<std::string> order;
    // Up to 16 frame offsets, one per vector, in the order they were seen.
    std::array<int, 16> offsets{};
    int count = 0;
    // The bufsize param of the MIDI proc; -1 means it was never read.
    float bufsize = -1.0f;
    TWProcMIDIToSignals* midi = nullptr;
};
// The factory builds the probe inside the engine, so the probe writes here and each test resets
// this log before use.
ProbeLog probeLog;

// Sits in the description and records, at every vector, what the engine has told its MIDI proc.
class TestMidiProbe : public TWProc
{
public:
    TWProcInfoBase& procInfo() override { return info; }
    void process(int) override
    {
        // Only an engine context is inspected; with any other context the probe does nothing.
        auto* engine = dynamic_cast<TWDSPEngine*>(getContext());
        if (engine == nullptr)
            return;
        if (probeLog.order.empty())
            for (const TWProcPtr& p : engine->getProcs())
                probeLog.order.push_back(p->getName().toString());
        probeLog.midi = engine->getMIDIInputs();
        if (probeLog.midi == nullptr)
            return;
        probeLog.bufsize = probeLog.midi->getParam(kBufsize);
        // At most 16 offsets are kept; once the array is full, count stops growing.
        if (probeLog.count < static_cast<int>(probeLog.offsets.size()))
            probeLog.offsets[static_cast<size_t>(probeLog.count++)] = probeLog.midi->getFrameOffset();
    }
    void clear() override {}

private:
    TWProcInfo<TestMidiProbe> info;
};
// No params, inputs or outputs; the description below creates the probe by this key.
const TWProcRegistration<TestMidiProbe> probeRegistration("test_midi_probe", {}, {}, {});

class MidiProcessor : public TWPluginProcessor
{
public:
    using TWPluginProcessor::TWPluginProcessor;
    // Accepting MIDI makes the engine add its MIDI proc, named the_midi_inputs in the order
    // checked below.
    bool acceptsMidi() const override { return true; }
};

const char* const probeDescription = R"(<?xml version="1.0" ?>
<rootproc>
  <proc class="test_midi_probe" name="probe"/>
</rootproc>)";

TEST(EngineMidi, ProcessorAcceptingMidiFeedsTheMidiProcFirst)
{
    probeLog = ProbeLog();
    std::unique_ptr<MidiProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<MidiProcessor>(probeDescription);
        // The offsets 0, 128 and 256 seen below show the engine running 128-frame vectors within
        // each host block.
        p->prepareToPlay(48000.0, 512);
    }
    // 300 frames make three vectors, so three offsets are recorded per block.
    juce::AudioBuffer<float> buffer(2, 300);
    buffer.clear();
    // The first vector after a prepare resets the proc, dropping what was queued before it.
    juce::MidiBuffer none;
    p->processBlock(buffer, none);
    // Only offsets from the second block are counted.
    probeLog.count = 0;
    juce::MidiBuffer midiIn;
    // A note on at sample 3 of the block; after processing, exactly one voice holds 60.
    midiIn.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 3);
    p->processBlock(buffer, midiIn);

    ASSERT_GE(probeLog.order.size(), 3u);
    EXPECT_EQ(probeLog.order[0], "the_midi_inputs");
    EXPECT_EQ(probeLog.order[1], "the_host_phasor");
    EXPECT_EQ(probeLog.order[2], "probe");
    ASSERT_NE(probeLog.midi, nullptr);
    EXPECT_FLOAT_EQ(probeLog.bufsize, 512.0f);
    ASSERT_EQ(probeLog.count, 3);
    EXPECT_EQ(probeLog.offsets[0], 0);
    EXPECT_EQ(probeLog.offsets[1], 128);
    EXPECT_EQ(probeLog.offsets[2], 256);
    // The processor empties the incoming MIDI buffer.
    EXPECT_EQ(midiIn.getNumEvents(), 0);

    int sounding = 0;
    for (int i = 0; i < 4; ++i)
        sounding += probeLog.midi->getVoice(i).state == 1 && probeLog.midi->getVoice(i).note == 60 ? 1 : 0;
    EXPECT_EQ(sounding, 1);
    EXPECT_EQ(probeLog.midi->getVoiceCount(), 4u);

    // Note off (as a note on of velocity 0), then pitch wheel and controllers, through the processor.
    juce::MidiBuffer more;
    more.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(0)), 0);
    more.addEvent(juce::MidiMessage::pitchWheel(1, 0), 1);
    p->processBlock(buffer, more);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(probeLog.midi->getVoice(i).state, 0);
}

TEST(EngineMidi, WithoutMidiEveryOperationIsANoOp)
{
    // Built directly, without a processor: with the third flag of buildGraphAndInputs false there
    // is no MIDI proc and no scale, and with it true below both exist.
    TWDSPEngine engine;
    juce::XmlDocument doc(probeDescription);
    {
        twtest::StdoutCapture quiet;
        engine.setInputChannels(2);
        engine.setOutputChannels(2);
        ASSERT_EQ(engine.buildGraphAndInputs(doc, true, false, true), 0);
        engine.compileEngine();
        engine.prepareToPlay(48000.0, 512, 128);
    }
    EXPECT_EQ(engine.getMIDIInputs(), nullptr);
    EXPECT_EQ(engine.getScale(), nullptr);
    // Without MIDI the host phasor comes first.
    EXPECT_EQ(engine.getProcs().front()->getName().toString(), "the_host_phasor");
    // Each MIDI call must return without effect when there is no MIDI proc.
    engine.noteOn(60, 100, 0);
    engine.noteOff(60, 0, 0);
    engine.setController(0, 1);
    engine.setPolyAftertouch(60, 1);
    engine.setChannelPressure(1, 0);
    engine.setPitchWheel(0, 0);
    engine.clearMIDI();

    TWDSPEngine withMidi;
    juce::XmlDocument doc2(probeDescription);
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(withMidi.buildGraphAndInputs(doc2, true, true, true), 0);
    }
    ASSERT_NE(withMidi.getMIDIInputs(), nullptr);
    // The engine's scale is the MIDI proc's own scale.
    EXPECT_EQ(withMidi.getScale(), &withMidi.getMIDIInputs()->getScale());
}
} // namespace
