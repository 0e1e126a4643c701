/*
 * Tests the adapter as a host sees it: through the component entry point and through the unit's
 * property, parameter, MIDI, reset and play-head calls. EventLog installs itself as the unit's
 * event sink for its own lifetime and records posted events under a mutex. drainQueue empties the
 * processor's parameter-change queue, so a test can see which parameter codes were pushed. The
 * fixture opens a unit per test, and most tests initialise it first, because parameter information
 * and rendering are refused until then.
 */
#include "AUTestHost.h"

#include "platform/au/AUEventListener.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace au;
using autest::Host;

namespace
{
// Events the unit posts, recorded for the test that installs it.
struct EventLog
{
    // The constructor installs record with this as the user pointer and the destructor clears it,
    // so the sink never points at a destroyed log.
    EventLog() { setAUEventSink(&EventLog::record, this); }
    ~EventLog() { setAUEventSink(nullptr, nullptr); }
    static void record(void* user, const AudioUnitEvent& e)
    {
        auto& self = *static_cast<EventLog*>(user);
        // The mutex guards events, so posts arriving from more than one thread cannot interleave
        // their push_back calls.
        const std::lock_guard<std::mutex> lock(self.mutex);
        self.events.push_back(e);
    }
    std::mutex mutex;
    std::vector<AudioUnitEvent> events;
};

std::vector<int> drainQueue(TWPluginProcessor& p)
{
    std::vector<int> codes;
    int code;
    // Pops until the queue reports empty, returning the codes in pop order; an empty result means
    // nothing was queued.
    while (p.popParameterChange(code))
        codes.push_back(code);
    return codes;
}

class JuceAUTest : public ::testing::Test
{
protected:
    // The unit is opened when the fixture's Host is constructed, and every test needs it.
    void SetUp() override { ASSERT_NE(host.unit, nullptr); }

    // Captures output so initialise's log stays out of the run; the ASSERT returns only from this
    // helper.
    void initialiseQuietly()
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(host.initialise(), Err::none);
    }

    Host host;
};
} // namespace

TEST_F(JuceAUTest, EntryPointMakesAnAdapterWithItsProcessor)
{
    EXPECT_EQ(CallComponentVersion(host.unit), 0x10101);
    ASSERT_NE(host.adapter().getProcessor(), nullptr);
    EXPECT_EQ(host.processor().getName(), "Quorvel");
    EXPECT_TRUE(JuceAUInstances::isAdapterAlive(&host.adapter()));

    // Any other selector without an opened unit is refused, not followed.
    ComponentParameters params{Selector::version, nullptr};
    EXPECT_EQ(QuorvelEntry(&params, nullptr), Err::param);
    // A null parameter block is refused the same way rather than followed.
    EXPECT_EQ(QuorvelEntry(nullptr, nullptr), Err::param);
}

TEST_F(JuceAUTest, InitialiseRefusesEveryLayoutButStereoInAndOut)
{
    // Mono, mismatched and wider layouts: each pair is set on input and output, and initialise
    // refuses every one with the same code.
    const std::pair<uint32_t, uint32_t> refused[] = {{1, 2}, {2, 1}, {1, 1}, {4, 4}, {2, 6}};
    for (const auto& [ins, outs] : refused)
    {
        ASSERT_EQ(host.setFormat(Scope::input, 44100.0, ins), Err::none);
        ASSERT_EQ(host.setFormat(Scope::output, 44100.0, outs), Err::none);
        EXPECT_EQ(host.initialise(), -10868) << ins << " in, " << outs << " out";
    }
    // Setting formats succeeds for any count, since only initialise checks the pair, so restoring
    // two in and two out lets it pass.
    host.setFormat(Scope::input, 44100.0, 2);
    host.setFormat(Scope::output, 44100.0, 2);
    initialiseQuietly();
}

