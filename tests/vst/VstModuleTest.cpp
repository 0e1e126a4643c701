/*
 * Checks the VST wrapper against the JUCE processor that createPluginFilter makes in this process.
 * Each test renders the same signal through both in host-sized blocks and requires the two outputs
 * to be bit for bit equal, across sample rates, block sizes, announced sizes and buffer layouts.
 * The wrappers come from makePlugin or from TWVstModule::load followed by TWVstPlugin::create. The
 * tests also cover reported identity, parameters, state chunks, malformed input, speaker
 * arrangements and load errors. The helpers build stereo test signals (an impulse or seeded
 * noise), render them block by block and sum their energy.
 */
#include "VstTestHost.h"
#include "plugin/TWPluginIdentity.h"
#include "plugin/TWPluginProcessor.h"
#include "tests/support/HostileStates.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <random>

// renderInProcess takes ownership of what this returns and casts it to TWPluginProcessor by
// reference, so it must return one or the cast throws.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using twvst::TWVstModule;
using twvst::TWVstPlugin;
using twvsttest::makePlugin;

using Stereo = std::vector<std::vector<float>>;

// Only frame 0 is non-zero, with left at 1.0 and right at 0.5, so crossed channels show up and
// everything after frame 0 is the effect's tail.
Stereo impulse(int frames)
{
    Stereo s(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    s[0][0] = 1.0f;
    s[1][0] = 0.5f;
    return s;
}

Stereo noise(int frames, unsigned seed)
{
    // Seeded, so a given seed yields the same samples in both renders being compared and in every
    // run; values lie in [-0.5, 0.5).
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Stereo s(2, std::vector<float>(static_cast<size_t>(frames)));
    for (auto& ch : s)
        for (auto& x : ch)
            x = dist(gen);
    return s;
}

// Sets rate and block size before resume, then processes calls of at most `block` frames and
// suspends. The last call is shorter: 9000 frames in blocks of 4096 go as 4096, 4096 and 808.
Stereo renderVst(TWVstPlugin& plugin, const Stereo& in, double rate, int block)
{
    const int frames = static_cast<int>(in[0].size());
    plugin.setSampleRate(rate);
    plugin.setBlockSize(block);
    plugin.resume();
    Stereo out(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    // Block-sized scratch buffers, so every call gets separate input and output buffers whatever
    // its length.
    std::vector<float> inL(static_cast<size_t>(block)), inR(static_cast<size_t>(block));
    std::vector<float> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
    for (int pos = 0; pos < frames; pos += block)
    {
        const int n = std::min(block, frames - pos);
        std::copy_n(in[0].begin() + pos, n, inL.begin());
        std::copy_n(in[1].begin() + pos, n, inR.begin());
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        plugin.processReplacing(ins, outs, n);
        std::copy_n(outL.begin(), n, out[0].begin() + pos);
        std::copy_n(outR.begin(), n, out[1].begin() + pos);
    }
    plugin.suspend();
    return out;
}

// Mirrors renderVst on the JUCE side, cutting the input into the same block lengths so the two
// results can be compared sample by sample. params are normalized values by parameter index,
// applied before prepareToPlay.
Stereo renderInProcess(const Stereo& in, double rate, int block, const std::vector<float>& params = {})
{
    std::unique_ptr<juce::AudioProcessor> proc(createPluginFilter());
    auto& processor = dynamic_cast<TWPluginProcessor&>(*proc);
    for (size_t i = 0; i < params.size(); ++i)
        processor.setParameter(static_cast<int>(i), params[i]);
    proc->setPlayConfigDetails(2, 2, rate, block);
    proc->prepareToPlay(rate, block);
    const int frames = static_cast<int>(in[0].size());
    Stereo out(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < frames; pos += block)
    {
        const int n = std::min(block, frames - pos);
        // Sets the buffer's length to n without reallocating, so a short last block is processed
        // as n frames and not as `block`.
        buffer.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, in[static_cast<size_t>(ch)].data() + pos, n);
        // Held around processBlock, as a JUCE host holds it while processing.
        const juce::ScopedLock lock(proc->getCallbackLock());
        proc->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(buffer.getReadPointer(ch), n, out[static_cast<size_t>(ch)].begin() + pos);
    }
    proc->releaseResources();
    return out;
}

// Sum of squares over both channels from index `from` on; with from = 1 after an impulse it counts
// only the tail.
double energy(const Stereo& s, size_t from = 0)
{
    double e = 0;
    for (const auto& ch : s)
        for (size_t i = from; i < ch.size(); ++i)
            e += double(ch[i]) * ch[i];
    return e;
}

// How a host lays out its buffers for one call.
enum class Layout
{
    separate,       // inputs and outputs apart
    inPlace,        // each output is its input
    swapped,        // each output is the other channel's input
    sameOutput,     // both outputs the same buffer
    noSecondOutput, // a null second output
};

// Renders through the effect in calls of `block` frames with the buffers laid out as given. Each channel's
// result is what the host's buffer for it holds afterwards: with both outputs in one buffer that is the
// second channel, and a null output yields nothing.
Stereo renderLaidOut(TWVstPlugin& plugin, const Stereo& in, int block, Layout layout)
{
    const size_t frames = in[0].size();
    Stereo out(2, std::vector<float>(frames, 0.0f));
    // Inputs are always copied into inL and inR; only the in-place and swapped layouts also write
    // into them.
    std::vector<float> inL(static_cast<size_t>(block)), inR(inL.size()), outL(inL.size()), outR(inL.size());
    for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(block))
    {
        const size_t n = std::min(static_cast<size_t>(block), frames - pos);
        std::copy_n(in[0].begin() + static_cast<long>(pos), n, inL.begin());
        std::copy_n(in[1].begin() + static_cast<long>(pos), n, inR.begin());
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        // In the swapped layout the left result goes into inR while inR is still the right input,
        // so the effect must read both inputs before it writes either output.
        if (layout == Layout::inPlace)
            outs[0] = inL.data(), outs[1] = inR.data();
        else if (layout == Layout::swapped)
            outs[0] = inR.data(), outs[1] = inL.data();
        else if (layout == Layout::sameOutput)
            outs[1] = outL.data();
        else if (layout == Layout::noSecondOutput)
            outs[1] = nullptr;
        plugin.processReplacing(ins, outs, static_cast<int>(n));
        for (size_t ch = 0; ch < 2; ++ch)
            if (outs[ch] != nullptr)
                std::copy_n(outs[ch], n, out[ch].begin() + static_cast<long>(pos));
    }
    return out;
}

