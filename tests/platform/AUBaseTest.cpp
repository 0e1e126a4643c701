/*
 * Drives a small audio-unit component layer through a stereo GainUnit that the framework creates
 * through the gainEntry dispatch. OpenComponent constructs the unit and CloseComponent deletes it,
 * and the liveUnits counter shows whether every construction was undone. The AUBaseTest fixture
 * opens one unit per test and installs RampSource as the input render callback, so each render
 * pulls a known ramp through ProcessBufferLists. The tests check the status codes that properties,
 * parameters, initialisation and render return for good and bad arguments, the save and restore of
 * classInfo, and the delivery of events to an installed sink.
 */
#include "platform/au/AUEventListener.h"
#include "platform/au/AUMIDIEffectBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

using namespace au;

namespace
{
// A stereo gain: one parameter, the output is the input times it, for split or interleaved lists.
class GainUnit : public AUMIDIEffectBase
{
public:
    // What the next construction throws: 0 nothing, 1 out of memory, 2 a 32-bit status, 3 a 16-bit status,
    // 4 anything else.
    static inline int throwOnConstruction = 0;
    // Incremented only after a constructor finishes and decremented in the destructor, so TearDown
    // and the open and close tests can see an instance that was leaked or created by a failed
    // construction.
    static inline int liveUnits = 0;

    // The switch throws after the AUMIDIEffectBase base is built, so the failed-open test
    // exercises unwinding of a partly built unit.
    explicit GainUnit(ComponentInstance instance) : AUMIDIEffectBase(instance)
    {
        switch (throwOnConstruction)
        {
        case 1:
            throw std::bad_alloc();
        case 2:
            throw int32_t(-123456);
        case 3:
            throw int16_t(-77);
        case 4:
            throw std::runtime_error("no");
        default:
            break;
        }
        // One indexed parameter, ID 0, starting at unity gain. Any other ID is refused, as the
        // parameter test shows.
        Globals()->UseIndexedParameters(1);
        Globals()->SetParameter(0, 1.0f);
        ++liveUnits;
    }
    ~GainUnit() override { --liveUnits; }

    // Reported through CallComponentVersion; the open test expects exactly this value.
    OSStatus Version() override { return 0x20304; }

    // Reports a single configuration of two inputs and two outputs. The pointer is written only
    // when one is given, and the return value is the number of entries, which is why the property
    // query shrinks its size to one AUChannelInfo.
    uint32_t SupportedNumChannels(const AUChannelInfo** outInfo) override
    {
        static const AUChannelInfo stereo{2, 2};
        if (outInfo != nullptr)
            *outInfo = &stereo;
        return 1;
    }

    // Scales each output buffer from the input buffer with the same index, numberChannels × frames
    // samples per buffer. A split stereo list of 8 frames gives two buffers of 8 samples each; an
    // interleaved list gives one buffer of 16.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& in, AudioBufferList& out,
                                uint32_t frames) override
    {
        // The gain is read on every call, so a parameter set before a render takes effect in that
        // render.
        const float gain = Globals()->GetParameter(0);
        for (uint32_t b = 0; b < out.numberBuffers; ++b)
        {
            const auto* src = static_cast<const float*>(in.buffers[b].data);
            auto* dst = static_cast<float*>(out.buffers[b].data);
            for (uint32_t i = 0; i < frames * out.buffers[b].numberChannels; ++i)
                dst[i] = src[i] * gain;
        }
        return Err::none;
    }
};

// The entry point handed to OpenComponent; the failed-open test also calls it directly with the
// open selector.
OSStatus gainEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntry<GainUnit>::dispatch(params, storage);
}

// These identity values are what classInfo records and what a restore must match.
const ComponentDescription gainDescription{effectComponentType, fourCharCode("Gain"), fourCharCode("Test"), 0,
                                           0};