TEST_F(JuceAUTest, InitialisePreparesTheProcessorAtTheHostsRateAndSliceSize)
{
    ASSERT_EQ(host.setFormat(Scope::input, 48000.0, 2), Err::none);
    ASSERT_EQ(host.setFormat(Scope::output, 48000.0, 2), Err::none);
    ASSERT_EQ(host.setMaxFrames(512), Err::none);
    twtest::StdoutCapture log;
    ASSERT_EQ(host.initialise(), Err::none);
    // The log line shows that the host's 48000 rate and 512-frame slice reached prepareToPlay.
    EXPECT_NE(
        log.text().find("TWPluginProcessor: prepareToPlay: rate 48000, buffer size 512, vector size 128. \n"),
        std::string::npos);

    double rate = 0.0;
    uint32_t size = sizeof(rate);
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::sampleRate, Scope::global, 0, &rate, &size),
              Err::none);
    EXPECT_EQ(rate, 48000.0);
    // The processor's block size follows the maximum frames per slice set above.
    EXPECT_EQ(host.processor().getBlockSize(), 512);
}

TEST_F(JuceAUTest, ParameterInfoComesFromThePublishedParameters)
{
    AudioUnitParameterInfo info;
    uint32_t size = sizeof(info);
    // Before the graph exists there are no parameter records.
    EXPECT_EQ(AudioUnitGetProperty(host.unit, Property::parameterInfo, Scope::global, 0, &info, &size),
              -10878);
    initialiseQuietly();

    const char* names[] = {"dry_mix", "wet_mix", "brightness"};
    for (uint32_t id = 0; id < 3; ++id)
    {
        // Reset before each query, so a field the unit failed to fill would not pass on a leftover
        // value.
        info = AudioUnitParameterInfo();
        size = sizeof(info);
        ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::parameterInfo, Scope::global, id, &info, &size),
                  Err::none);
        EXPECT_STREQ(info.name, names[id]);
        EXPECT_EQ(info.cfNameString, names[id]);
        EXPECT_EQ(info.minValue, 0.0f);
        EXPECT_EQ(info.maxValue, 1.0f);
        EXPECT_EQ(info.defaultValue, 0.5f);
        EXPECT_EQ(info.unit, parameterUnitGeneric);
        EXPECT_EQ(info.flags,
                  ParameterFlag::isReadable | ParameterFlag::isWritable | ParameterFlag::hasCFNameString);
    }
    // ID 3 is past the last parameter and input scope has none, so both give the same error as
    // asking before initialising.
    EXPECT_EQ(AudioUnitGetProperty(host.unit, Property::parameterInfo, Scope::global, 3, &info, &size),
              -10878);
    EXPECT_EQ(AudioUnitGetProperty(host.unit, Property::parameterInfo, Scope::input, 0, &info, &size),
              -10878);

    AudioUnitParameterID ids[3] = {9, 9, 9};
    size = sizeof(ids);
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::parameterList, Scope::global, 0, ids, &size),
              Err::none);
    // Three 4-byte IDs give a size of 12, and the third slot holds ID 2.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(ids[2], 2u);
}

TEST_F(JuceAUTest, HostParameterCallsReachTheProcessorWithoutEvents)
{
    EventLog log;
    initialiseQuietly();
    // Emptied first, because initialising may queue changes, so only changes caused by the calls
    // below are counted.
    drainQueue(host.processor());

    ASSERT_EQ(host.setParameter(2, 0.8f), Err::none);
    EXPECT_EQ(host.getParameter(2), 0.8f);
    EXPECT_EQ(host.processor().getParameter(2), 0.8f);
    // A host-side set reaches the processor and queues code 2 exactly once.
    EXPECT_EQ(drainQueue(host.processor()), std::vector<int>{2});

    // Unknown IDs fail and reach nothing, however large.
    for (uint32_t id : {3u, 1000u, 0x80000000u, 0xffffffffu})
    {
        EXPECT_EQ(host.setParameter(id, 0.1f), -10878) << id;
        float v = 0.0f;
        EXPECT_EQ(AudioUnitGetParameter(host.unit, id, Scope::global, 0, &v), -10878) << id;
    }
    EXPECT_TRUE(drainQueue(host.processor()).empty());
    // Host-side sets, whether they succeed or fail, post no events to the sink.
    EXPECT_TRUE(log.events.empty());
}