bool allFinite(const std::vector<float>& v)
{
    // Rejects NaN and both infinities.
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}
} // namespace

TEST(VstModule, ReportsIdentityAndParameters)
{
    auto plugin = makePlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->effectName(), TWPluginIdentity::name);
    EXPECT_EQ(plugin->productString(), "Quorvel");
    EXPECT_EQ(plugin->vendorString(), "Tessaro Works");
    EXPECT_EQ(static_cast<uint32_t>(plugin->uniqueId()), TWPluginIdentity::pluginCode); // 'Qrvl'
    EXPECT_EQ(plugin->version(), 0x10101);
    EXPECT_EQ(plugin->vendorVersion(), 0x10101);
    EXPECT_EQ(plugin->numInputs(), 2);
    EXPECT_EQ(plugin->numOutputs(), 2);
    EXPECT_FALSE(plugin->hasFlag(effFlagsIsSynth));
    EXPECT_TRUE(plugin->hasFlag(effFlagsCanReplacing));
    EXPECT_TRUE(plugin->hasFlag(effFlagsProgramChunks));
    // Any answer but 1 counts as not taking MIDI events.
    EXPECT_NE(plugin->canDo("receiveVstMidiEvent"), 1);
    ASSERT_EQ(plugin->numParams(), 3);
    const char* names[] = {"dry_mix", "wet_mix", "brightness"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(plugin->paramName(i), names[i]);
        EXPECT_FLOAT_EQ(plugin->getParameter(i), 0.5f);
        EXPECT_FALSE(plugin->paramDisplay(i).empty());
    }
}

TEST(VstModule, RendersExactlyAsTheInProcessProcessor)
{
    // Fifteen rate and block combinations; with one-frame blocks the input is 3000 frames, which
    // is still 3000 calls.
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int block : {1, 64, 100, 512, 4096})
        {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " block " << block);
            const Stereo in = impulse(block == 1 ? 3000 : 9000);
            auto plugin = makePlugin();
            const Stereo viaVst = renderVst(*plugin, in, rate, block);
            const Stereo direct = renderInProcess(in, rate, block);
            // Exact equality of every float, with no tolerance.
            ASSERT_EQ(viaVst, direct);
            EXPECT_GT(energy(viaVst, 1), 0.0) << "the reverb tail is missing";
        }
}