// A host's input: a ramp, written into whatever list the unit hands over.
struct RampSource
{
    // Callbacks run in this order: count the call, return the preset error if one is set, hand
    // over a replacement list if one is set, and otherwise fill the ramp. A nonzero call count
    // therefore means the unit asked for input.
    static OSStatus render(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                           uint32_t frames, AudioBufferList* data)
    {
        auto& self = *static_cast<RampSource*>(refCon);
        ++self.calls;
        if (self.result != Err::none)
            return self.result;
        if (self.replaceWith != nullptr)
        {
            *data = *self.replaceWith;
            return Err::none;
        }
        for (uint32_t b = 0; b < data->numberBuffers; ++b)
        {
            auto* p = static_cast<float*>(data->buffers[b].data);
            // Buffer 0 gets 1, 2, 3, … and every other buffer gets the negated ramp. With 8
            // frames, left holds 1..8 and right holds −1..−8.
            for (uint32_t i = 0; i < frames * data->buffers[b].numberChannels; ++i)
                p[i] = float(i + 1) * (b == 0 ? 1.0f : -1.0f);
        }
        return Err::none;
    }
    int calls = 0;
    OSStatus result = Err::none;
    const AudioBufferList* replaceWith = nullptr;
};

class AUBaseTest : public ::testing::Test
{
protected:
    // throwOnConstruction is static and outlives each test, so it is cleared before the unit is
    // opened. The callback is installed before any test can render.
    void SetUp() override
    {
        GainUnit::throwOnConstruction = 0;
        unit = OpenComponent(gainEntry, gainDescription);
        ASSERT_NE(unit, nullptr);
        AURenderCallbackStruct cb{&RampSource::render, &source};
        ASSERT_EQ(AudioUnitSetProperty(unit, Property::setRenderCallback, Scope::input, 0, &cb, sizeof(cb)),
                  Err::none);
    }
    void TearDown() override
    {
        if (unit != nullptr)
        {
            EXPECT_EQ(CloseComponent(unit), Err::none);
        }
        // Runs even when SetUp failed to open a unit, so every test also checks that no GainUnit
        // instance is left.
        EXPECT_EQ(GainUnit::liveUnits, 0);
    }

    // Split stereo output buffers of n frames.
    AudioBufferList splitList(uint32_t frames)
    {
        left.assign(frames, 0.0f);
        right.assign(frames, 0.0f);
        AudioBufferList list;
        list.numberBuffers = 2;
        list.buffers[0] = {1, uint32_t(frames * sizeof(float)), left.data()};
        list.buffers[1] = {1, uint32_t(frames * sizeof(float)), right.data()};
        return list;
    }

    // Renders output bus 0 with cleared action flags.
    OSStatus render(AudioBufferList& list, uint32_t frames)
    {
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts;
        return AudioUnitRender(unit, &flags, &ts, 0, frames, &list);
    }

    // The property carries the PlistValue object itself, passed by address with its sizeof as the
    // size.
    PlistValue classInfo()
    {
        PlistValue info;
        uint32_t size = sizeof(info);
        EXPECT_EQ(AudioUnitGetProperty(unit, Property::classInfo, Scope::global, 0, &info, &size), Err::none);
        return info;
    }

    // Sends the dictionary back through the same property; the restore tests read its status code.
    OSStatus restore(const PlistValue& info)
    {
        return AudioUnitSetProperty(unit, Property::classInfo, Scope::global, 0, &info, sizeof(info));
    }

    ComponentInstance unit = nullptr;
    RampSource source;
    std::vector<float> left, right;
};
} // namespace

// Outside the fixture: opening must create exactly one unit and place it in the instance storage,
// and closing must delete it.
TEST(AUComponent, OpenStoresTheUnitAndCloseDeletesIt)
{
    auto* unit = OpenComponent(gainEntry, gainDescription);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(GetComponentInstanceStorage(unit), nullptr);
    EXPECT_EQ(GainUnit::liveUnits, 1);
    EXPECT_EQ(CallComponentVersion(unit), 0x20304);
    EXPECT_EQ(CloseComponent(unit), Err::none);
    EXPECT_EQ(GainUnit::liveUnits, 0);
}