TEST_F(JuceAUTest, ProcessorEditsAndGesturesArePostedAsEvents)
{
    EventLog log;
    initialiseQuietly();
    auto& p = host.processor();
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    p.beginParameterChangeGesture(1);
    p.setParameterNotifyingHost(1, 0.3f);
    p.endParameterChangeGesture(1);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    ASSERT_EQ(log.events.size(), 3u);
    // Begin, set and end arrive as three events in call order with these codes, each naming this
    // unit, parameter 1, global scope and element 0.
    const uint32_t types[] = {1, 0, 2};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(log.events[i].eventType, types[i]);
        EXPECT_EQ(log.events[i].parameter.audioUnit, host.unit);
        EXPECT_EQ(log.events[i].parameter.parameterID, 1u);
        EXPECT_EQ(log.events[i].parameter.scope, Scope::global);
        EXPECT_EQ(log.events[i].parameter.element, 0u);
    }
    // The processor-side edit also changes what the host reads back.
    EXPECT_EQ(host.getParameter(1), 0.3f);
}

TEST_F(JuceAUTest, PropertiesOfTheAdapter)
{
    initialiseQuietly();
    uint32_t size = 0;
    bool writable = true;

    // The processor and adapter pointers, as wide as two pointers are.
    ASSERT_EQ(AudioUnitGetPropertyInfo(host.unit, 0x1a45ffe9, Scope::global, 0, &size, &writable), Err::none);
    EXPECT_EQ(size, 2 * sizeof(void*));
    EXPECT_FALSE(writable);
    // A three-slot buffer: the get fills only the first two and sets size back to two pointers, so
    // the third slot stays null.
    void* pointers[3] = {nullptr, nullptr, nullptr};
    size = sizeof(pointers);
    ASSERT_EQ(AudioUnitGetProperty(host.unit, 0x1a45ffe9, Scope::global, 0, pointers, &size), Err::none);
    EXPECT_EQ(size, 2 * sizeof(void*));
    EXPECT_EQ(pointers[0], static_cast<void*>(host.adapter().getProcessor()));
    EXPECT_EQ(pointers[1], static_cast<void*>(&host.adapter()));
    EXPECT_EQ(pointers[2], nullptr);
    // 4 bytes is smaller than two pointers, so the get fails with a parameter error instead of
    // writing part of the data.
    uint32_t tooSmall = 4;
    EXPECT_EQ(AudioUnitGetProperty(host.unit, 0x1a45ffe9, Scope::global, 0, pointers, &tooSmall), Err::param);
    // Writing the property, and reading it in input scope, both give the same other error code.
    EXPECT_EQ(AudioUnitSetProperty(host.unit, 0x1a45ffe9, Scope::global, 0, pointers, 2 * sizeof(void*)),
              -10879);
    EXPECT_EQ(AudioUnitGetProperty(host.unit, 0x1a45ffe9, Scope::input, 0, pointers, &size), -10879);

    // Offline rendering, with its data size checked.
    uint32_t offline = 1;
    ASSERT_EQ(AudioUnitSetProperty(host.unit, Property::offlineRender, Scope::global, 0, &offline, 4),
              Err::none);
    EXPECT_TRUE(host.processor().isNonRealtime());
    // Overwritten before the read so the test sees the value the unit writes back, which is 1.
    offline = 7;
    size = 4;
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::offlineRender, Scope::global, 0, &offline, &size),
              Err::none);
    EXPECT_EQ(offline, 1u);
    uint16_t shortValue = 0;
    // A 2-byte value is refused and leaves the offline flag as it was.
    EXPECT_EQ(AudioUnitSetProperty(host.unit, Property::offlineRender, Scope::global, 0, &shortValue, 2),
              Err::param);
    EXPECT_TRUE(host.processor().isNonRealtime());

    uint32_t count = 0;
    size = 4;
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::instrumentCount, Scope::global, 0, &count, &size),
              Err::none);
    EXPECT_EQ(count, 1u);

    // The product's parameters are in no group, so no clump has a name.
    AudioUnitParameterNameInfo clump;
    clump.inID = 0;
    size = sizeof(clump);
    EXPECT_EQ(AudioUnitGetProperty(host.unit, Property::parameterClumpName, Scope::global, 0, &clump, &size),
              -10851);

    // No Cocoa view on this platform.
    size = 64;
    char cocoa[64];
    EXPECT_EQ(AudioUnitGetProperty(host.unit, Property::cocoaUI, Scope::global, 0, cocoa, &size), -10879);

    AUChannelInfo channels[4];
    size = sizeof(channels);
    ASSERT_EQ(
        AudioUnitGetProperty(host.unit, Property::supportedNumChannels, Scope::global, 0, channels, &size),
        Err::none);
    // Exactly one channel entry comes back although four would fit: stereo in and stereo out.
    ASSERT_EQ(size, sizeof(AUChannelInfo));
    EXPECT_EQ(channels[0].inChannels, 2);
    EXPECT_EQ(channels[0].outChannels, 2);

    ComponentDescription views[2];
    size = sizeof(views);
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::uiComponentList, Scope::global, 0, views, &size),
              Err::none);
    // One view description comes back, with zero flags and mask.
    ASSERT_EQ(size, sizeof(ComponentDescription));
    EXPECT_EQ(views[0].componentType, fourCharCode("auvw"));
    EXPECT_EQ(views[0].componentSubType, fourCharCode("Qrvl"));
    EXPECT_EQ(views[0].componentManufacturer, fourCharCode("TWks"));
    EXPECT_EQ(views[0].componentFlags, 0u);
    EXPECT_EQ(views[0].componentFlagsMask, 0u);

    double seconds = -1.0;
    size = sizeof(seconds);
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::latency, Scope::global, 0, &seconds, &size),
              Err::none);
    EXPECT_EQ(seconds, 0.0);
    seconds = -1.0;
    // size still holds sizeof(double) from the latency read, so it serves for the tail time as
    // well.
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::tailTime, Scope::global, 0, &seconds, &size),
              Err::none);
    EXPECT_EQ(seconds, 0.0);
}