// Hosts send blocks longer than they announced, pass one buffer for both outputs or none for the second,
// process in place with the channels crossed (the wrapper would copy the left input over the right one
// before reading it), and some announce no block size at all (0 or less, taken as the default host block).
// Every such call gives finite output, and each channel that reaches a buffer of its own holds the samples
// of a render in blocks of the announced size.
TEST(VstModule, TakesLongBlocksInAnyBufferLayout)
{
    const Stereo in = noise(4500, 9);
    for (const char* entry : {"VSTPluginMain", "main"})
    {
        std::string error;
        // Both exported entry points are loaded, and each must give a working effect.
        auto module = TWVstModule::load(TW_VST_MODULE_PATH, error, entry);
        ASSERT_NE(module, nullptr) << error;
        for (const int announced : {64, 0, -1})
        {
            if (entry != std::string("VSTPluginMain") && announced != 64)
                continue; // the other entry point needs one row to show it leads to the same effect
            // An announced size of 0 or -1 renders the reference in blocks of defaultBlockSize; 64
            // renders it in blocks of 64.
            const int effective = announced > 0 ? announced : TWPluginProcessor::defaultBlockSize;
            const Stereo reference = renderInProcess(in, 44100.0, effective);
            for (const Layout layout : {Layout::separate, Layout::inPlace, Layout::swapped,
                                        Layout::sameOutput, Layout::noSecondOutput})
                for (const int block : {effective, 2 * effective + 1, 16 * effective})
                {
                    SCOPED_TRACE(testing::Message() << entry << ", announced " << announced << ", layout "
                                                    << static_cast<int>(layout) << ", block " << block);
                    auto plugin = TWVstPlugin::create(module, error);
                    ASSERT_NE(plugin, nullptr) << error;
                    plugin->setSampleRate(44100.0);
                    plugin->setBlockSize(announced);
                    plugin->resume();
                    const Stereo out = renderLaidOut(*plugin, in, block, layout);
                    plugin->suspend();
                    ASSERT_TRUE(allFinite(out[0]) && allFinite(out[1]));
                    // With sameOutput the first buffer holds the second channel, so it is compared
                    // against the reference's right channel.
                    EXPECT_EQ(out[0], reference[layout == Layout::sameOutput ? 1 : 0]);
                    if (layout != Layout::sameOutput && layout != Layout::noSecondOutput)
                    {
                        EXPECT_EQ(out[1], reference[1]);
                    }
                }
        }
    }
}

// Setting wet to 0 and dry to 1 must change the sound, and the result must equal an in-process
// render with the same values.
TEST(VstModule, ParameterChangesReachTheSound)
{
    const Stereo in = noise(8192, 7);
    auto reference = makePlugin();
    const Stereo defaults = renderVst(*reference, in, 44100.0, 256);

    auto plugin = makePlugin();
    const int wet = plugin->findParameter("wet_mix");
    const int dry = plugin->findParameter("dry_mix");
    ASSERT_GE(wet, 0);
    ASSERT_GE(dry, 0);
    plugin->setParameter(wet, 0.0f);
    plugin->setParameter(dry, 1.0f);
    EXPECT_FLOAT_EQ(plugin->getParameter(wet), 0.0f);
    const Stereo dryOnly = renderVst(*plugin, in, 44100.0, 256);
    EXPECT_NE(dryOnly, defaults);
    // Values follow the order shown by ReportsIdentityAndParameters: dry_mix, wet_mix, brightness.
    EXPECT_EQ(dryOnly, renderInProcess(in, 44100.0, 256, {1.0f, 0.0f, 0.5f}));
}

// The second instance gets the chunk before any prepare and must report the restored values at
// once. After rendering, its sound and values must match the first instance's.
TEST(VstModule, StateChunkRestoresParametersAndSound)
{
    auto first = makePlugin();
    first->setParameter(0, 0.25f);
    first->setParameter(2, 0.9f);
    const auto chunk = first->getChunk();
    ASSERT_FALSE(chunk.empty());

    auto second = makePlugin();
    second->setChunk(chunk);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(second->getParameter(i), first->getParameter(i)) << "before prepare, parameter " << i;
    second->setChunk({1, 2, 3}); // junk leaves the parked state alone
    const Stereo in = noise(6000, 3);
    EXPECT_EQ(renderVst(*first, in, 48000.0, 128), renderVst(*second, in, 48000.0, 128));
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(second->getParameter(i), first->getParameter(i)) << "parameter " << i;

    // A chunk given to a running instance takes effect at once.
    auto third = makePlugin();
    // Rendering leaves this instance prepared once and suspended, before it receives the chunk.
    renderVst(*third, in, 48000.0, 128);
    third->setChunk(chunk);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(third->getParameter(i), first->getParameter(i)) << "parameter " << i;
}