TEST(AUComponent, WhatAConstructorThrowsBecomesTheResultAndNothingIsLeft)
{
    // Each throw becomes the open status: std::bad_alloc gives −108, a thrown 32-bit or 16-bit
    // integer passes through as its own value (the 16-bit −77 keeps its sign), and any other
    // exception gives −1.
    const std::pair<int, OSStatus> cases[] = {{1, -108}, {2, -123456}, {3, -77}, {4, -1}};
    for (const auto& [mode, expected] : cases)
    {
        GainUnit::throwOnConstruction = mode;
        // A fresh record lets the test see that the failed open left no storage behind, in
        // addition to OpenComponent returning null.
        ComponentInstanceRecord record;
        record.entry = gainEntry;
        OpenArgs args{&record};
        ComponentParameters params{Selector::open, &args};
        EXPECT_EQ(gainEntry(&params, nullptr), expected) << mode;
        EXPECT_EQ(record.storage, nullptr);
        EXPECT_EQ(OpenComponent(gainEntry, gainDescription), nullptr);
        // The mutex was released on the way out.
        std::unique_lock<std::recursive_mutex> lock(componentMutex(), std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
    }
    // Cleared so that later tests construct units normally.
    GainUnit::throwOnConstruction = 0;
    EXPECT_EQ(GainUnit::liveUnits, 0);
}

TEST_F(AUBaseTest, ClassInfoHoldsTheComponentsIdentityParametersAndPresetName)
{
    // Sets the gain to 0.25 first, so the saved data carries a value that differs from the default
    // of 1.0.
    ASSERT_EQ(AudioUnitSetParameter(unit, 0, Scope::global, 0, 0.25f, 0), Err::none);
    const auto info = classInfo();
    int64_t v = -1;
    EXPECT_TRUE(info.getInteger("version", v) && v == 0);
    EXPECT_TRUE(info.getInteger("type", v) && v == 1635083896);
    EXPECT_TRUE(info.getInteger("subtype", v) && v == fourCharCode("Gain"));
    EXPECT_TRUE(info.getInteger("manufacturer", v) && v == fourCharCode("Test"));
    ASSERT_NE(info.getString("name"), nullptr);
    // With no preset chosen, the saved name is "Untitled".
    EXPECT_EQ(*info.getString("name"), "Untitled");
    ASSERT_NE(info.getData("data"), nullptr);
    // Twelve bytes is the saved data size for this unit's one parameter.
    EXPECT_EQ(info.getData("data")->getSize(), 12u);

    // Restoring it in a fresh unit brings the parameter and the name back.
    auto* other = OpenComponent(gainEntry, gainDescription);
    // Only the name is changed. The restore must accept it and report it as the present preset,
    // with preset number −1.
    PlistValue renamed = info;
    renamed.set("name", PlistValue::makeString("Warm"));
    ASSERT_EQ(AudioUnitSetProperty(other, Property::classInfo, Scope::global, 0, &renamed, sizeof(renamed)),
              Err::none);
    float gain = 0.0f;
    EXPECT_EQ(AudioUnitGetParameter(other, 0, Scope::global, 0, &gain), Err::none);
    EXPECT_EQ(gain, 0.25f);
    AUPreset preset;
    uint32_t size = sizeof(preset);
    EXPECT_EQ(AudioUnitGetProperty(other, Property::presentPreset, Scope::global, 0, &preset, &size),
              Err::none);
    EXPECT_EQ(preset.presetNumber, -1);
    EXPECT_EQ(preset.presetName, "Warm");
    // Closing the second unit is needed for TearDown's check that liveUnits is 0.
    CloseComponent(other);
}

TEST_F(AUBaseTest, RestoreRefusesAnotherUnitsOrAMalformedDictionary)
{
    const auto good = classInfo();
    // Each case copies the good dictionary, so it differs from a valid one in one key only and the
    // refusal can be traced to that key.
    auto with = [&](const char* key, PlistValue value)
    {
        PlistValue d = good;
        d.set(key, std::move(value));
        return d;
    };
    auto without = [&](const char* key)
    {
        PlistValue d = good;
        d.remove(key);
        return d;
    };
    const juce::MemoryBlock badData("\0\0\0\2\0\0\0\0", 8);
    const std::pair<const char*, PlistValue> cases[] = {
        {"not a dictionary", PlistValue::makeArray()},
        {"other subtype", with("subtype", PlistValue::makeInteger(fourCharCode("Qrvl")))},
        {"other manufacturer", with("manufacturer", PlistValue::makeInteger(1))},
        {"other type", with("type", PlistValue::makeInteger(fourCharCode("aumu")))},
        {"other version", with("version", PlistValue::makeInteger(1))},
        {"type as a string", with("type", PlistValue::makeString("aufx"))},
        {"no version", without("version")},
        {"data as a string", with("data", PlistValue::makeString("x"))},
        {"data shorter than its count", with("data", PlistValue::makeData(badData))},
    };
    // The gain is set to 0.5 before the bad restores so the test can show that a refused restore
    // leaves it unchanged. The closing good restore shows that the refusals left the unit able to
    // restore.
    ASSERT_EQ(AudioUnitSetParameter(unit, 0, Scope::global, 0, 0.5f, 0), Err::none);
    for (const auto& [name, dict] : cases)
        EXPECT_EQ(restore(dict), -10851) << name;
    float gain = 0.0f;
    AudioUnitGetParameter(unit, 0, Scope::global, 0, &gain);
    EXPECT_EQ(gain, 0.5f);
    EXPECT_EQ(restore(good), Err::none);
}

TEST_F(AUBaseTest, RenderChecksStateFramesAndBufferLists)
{
    auto list = splitList(8);
    // Rendering before AudioUnitInitialize is refused with its own status, and the input callback
    // is never called.
    EXPECT_EQ(render(list, 8), -10867);
    ASSERT_EQ(AudioUnitInitialize(unit), Err::none);
    EXPECT_EQ(source.calls, 0);

    auto big = splitList(AUBase::defaultMaxFramesPerSlice + 1);
    // One frame over the default maximum per slice is refused before any buffer is examined.
    EXPECT_EQ(render(big, AUBase::defaultMaxFramesPerSlice + 1), -10874);

    // Each list is broken in one way: only one of the two split buffers; one buffer that claims
    // two channels while the format is split; a right buffer of 28 bytes where 8 frames need 32;
    // no left data; more buffers than the list can hold.
    list = splitList(8);
    auto oneBuffer = list;
    oneBuffer.numberBuffers = 1;
    auto interleaved = list;
    interleaved.numberBuffers = 1;
    interleaved.buffers[0].numberChannels = 2;
    interleaved.buffers[0].dataByteSize = 64;
    auto tooSmall = list;
    tooSmall.buffers[1].dataByteSize = 28;
    auto noData = list;
    noData.buffers[0].data = nullptr;
    auto tooMany = list;
    tooMany.numberBuffers = AudioBufferList::maxBuffers + 1;
    for (auto* bad : {&oneBuffer, &interleaved, &tooSmall, &noData, &tooMany})
        EXPECT_EQ(render(*bad, 8), Err::param);
    // None of the bad lists pulled input, so the list checks run before the callback is called.
    EXPECT_EQ(source.calls, 0);

    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts;
    // Output bus 1 does not exist, so the request is refused with an element status.
    EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 1, 8, &list), -10877);

    ASSERT_EQ(AudioUnitSetParameter(unit, 0, Scope::global, 0, 0.5f, 0), Err::none);
    // A valid split render pulls input exactly once and scales the ramp by 0.5: left[i] = 0.5 × (i
    // + 1), right[i] = −0.5 × (i + 1).
    EXPECT_EQ(render(list, 8), Err::none);
    EXPECT_EQ(source.calls, 1);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(left[i], 0.5f * float(i + 1));
        EXPECT_EQ(right[i], -0.5f * float(i + 1));
    }

    // A host input that does not fit the input format is refused too.
    AudioBufferList shortInput = splitList(4);
    std::vector<float> l(4), r(4);
    shortInput.buffers[0].data = l.data();
    shortInput.buffers[1].data = r.data();
    source.replaceWith = &shortInput;
    list = splitList(8);
    EXPECT_EQ(render(list, 8), Err::param);
    source.replaceWith = nullptr;
    // An error from the input callback is returned unchanged.
    source.result = -9;
    EXPECT_EQ(render(list, 8), -9);
}