TEST_F(JuceAUTest, NoFactoryPresets)
{
    // Prefilled with a stale entry, so an empty result shows the get cleared it.
    AUPresetArray presets{AUPreset{5, "stale"}};
    uint32_t size = sizeof(presets);
    ASSERT_EQ(AudioUnitGetProperty(host.unit, Property::factoryPresets, Scope::global, 0, &presets, &size),
              Err::none);
    EXPECT_TRUE(presets.empty());
    // Preset number 0 is refused because there are no factory presets to choose from.
    const AUPreset first{0, "first"};
    EXPECT_EQ(
        AudioUnitSetProperty(host.unit, Property::presentPreset, Scope::global, 0, &first, sizeof(first)),
        -10879);
    // A user preset only renames the present preset.
    const AUPreset mine{-1, "Mine"};
    EXPECT_EQ(AudioUnitSetProperty(host.unit, Property::presentPreset, Scope::global, 0, &mine, sizeof(mine)),
              Err::none);
}

TEST_F(JuceAUTest, MidiIsAcceptedAndIgnored)
{
    // A channel message and a three-byte SysEx both return success; nothing beyond the result is
    // checked.
    EXPECT_EQ(MusicDeviceMIDIEvent(host.unit, 0x90, 60, 100, 0), Err::none);
    const uint8_t sysex[] = {0xf0, 0x7e, 0xf7};
    EXPECT_EQ(MusicDeviceSysEx(host.unit, sysex, sizeof(sysex)), Err::none);
}

TEST_F(JuceAUTest, ResetPreparesAnUnpreparedProcessor)
{
    twtest::StdoutCapture log;
    // Reset on a unit never initialised prepares the processor with its defaults, 44100 Hz and a
    // 2048-frame buffer, as the log shows.
    EXPECT_EQ(AudioUnitReset(host.unit, Scope::global, 0), Err::none);
    EXPECT_NE(
        log.text().find("TWPluginProcessor: prepareToPlay: rate 44100, buffer size 2048, vector size 128."),
        std::string::npos);
    // Not initialised all the same: rendering still waits for that.
    std::vector<float> l, r;
    EXPECT_EQ(host.render(64, autest::Layout::split, l, r), -10867);
}