// A thousand malformed chunks, and after each one every parameter must still read as a finite
// value in [0, 1].
TEST(VstModule, SurvivesHostileInput)
{
    auto plugin = makePlugin();
    plugin->setParameter(1, 0.3f);
    const auto good = plugin->getChunk();

    std::mt19937 gen(42);
    for (int round = 0; round < 1000; ++round)
    {
        std::vector<uint8_t> junk(static_cast<size_t>(gen() % 300));
        // Every third round mutates a real chunk: it is either cut to a shorter length or has one
        // byte XORed with 1 to 255, never 0, so that byte always changes.
        if (round % 3 == 0 && !good.empty())
        {
            junk = good; // a real chunk, truncated or with a byte flipped
            if (gen() % 2 == 0)
                junk.resize(gen() % good.size());
            else
                junk[gen() % junk.size()] ^= static_cast<uint8_t>(1 + gen() % 255);
        }
        else
            for (auto& b : junk)
                b = static_cast<uint8_t>(gen());
        plugin->setChunk(junk);
        for (int i = 0; i < 3; ++i)
        {
            const float v = plugin->getParameter(i);
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << "round " << round;
        }
    }
    // Malformed chunks must not stop a good chunk from restoring afterwards: wet_mix reads 0.3
    // again.
    plugin->setChunk(good);
    EXPECT_FLOAT_EQ(plugin->getParameter(1), 0.3f);

    // Out-of-range, NaN and infinite values must read back finite and within [0, 1].
    for (float v : {-1.0f, 2.0f, std::nanf(""), INFINITY})
    {
        plugin->setParameter(0, v);
        const float got = plugin->getParameter(0);
        EXPECT_TRUE(std::isfinite(got) && got >= 0.0f && got <= 1.0f) << "set " << v << " read " << got;
    }
    plugin->setParameter(0, 0.5f);

    // Extreme sample rates with 333-frame calls, not a power of two, must give finite output.
    for (double rate : {8000.0, 192000.0})
    {
        const Stereo out = renderVst(*plugin, noise(4096, 11), rate, 333);
        for (const auto& ch : out)
            for (float x : ch)
                ASSERT_TRUE(std::isfinite(x));
    }

    // A zero-frame call with null buffers must return without touching them.
    plugin->resume();
    float* none[2] = {nullptr, nullptr};
    plugin->processReplacing(none, none, 0);
    plugin->suspend();
}

// Chunks of malformed shape must leave both a running and a never-prepared instance unchanged, so
// getChunk returns the same bytes as before.
TEST(VstModule, RefusesStateChunksOfHostileShape)
{
    auto running = makePlugin();
    running->setParameter(1, 0.3f);
    renderVst(*running, noise(512, 5), 48000.0, 128);
    // Never prepared, unlike `running`.
    auto fresh = makePlugin(); // its chunks would wait for the first prepare
    const auto runningChunk = running->getChunk();
    const auto freshChunk = fresh->getChunk();
    for (const auto& hostile : twtest::hostileStates())
    {
        const auto blob = twtest::wrapStateText(hostile.text);
        // Copies the wrapped state into the byte form a host passes to setChunk.
        const std::vector<uint8_t> chunk(static_cast<const uint8_t*>(blob.getData()),
                                         static_cast<const uint8_t*>(blob.getData()) + blob.getSize());
        twtest::StdoutCapture quiet;
        twtest::runOnSmallStack(
            [&]
            {
                running->setChunk(chunk);
                fresh->setChunk(chunk);
            });
        EXPECT_EQ(running->getChunk(), runningChunk) << hostile.shape;
        EXPECT_EQ(fresh->getChunk(), freshChunk) << hostile.shape;
    }
}

TEST(VstModule, SpeakerArrangementOpcodes)
{
    auto plugin = makePlugin();
    EXPECT_TRUE(plugin->setStereoArrangement());
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // The value argument carries the address of the input arrangement pointer and ptr the address
    // of the output one; both must come back filled with two channels.
    plugin->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->numChannels, 2);
    EXPECT_EQ(out->numChannels, 2);
    // The effect must still render after its stereo arrangement is set.
    const Stereo rendered = renderVst(*plugin, impulse(2048), 44100.0, 512);
    EXPECT_GT(energy(rendered), 0.0);
}

TEST(VstHost, ReportsLoadErrorsClearly)
{
    std::string error;
    // A missing file must fail at the load stage.
    EXPECT_EQ(TWVstModule::load("/nonexistent/quorvel.so", error), nullptr);
    EXPECT_NE(error.find("cannot load module"), std::string::npos) << error;
    // Cleared so the next check cannot be satisfied by the first message.
    error.clear();
    // A library that loads but has no VST entry point must be reported as such.
    EXPECT_EQ(TWVstModule::load("libm.so.6", error), nullptr);
    EXPECT_NE(error.find("no VST entry point"), std::string::npos) << error;
}