TEST_F(AUBaseTest, InterleavedFormatsRenderThroughOneBuffer)
{
    // The interleaved flag is set on both scopes, so each side of the unit uses one buffer that
    // holds both channels.
    const auto format = StreamFormat::floatFormat(48000.0, 2, true);
    ASSERT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::input, 0, &format, sizeof(format)),
              Err::none);
    ASSERT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::output, 0, &format, sizeof(format)),
              Err::none);
    ASSERT_EQ(AudioUnitInitialize(unit), Err::none);
    std::vector<float> out(16, 0.0f);
    AudioBufferList list;
    list.numberBuffers = 1;
    // One buffer of two channels and 64 bytes holds 8 frames × 2 channels × 4 bytes.
    list.buffers[0] = {2, 64, out.data()};
    ASSERT_EQ(render(list, 8), Err::none);
    // At unity gain the output equals the ramp, which runs over all 16 samples of buffer 0, so it
    // reads 1..16 with no negative half.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], float(i + 1));
}

TEST_F(AUBaseTest, InitialiseChecksChannelsAndLocksFormatsAndMaximumFrames)
{
    const auto mono = StreamFormat::floatFormat(44100.0, 1);
    ASSERT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::input, 0, &mono, sizeof(mono)),
              Err::none);
    // A mono input does not match the only supported configuration, two in and two out, so
    // initialisation fails until the input is stereo again.
    EXPECT_EQ(AudioUnitInitialize(unit), -10868);
    const auto stereo = StreamFormat::floatFormat(44100.0, 2);
    ASSERT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::input, 0, &stereo, sizeof(stereo)),
              Err::none);

    uint32_t frames = 512;
    ASSERT_EQ(AudioUnitSetProperty(unit, Property::maximumFramesPerSlice, Scope::global, 0, &frames, 4),
              Err::none);
    uint32_t zero = 0;
    // A maximum of zero frames per slice is refused while the unit is uninitialised, and 512 stays
    // in force.
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::maximumFramesPerSlice, Scope::global, 0, &zero, 4),
              -10851);
    ASSERT_EQ(AudioUnitInitialize(unit), Err::none);

    uint32_t more = 4096;
    // Once initialised, the maximum frame count, the stream formats and the sample rate are all
    // locked and return the same status.
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::maximumFramesPerSlice, Scope::global, 0, &more, 4),
              -10849);
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::output, 0, &mono, sizeof(mono)),
              -10849);
    const double rate = 96000.0;
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::sampleRate, Scope::output, 0, &rate, sizeof(rate)),
              -10849);
    auto list = splitList(513);
    // 513 frames is one more than the 512 locked in at initialisation.
    EXPECT_EQ(render(list, 513), -10874);

    AudioUnitUninitialize(unit);
    // After uninitialising, the sample rate can change again. It replaces the rate in the output
    // format and keeps its two channels.
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::sampleRate, Scope::output, 0, &rate, sizeof(rate)),
              Err::none);
    StreamFormat format;
    uint32_t size = sizeof(format);
    ASSERT_EQ(AudioUnitGetProperty(unit, Property::streamFormat, Scope::output, 0, &format, &size),
              Err::none);
    EXPECT_EQ(format.sampleRate, 96000.0);
    EXPECT_EQ(format.channelsPerFrame, 2u);

    // A stereo format that differs only in having 16 bits per channel is refused. Element 1 and
    // the global scope are refused with their own statuses.
    StreamFormat bad = stereo;
    bad.bitsPerChannel = 16;
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::output, 0, &bad, sizeof(bad)),
              -10868);
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::output, 1, &stereo, sizeof(stereo)),
              -10877);
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::streamFormat, Scope::global, 0, &stereo, sizeof(stereo)),
              -10866);
}