TEST_F(JuceAUTest, PlayHeadIsBuiltFromTheHostsCallbacks)
{
    initialiseQuietly();
    // Static functions matching the host callback signatures, returning the fixed values that the
    // position is checked against.
    struct HostTime
    {
        static OSStatus beat(void*, double* b, double* t)
        {
            *b = 17.5;
            *t = 96.0;
            return 0;
        }
        static OSStatus bar(void*, uint32_t* offset, float* num, uint32_t* den, double* downBeat)
        {
            *offset = 3;
            *num = 7.9f;
            *den = 8;
            *downBeat = 14.0;
            return 0;
        }
        static OSStatus transport(void*, bool* playing, bool*, double* sample, bool*, double*, double*)
        {
            *playing = true;
            *sample = 88200.0;
            return 0;
        }
    };

    // Without callbacks: stopped, at 0, tempo 0, time signature 0/0.
    auto position = host.adapter().getPosition();
    ASSERT_TRUE(position.hasValue());
    EXPECT_FALSE(position->getIsPlaying());
    EXPECT_EQ(*position->getBpm(), 0.0);
    EXPECT_EQ(*position->getPpqPosition(), 0.0);
    EXPECT_EQ(position->getTimeSignature()->numerator, 0);
    EXPECT_EQ(position->getTimeSignature()->denominator, 0);

    HostCallbackInfo callbacks;
    callbacks.beatAndTempoProc = &HostTime::beat;
    callbacks.musicalTimeLocationProc = &HostTime::bar;
    callbacks.transportStateProc = &HostTime::transport;
    ASSERT_EQ(AudioUnitSetProperty(host.unit, Property::hostCallbacks, Scope::global, 0, &callbacks,
                                   sizeof(callbacks)),
              Err::none);
    position = host.adapter().getPosition();
    EXPECT_EQ(*position->getPpqPosition(), 17.5);
    EXPECT_EQ(*position->getBpm(), 96.0);
    // The numerator given as 7.9 arrives as 7, so the fraction is dropped.
    EXPECT_EQ(position->getTimeSignature()->numerator, 7);
    EXPECT_EQ(position->getTimeSignature()->denominator, 8);
    EXPECT_EQ(*position->getPpqPositionOfLastBarStart(), 14.0);
    EXPECT_TRUE(position->getIsPlaying());
    EXPECT_FALSE(position->getIsRecording());
    // Time in seconds is the sample position over the rate: 88200 / 44100 = 2.0.
    EXPECT_EQ(*position->getTimeInSeconds(), 2.0);
    EXPECT_EQ(*position->getEditOriginTime(), 0.0);

    // The frame rate follows the SMPTE type of the latest render's time stamp.
    using FR = juce::AudioPlayHead::FrameRateType;
    // fps60 and the unlisted type 99 both map to fpsUnknown.
    const std::pair<uint32_t, FR> rates[] = {
        {SMPTETimeType::fps24, FR::fps24},         {SMPTETimeType::fps25, FR::fps25},
        {SMPTETimeType::fps30Drop, FR::fps30drop}, {SMPTETimeType::fps30, FR::fps30},
        {SMPTETimeType::fps2997, FR::fps2997},     {SMPTETimeType::fps2997Drop, FR::fps2997drop},
        {SMPTETimeType::fps60, FR::fpsUnknown},    {99, FR::fpsUnknown}};
    for (const auto& [type, expected] : rates)
    {
        AudioTimeStamp ts;
        ts.smpteTime.type = type;
        std::vector<float> l, r;
        // A 16-frame render is enough to hand the stamp to the adapter before getPosition is read.
        ASSERT_EQ(host.render(16, autest::Layout::split, l, r, ts), Err::none);
        EXPECT_EQ(host.adapter().getPosition()->getFrameRate()->getType(), expected) << type;
    }
}