TEST_F(AUBaseTest, PropertyDataSizesAreChecked)
{
    uint32_t size = 0;
    bool writable = true;
    // The parameter list size is 4 for this unit's single parameter, and the list cannot be
    // written.
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit, Property::parameterList, Scope::global, 0, &size, &writable),
              Err::none);
    EXPECT_EQ(size, 4u);
    EXPECT_FALSE(writable);

    double value = 0.0;
    uint32_t small = 4;
    // A 4-byte buffer for the latency double is too small, and null data is refused even when the
    // size is right.
    EXPECT_EQ(AudioUnitGetProperty(unit, Property::latency, Scope::global, 0, &value, &small), Err::param);
    EXPECT_EQ(AudioUnitGetProperty(unit, Property::latency, Scope::global, 0, nullptr, &small), Err::param);
    uint32_t frames = 256;
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::maximumFramesPerSlice, Scope::global, 0, &frames, 2),
              Err::param);
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::maximumFramesPerSlice, Scope::global, 0, nullptr, 4),
              Err::param);
    // Setting latency returns a status distinct from the size errors. An unknown property ID gives
    // one status for both get and set.
    EXPECT_EQ(AudioUnitSetProperty(unit, Property::latency, Scope::global, 0, &value, 8), -10865);
    EXPECT_EQ(AudioUnitGetProperty(unit, 0x7777, Scope::global, 0, &value, &small), -10879);
    EXPECT_EQ(AudioUnitSetProperty(unit, 0x7777, Scope::global, 0, &value, 8), -10879);

    AUChannelInfo channels[2];
    uint32_t channelsSize = sizeof(channels);
    // The buffer has room for two entries, but the size comes back as one entry, the count the
    // unit reports.
    ASSERT_EQ(
        AudioUnitGetProperty(unit, Property::supportedNumChannels, Scope::global, 0, channels, &channelsSize),
        Err::none);
    EXPECT_EQ(channelsSize, sizeof(AUChannelInfo));
    EXPECT_EQ(channels[0].inChannels, 2);
    EXPECT_EQ(channels[0].outChannels, 2);
}

TEST_F(AUBaseTest, ParametersAndHostCallbacks)
{
    float v = 0.0f;
    // Parameter ID 1 does not exist, and parameter 0 exists only in the global scope.
    EXPECT_EQ(AudioUnitGetParameter(unit, 1, Scope::global, 0, &v), -10878);
    EXPECT_EQ(AudioUnitSetParameter(unit, 1, Scope::global, 0, 1.0f, 0), -10878);
    EXPECT_EQ(AudioUnitGetParameter(unit, 0, Scope::input, 0, &v), -10866);

    auto* base = static_cast<AUBase*>(GetComponentInstanceStorage(unit));
    double beat = 0, tempo = 0;
    // With no host callbacks installed, the call returns a status rather than touching beat or
    // tempo.
    EXPECT_EQ(base->CallHostBeatAndTempo(&beat, &tempo), -10863);
    HostCallbackInfo callbacks;
    callbacks.hostUserData = this;
    callbacks.beatAndTempoProc = [](void*, double* b, double* t)
    {
        *b = 3.5;
        *t = 90.0;
        return OSStatus(0);
    };
    ASSERT_EQ(
        AudioUnitSetProperty(unit, Property::hostCallbacks, Scope::global, 0, &callbacks, sizeof(callbacks)),
        Err::none);
    // Once installed, the beat-and-tempo callback's values reach the caller. The transport
    // callback was left unset, so that call still fails with the same status.
    EXPECT_EQ(base->CallHostBeatAndTempo(&beat, &tempo), Err::none);
    EXPECT_EQ(beat, 3.5);
    EXPECT_EQ(tempo, 90.0);
    bool playing = true;
    EXPECT_EQ(base->CallHostTransportState(&playing, nullptr, nullptr, nullptr, nullptr, nullptr), -10863);
}

TEST(AUEventListener, EventsGoToTheInstalledSink)
{
    std::vector<AudioUnitEvent> seen;
    AudioUnitEvent event;
    event.eventType = EventType::beginParameterChangeGesture;
    event.parameter.parameterID = 2;
    // With no sink installed, a notification succeeds and is dropped. A null event is refused even
    // when a sink is present.
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), Err::none);
    setAUEventSink([](void* user, const AudioUnitEvent& e)
                   { static_cast<std::vector<AudioUnitEvent>*>(user)->push_back(e); },
                   &seen);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), Err::none);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, nullptr), Err::param);
    setAUEventSink(nullptr, nullptr);
    EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), Err::none);
    // Only the one notification made while the sink was installed arrives, with the gesture's
    // event type, which the test expects to be 1, and the parameter ID.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].eventType, 1u);
    EXPECT_EQ(seen[0].parameter.parameterID, 2u);
}
