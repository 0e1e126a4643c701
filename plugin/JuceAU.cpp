/*
 * Wraps a TWPluginProcessor as an Audio Unit MIDI effect. The constructor creates the processor,
 * registers the adapter with the instance list and becomes the processor's play head and listener,
 * so parameter changes and gestures go out as AU events. Initialize checks the stream formats
 * against channelInfo, and prepareToPlay sizes the scratch buffer, the MIDI buffers and the
 * channel-pointer array that ProcessBufferLists relies on. Each render maps the host's buffer
 * lists onto that array, deinterleaving into scratch channels, runs processBlock under the
 * callback lock and then reinterleaves. State travels as a property-list dictionary: the base's
 * entries, plus the processor's binary state and a preset name.
 */
#include "plugin/JuceAU.h"

#include "platform/au/AUEventListener.h"
#include "plugin/JuceAUInstances.h"
#include "plugin/TWAUPresetFile.h"
#include "plugin/TWPluginIdentity.h"
#include "plugin/TWPluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

using namespace au;

namespace
{
// Dictionary keys for the processor's binary state and the preset name, stored next to whatever
// the base class saves.
const char* const stateKey = "jucePluginState";
const char* const nameKey = "name";

// A preset name as the dictionary carries it: at most 31 ASCII characters.
bool readShortAsciiName(const PlistValue& dict, juce::String& out)
{
    const auto* name = dict.getString(nameKey);
    // The length counts characters, not bytes; a missing name or one that is not a string fails.
    if (name == nullptr || name->length() > 31)
        return false;
    // Any code point of 128 or above rejects the whole name, so "Hall" passes and a name with an
    // accented letter fails.
    for (auto p = name->getCharPointer(); !p.isEmpty(); ++p)
        if (*p >= 128)
            return false;
    out = *name;
    return true;
}

bool isShortAscii(const juce::String& s)
{
    // Wraps the string in a throwaway dictionary so that saving and restoring apply exactly the
    // same test.
    PlistValue d = PlistValue::makeDictionary();
    d.set(nameKey, PlistValue::makeString(s));
    juce::String ignored;
    return readShortAsciiName(d, ignored);
}

// Host values as integers, without the undefined conversion of what does not fit.
int toInt(double v) { return (std::isfinite(v) && std::abs(v) < 2147483647.0) ? static_cast<int>(v) : 0; }

// Example: 1.5e19 and NaN both give 0, while 48000.7 gives 48000 because the cast truncates toward
// zero.
int64_t toInt64(double v) { return (std::isfinite(v) && std::abs(v) < 9.2e18) ? static_cast<int64_t>(v) : 0; }

void printLine(const juce::String& text)
{
    // Adds no newline of its own, so callers append one. The flush makes the line appear at once
    // even when stdout is buffered.
    std::fputs(text.toRawUTF8(), stdout);
    std::fflush(stdout);
}
} // namespace

const ComponentDescription& JuceAU::componentDescription()
{
    // Built once on the first call: an effect type with the identity's plugin and manufacturer
    // codes, and both flag fields zero.
    static const ComponentDescription description{effectComponentType, TWPluginIdentity::pluginCode,
                                                  TWPluginIdentity::manufacturerCode, 0, 0};
    return description;
}

// This base never processes in place: input and output reach ProcessBufferLists as two lists (whose
// buffers the host may still have made the same).
JuceAU::JuceAU(ComponentInstance component) : AUMIDIEffectBase(component)
{
    // Instances are made under the component mutex; taking it again here keeps the list and the GUI
    // layer consistent for an adapter made any other way.
    const std::lock_guard<std::recursive_mutex> lock(componentMutex());
    JuceAUInstances::adapterOpened(this);
    try
    {
        // If creation throws, the catch below undoes the registration and the exception goes on to
        // the caller.
        juceFilter.reset(createPluginFilter());
    }
    catch (...)
    {
        // No destructor runs for a half-made adapter: leave the list (and the GUI layer) as found.
        JuceAUInstances::adapterClosed(this);
        throw;
    }
    // Only a TWPluginProcessor is kept. Any other processor is destroyed, which leaves juceFilter
    // and processor null, and the methods below then fall back to the base or do nothing.
    processor = dynamic_cast<TWPluginProcessor*>(juceFilter.get());
    if (processor == nullptr)
        juceFilter.reset();
    else
    {
        // Parameter changes and gestures reach the adapter through the generic listener and are
        // sent to the host as AU events.
        juceFilter->setPlayHead(this);
        juceFilter->addListener(this);
        processor->addListener(this);
    }

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    Globals()->UseIndexedParameters(
        processor != nullptr ? static_cast<uint32_t>(juceFilter->getNumParameters()) : 0);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    auEvent.parameter.audioUnit = component;
    auEvent.parameter.scope = Scope::global;
    auEvent.parameter.element = 0;
}

JuceAU::~JuceAU()
{
    const std::lock_guard<std::recursive_mutex> lock(componentMutex());
    // adapterClosing runs while the processor still exists and adapterClosed after it is gone,
    // both under the component mutex.
    JuceAUInstances::adapterClosing(this);
    juceFilter.reset();
    processor = nullptr;
    JuceAUInstances::adapterClosed(this);
}

//==============================================================================
OSStatus JuceAU::Version() { return TWPluginIdentity::versionCode; }

OSStatus JuceAU::Initialize()
{
    const auto ins = GetInput(0)->GetStreamFormat().channelsPerFrame;
    const auto outs = GetOutput(0)->GetStreamFormat().channelsPerFrame;
    // Refuses any format whose channel counts differ from the single configuration in channelInfo;
    // for example, 1 in and 2 out is refused when channelInfo is 2 x 2. This happens before the
    // base initializes.
    if (static_cast<int>(ins) != channelInfo.inChannels || static_cast<int>(outs) != channelInfo.outChannels)
        return Err::formatNotSupported;
    // The base's result is not checked; prepareToPlay runs with the formats just validated.
    AUMIDIEffectBase::Initialize();
    prepareToPlay();
    return Err::none;
}

void JuceAU::Cleanup()
{
    AUMIDIEffectBase::Cleanup();
    if (juceFilter != nullptr)
        juceFilter->releaseResources();
    // Shrinks the scratch buffer to a token size and marks the adapter unprepared, so
    // ProcessBufferLists returns uninitialized until prepareToPlay runs again.
    bufferSpace.setSize(2, 16);
    midiEvents.clear();
    incomingEvents.clear();
    prepared = false;
}

OSStatus JuceAU::Reset(AudioUnitScope scope, AudioUnitElement element)
{
    // Reset can arrive before Initialize; preparing here gives the processor its configuration
    // before its reset.
    if (!prepared)
        prepareToPlay();
    if (juceFilter != nullptr)
        juceFilter->reset();
    return AUMIDIEffectBase::Reset(scope, element);
}

void JuceAU::prepareToPlay()
{
    if (juceFilter == nullptr)
        return;
    const auto ins = static_cast<int>(GetInput(0)->GetStreamFormat().channelsPerFrame);
    const auto outs = static_cast<int>(GetOutput(0)->GetStreamFormat().channelsPerFrame);
    const double rate = GetOutput(0)->GetStreamFormat().sampleRate;
    const auto maxFrames = static_cast<int>(GetMaxFramesPerSlice());

    juceFilter->setPlayConfigDetails(ins, outs, rate, maxFrames);
    // One scratch channel per input and per output, plus 32 spare frames. For example, 2 in, 2 out
    // and 512 max frames give 4 channels of 544 samples. ProcessBufferLists refuses any slice
    // longer than this.
    bufferSpace.setSize(ins + outs, maxFrames + 32);
    juceFilter->prepareToPlay(rate, maxFrames);

    // Reserves 2048 bytes of event storage up front, so ordinary blocks need not allocate while
    // rendering.
    midiEvents.ensureSize(2048);
    midiEvents.clear();
    incomingEvents.ensureSize(2048);
    incomingEvents.clear();

    // Four pointers beyond the larger channel count. The array is zeroed, and ProcessBufferLists
    // refuses a processor whose channel totals exceed it.
    numChannelPointers = juce::jmax(ins, outs) + 4;
    channels.calloc(static_cast<size_t>(numChannelPointers));
    prepared = true;
}

//==============================================================================
OSStatus JuceAU::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 uint32_t& outDataSize, bool& outWritable)
{
    // Only global-scope properties are answered here; everything else goes to the base.
    if (scope == Scope::global)
    {
        switch (id)
        {
        case Property::sampleRate:
            outDataSize = sizeof(double);
            outWritable = true;
            return Err::none;
        case Property::parameterClumpName:
            outDataSize = sizeof(AudioUnitParameterNameInfo);
            outWritable = false;
            return Err::none;
        case Property::offlineRender:
            outDataSize = sizeof(uint32_t);
            outWritable = true;
            return Err::none;
        case Property::instrumentCount:
            outDataSize = sizeof(uint32_t);
            outWritable = false;
            return Err::none;
        // A custom, read-only property whose size is that of the struct of two pointers.
        case processorPointerProperty:
            outDataSize = sizeof(ProcessorPointers);
            outWritable = false;
            return Err::none;
        default:
            break;
        }
    }
    // No Cocoa view on this platform: its property stays with the base, which does not know it.
    return AUMIDIEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus JuceAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             void* outData)
{
    if (scope == Scope::global)
    {
        switch (id)
        {
        case Property::sampleRate:
        {
            // Reports 0 when there is no processor.
            const double rate = juceFilter != nullptr ? juceFilter->getSampleRate() : 0.0;
            std::memcpy(outData, &rate, sizeof(rate));
            return Err::none;
        }
        case Property::parameterClumpName:
        {
            // inID is the clump the caller asks about, and the answer is written back into the
            // same struct.
            auto& info = *static_cast<AudioUnitParameterNameInfo*>(outData);
            if (processor == nullptr)
                return Err::invalidPropertyValue;
            // Only the groups the parameters report as their clumps have names to give.
            bool known = false;
            // The scan stops at the first match. Example: with parameter groups {0, 0, 2}, inID 2
            // is answered and inID 1 is refused; negative groups never match.
            for (int i = 0; i < processor->getNumParameters() && !known; ++i)
                if (auto p = processor->getParameterPtr(i))
                    known = p->getGroup() >= 0 && static_cast<uint32_t>(p->getGroup()) == info.inID;
            if (!known)
                return Err::invalidPropertyValue;
            info.outName = processor->getParameterGroupName(static_cast<int>(info.inID));
            return Err::none;
        }
        case Property::offlineRender:
        {
            // 1 when the processor is set to non-realtime, else 0; without a processor it is 0.
            const uint32_t offline = (juceFilter != nullptr && juceFilter->isNonRealtime()) ? 1 : 0;
            std::memcpy(outData, &offline, sizeof(offline));
            return Err::none;
        }
        case Property::instrumentCount:
        {
            // Always one instrument.
            const uint32_t count = 1;
            std::memcpy(outData, &count, sizeof(count));
            return Err::none;
        }
        case processorPointerProperty:
        {
            // Copies both raw pointers into the caller's buffer. They are valid only while this
            // adapter lives, and the processor pointer is null when no processor was kept.
            const ProcessorPointers pointers{juceFilter.get(), this};
            std::memcpy(outData, &pointers, sizeof(pointers));
            return Err::none;
        }
        default:
            break;
        }
    }
    return AUMIDIEffectBase::GetProperty(id, scope, element, outData);
}

OSStatus JuceAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             const void* inData, uint32_t inDataSize)
{
    if (scope == Scope::global && id == Property::offlineRender)
    {
        // Needs at least four bytes; any non-zero value switches the processor to non-realtime.
        if (inData == nullptr || inDataSize < sizeof(uint32_t))
            return Err::param;
        uint32_t offline = 0;
        std::memcpy(&offline, inData, sizeof(offline));
        if (juceFilter != nullptr)
            juceFilter->setNonRealtime(offline != 0);
        return Err::none;
    }
    return AUMIDIEffectBase::SetProperty(id, scope, element, inData, inDataSize);
}

//==============================================================================
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

OSStatus JuceAU::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& outValue)
{
    // Global-scope IDs are processor indices. IDs out of range are refused rather than passed to
    // the base, and the base answers only when there is no processor.
    if (scope == Scope::global && juceFilter != nullptr)
    {
        if (id >= static_cast<uint32_t>(juceFilter->getNumParameters()))
            return Err::invalidParameter;
        outValue = juceFilter->getParameter(static_cast<int>(id));
        return Err::none;
    }
    return AUMIDIEffectBase::GetParameter(id, scope, element, outValue);
}

OSStatus JuceAU::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, uint32_t bufferOffset)
{
    if (scope == Scope::global && juceFilter != nullptr)
    {
        if (id >= static_cast<uint32_t>(juceFilter->getNumParameters()))
            return Err::invalidParameter;
        // The value goes straight to the processor; bufferOffset is ignored on this path.
        juceFilter->setParameter(static_cast<int>(id), value);
        return Err::none;
    }
    return AUMIDIEffectBase::SetParameter(id, scope, element, value, bufferOffset);
}

OSStatus JuceAU::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                  AudioUnitParameterInfo& outInfo)
{
    // processor is set only when juceFilter was kept, so juceFilter can be dereferenced once
    // processor is non-null.
    if (scope != Scope::global || processor == nullptr ||
        id >= static_cast<uint32_t>(juceFilter->getNumParameters()))
        return Err::invalidParameter;
    const int index = static_cast<int>(id);
    const auto record = processor->getParameterPtr(index);
    if (record == nullptr)
        return Err::invalidParameter;

    outInfo.flags = ParameterFlag::isReadable | ParameterFlag::isWritable | ParameterFlag::hasCFNameString;
    const juce::String name = juceFilter->getParameterName(index);
    // A parameter with an empty name, or one the processor marks as not automatable, is flagged
    // non-realtime.
    if (name.isEmpty() || !juceFilter->isParameterAutomatable(index))
        outInfo.flags |= ParameterFlag::nonRealTime;
    if (juceFilter->isMetaParameter(index))
        outInfo.flags |= ParameterFlag::isGlobalMeta;

    outInfo.cfNameString = name;
    outInfo.flags |= ParameterFlag::hasCFNameString;
    // The fixed field takes whole UTF-8 characters and always ends in a terminator.
    const char* utf8 = name.toRawUTF8();
    // With a field of N bytes, at most N-1 are copied.
    size_t length = std::min(std::strlen(utf8), sizeof(outInfo.name) - 1);
    // If the first byte left out is a UTF-8 continuation byte (10xxxxxx), the cut falls inside a
    // character, so length steps back to that character's lead byte and drops it whole.
    while (length > 0 && (static_cast<uint8_t>(utf8[length]) & 0xc0) == 0x80)
        --length;
    std::memcpy(outInfo.name, utf8, length);
    outInfo.name[length] = 0;

    // Range and default come from the processor's parameter record; every parameter reports the
    // generic unit.
    outInfo.minValue = record->getLow();
    outInfo.maxValue = record->getHigh();
    outInfo.defaultValue = record->getDefault();
    outInfo.unit = parameterUnitGeneric;
    if (record->isLog())
        outInfo.flags |= ParameterFlag::displayLogarithmic;
    // Only a non-negative group becomes a clump, matching what parameterClumpName answers.
    if (record->getGroup() >= 0)
    {
        outInfo.clumpID = static_cast<uint32_t>(record->getGroup());
        outInfo.flags |= ParameterFlag::hasClump;
    }
    return Err::none;
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
OSStatus JuceAU::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                        uint32_t numberFrames)
{
    // Keeps the timestamp's SMPTE time so that getPosition, called during processing, can report a
    // frame rate.
    lastSMPTETime = timeStamp.smpteTime;
    return AUMIDIEffectBase::Render(ioActionFlags, timeStamp, numberFrames);
}

OSStatus JuceAU::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                    const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                    uint32_t numberFrames)
{
    // Without a processor, the output buffers are left as the host gave them and success is
    // returned.
    if (juceFilter == nullptr)
        return Err::none;
    if (!prepared || channels == nullptr)
        return Err::uninitialized;
    const int n = static_cast<int>(numberFrames);
    // bufferSpace holds maxFrames + 32 samples after prepare, so longer slices are refused before
    // any copy.
    if (numberFrames > static_cast<uint32_t>(bufferSpace.getNumSamples()))
        return Err::tooManyFramesToProcess;

    const int numIn = juceFilter->getTotalNumInputChannels();
    const int numOut = juceFilter->getTotalNumOutputChannels();
    // Guards the channels array, which has numChannelPointers slots.
    if (juce::jmax(numIn, numOut) > numChannelPointers)
        return Err::formatNotSupported;
    // Bytes per channel for this slice; for example, 256 frames need 1024 bytes.
    const auto bytes = static_cast<size_t>(n) * sizeof(float);
    int numOutChans = 0;
    int nextSpareBufferChan = 0;
    bool needToReinterleave = false;

    // Every channel must be backed by host memory of n frames or by a scratch channel; a list that cannot
    // give the processor its channels is refused before anything is written.
    for (uint32_t i = 0; i < outBuffer.numberBuffers && numOutChans < numOut; ++i)
    {
        const auto& buf = outBuffer.buffers[i];
        // Example: an interleaved stereo buffer of 256 frames needs a dataByteSize of at least 256
        // * 4 * 2 = 2048.
        if (buf.data == nullptr || buf.numberChannels == 0 || buf.dataByteSize < bytes * buf.numberChannels)
            return Err::param;
        // A mono buffer is processed in place. Each channel of an interleaved buffer gets a
        // scratch channel, which is written back into the host buffer after processing.
        if (buf.numberChannels == 1)
            channels[numOutChans++] = static_cast<float*>(buf.data);
        else
        {
            needToReinterleave = true;
            for (uint32_t j = 0; j < buf.numberChannels && numOutChans < numOut; ++j)
            {
                if (nextSpareBufferChan >= bufferSpace.getNumChannels())
                    return Err::param;
                channels[numOutChans++] = bufferSpace.getWritePointer(nextSpareBufferChan++);
            }
        }
    }
    if (numOutChans < numOut)
        return Err::param;

    int numInChans = 0;
    for (uint32_t i = 0; i < inBuffer.numberBuffers && numInChans < numIn; ++i)
    {
        const auto& buf = inBuffer.buffers[i];
        if (buf.data == nullptr || buf.numberChannels == 0 || buf.dataByteSize < bytes * buf.numberChannels)
            return Err::param;
        const auto* src = static_cast<const float*>(buf.data);
        if (buf.numberChannels == 1)
        {
            // Inputs that share an index with an output are copied into that output's memory,
            // because the processor works in place on one channel array. Only inputs beyond the
            // output count point at host input memory directly. memmove tolerates overlap.
            if (numInChans < numOutChans)
            {
                // In place, the host's input already is the output.
                if (channels[numInChans] != src)
                    std::memmove(channels[numInChans], src, bytes);
            }
            else
                channels[numInChans] = const_cast<float*>(src);
            ++numInChans;
        }
        else
        {
            const uint32_t stride = buf.numberChannels;
            for (uint32_t j = 0; j < stride && numInChans < numIn; ++j)
            {
                float* dest;
                if (numInChans < numOutChans)
                    dest = channels[numInChans];
                else
                {
                    if (nextSpareBufferChan >= bufferSpace.getNumChannels())
                        return Err::param;
                    dest = bufferSpace.getWritePointer(nextSpareBufferChan++);
                    channels[numInChans] = dest;
                }
                for (int k = 0; k < n; ++k)
                    dest[k] = src[static_cast<size_t>(k) * stride + j];
                ++numInChans;
            }
        }
    }
    // Too few input channels is refused; the scratch channels are rebuilt on each call, so a
    // partial mapping leaves no lasting state.
    if (numInChans < numIn)
        return Err::param;

    {
        const juce::ScopedLock lock(incomingMidiLock);
        // midiEvents is cleared before the swap, so the incoming queue is left empty and this
        // block receives everything queued so far.
        midiEvents.clear();
        incomingEvents.swapWith(midiEvents);
    }

    {
        // The buffer spans the larger of the input and output counts over the channel pointers.
        // The callback lock keeps suspension and processing from changing in the middle of a
        // block.
        juce::AudioSampleBuffer buffer(channels.get(), juce::jmax(numIn, numOut), n);
        const juce::ScopedLock lock(juceFilter->getCallbackLock());
        if (juceFilter->isSuspended())
        {
            // A suspended processor gives silence on every output channel, scratch ones included,
            // and those are reinterleaved below.
            for (int c = 0; c < numOut; ++c)
                juce::FloatVectorOperations::clear(channels[c], n);
        }
        else
            juceFilter->processBlock(buffer, midiEvents);
    }

    // Any MIDI the processor leaves in the buffer is dropped rather than passed on.
    if (!midiEvents.isEmpty())
        midiEvents.clear();

    if (needToReinterleave)
    {
        // The output loop claimed scratch channels before any input did, starting at 0, so
        // restarting at 0 and walking the output list in the same order finds each output's
        // scratch channel again.
        nextSpareBufferChan = 0;
        int assigned = 0;
        for (uint32_t i = 0; i < outBuffer.numberBuffers && assigned < numOut; ++i)
        {
            auto& buf = outBuffer.buffers[i];
            // Mono buffers were processed in place and only advance the count.
            if (buf.numberChannels == 1)
            {
                ++assigned;
                continue;
            }
            auto* dest = static_cast<float*>(buf.data);
            const uint32_t stride = buf.numberChannels;
            for (uint32_t j = 0; j < stride && assigned < numOut; ++j, ++assigned)
            {
                const float* src = bufferSpace.getReadPointer(nextSpareBufferChan++);
                for (int k = 0; k < n; ++k)
                    dest[static_cast<size_t>(k) * stride + j] = src[k];
            }
        }
    }

    // Silence in does not promise silence out: the reverb rings on.
    ioActionFlags &= ~RenderAction::outputIsSilence;
    return Err::none;
}

// Incoming MIDI and system-exclusive messages are accepted and ignored.
OSStatus JuceAU::HandleMidiEvent(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t) { return Err::none; }

OSStatus JuceAU::HandleSysEx(const uint8_t*, uint32_t) { return Err::none; }

//==============================================================================
OSStatus JuceAU::SaveState(PlistValue& outData)
{
    // The base's entries come first, and an error from it is returned unchanged.
    const OSStatus result = AUMIDIEffectBase::SaveState(outData);
    if (result != Err::none || processor == nullptr)
        return result;

    juce::MemoryBlock state;
    juceFilter->getCurrentProgramStateInformation(state);
    // Saving changes nothing: the dictionary's name is the processor's own when it fits.
    const auto name = processor->getPresetName();
    // A name that fails isShortAscii is not written, so nothing of this class goes under nameKey.
    if (isShortAscii(name))
        outData.set(nameKey, PlistValue::makeString(name));
    // The processor's whole state goes under stateKey as binary data, and is skipped when empty.
    if (state.getSize() > 0)
        outData.set(stateKey, PlistValue::makeData(state));
    return Err::none;
}

OSStatus JuceAU::RestoreState(const PlistValue& inData)
{
    bool taken = false;
    return restoreState(inData, taken);
}

// taken reports whether the processor accepted a state, so loadStateFromFile can tell a real
// restore from one that only restored the base's entries.
OSStatus JuceAU::restoreState(const PlistValue& inData, bool& taken)
{
    taken = false;
    const OSStatus result = AUMIDIEffectBase::RestoreState(inData);
    if (result != Err::none)
        return result;
    juce::String name;
    const bool nameRead = readShortAsciiName(inData, name);
    if (processor == nullptr)
        return Err::none;
    // Only data is taken as the state; any other type under the key is ignored. A state the processor
    // refuses leaves the name alone too.
    const auto* state = inData.getData(stateKey);
    // States larger than maxXmlBytes (16 MiB) are ignored, which also keeps the int cast below in
    // range.
    if (state != nullptr && state->getSize() > 0 && state->getSize() <= PlistValue::maxXmlBytes)
    {
        taken = processor->setStateFromBinary(state->getData(), static_cast<int>(state->getSize()));
        if (taken && nameRead)
            processor->setPresetName(name);
    }
    return Err::none;
}

OSStatus JuceAU::GetPresets(AUPresetArray* outData) const
{
    // A null array is not an error; there is simply nothing to fill.
    if (outData == nullptr)
        return Err::none;
    outData->clear();
    if (juceFilter == nullptr)
        return Err::none;
    // One preset per program, numbered from 0 and carrying the program's name; a negative count
    // gives an empty list.
    const int count = juceFilter->getNumPrograms();
    outData->reserve(static_cast<size_t>(juce::jmax(count, 0)));
    for (int i = 0; i < count; ++i)
        outData->push_back(AUPreset{i, juceFilter->getProgramName(i)});
    return Err::none;
}

OSStatus JuceAU::NewFactoryPresetSet(const AUPreset& newFactoryPreset)
{
    const int number = newFactoryPreset.presetNumber;
    // Numbers outside 0 to count-1 are refused; for example, with 5 programs, 5 is refused.
    if (juceFilter == nullptr || number < 0 || number >= juceFilter->getNumPrograms())
        return Err::invalidProperty;
    const AUPreset preset{number, juceFilter->getProgramName(number)};
    // The processor switches first, then the base records the preset as current.
    juceFilter->setCurrentProgram(number);
    SetAFactoryPresetAsCurrent(preset);
    return Err::none;
}

int JuceAU::GetNumCustomUIComponents() { return 1; }

void JuceAU::GetUIComponentDescs(ComponentDescription* inDescArray)
{
    if (inDescArray == nullptr)
        return;
    // Writes only the first slot, so the caller must provide room for the one description
    // GetNumCustomUIComponents reports.
    inDescArray[0] = ComponentDescription{carbonViewComponentType, TWPluginIdentity::pluginCode,
                                          TWPluginIdentity::manufacturerCode, 0, 0};
}

double JuceAU::GetLatency()
{
    const double rate = GetOutput(0)->GetStreamFormat().sampleRate;
    if (rate <= 0.0 || juceFilter == nullptr)
        return 0.0;
    // Latency in seconds: for example, 512 samples at 48000 Hz give about 0.0107 s.
    return juceFilter->getLatencySamples() / rate;
}

// A tail is supported, but its time is reported as zero.
double JuceAU::GetTailTime() { return 0.0; }

bool JuceAU::SupportsTail() { return true; }

// Formats may change only while uninitialized; Initialize then checks them against channelInfo.
bool JuceAU::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }

uint32_t JuceAU::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    if (outInfo != nullptr)
        *outInfo = &channelInfo;
    // A single supported channel configuration, the one in channelInfo.
    return 1;
}

//==============================================================================
bool JuceAU::loadStateFromFile(const juce::File& file)
{
    printLine(juce::String(TWPluginIdentity::name) + ": loading state from file: " + file.getFullPathName() +
              "\n");
    PlistValue dict;
    // A file that cannot be read into a dictionary fails before any state changes.
    if (!TWAUPresetFile::read(file, dict))
        return false;
    // Success means the processor took a state: a preset without one (or with one of the wrong type, or
    // one it refuses) restores nothing of ours.
    bool taken = false;
    return restoreState(dict, taken) == Err::none && taken;
}

bool JuceAU::saveStateToFile(const juce::File& file)
{
    // The base's save, not this class's: the processor's preset name stays as it is.
    PlistValue dict;
    // On failure the base's error is not logged, only the false result is returned.
    if (AUMIDIEffectBase::SaveState(dict) != Err::none)
        return false;
    if (juceFilter != nullptr)
    {
        juce::MemoryBlock state;
        juceFilter->getCurrentProgramStateInformation(state);
        if (state.getSize() > 0)
            dict.set(stateKey, PlistValue::makeData(state));
    }
    // The name is the file's name without its extension, with no length or ASCII check. On load it
    // is applied only if it passes readShortAsciiName, for example "Big Hall" but not a
    // 40-character name.
    dict.set(nameKey, PlistValue::makeString(file.getFileNameWithoutExtension()));
    if (TWAUPresetFile::write(file, dict))
        return true;
    printLine(juce::String(TWPluginIdentity::name) +
              ": could not save state to file: " + file.getFullPathName() + "\n");
    return false;
}

//==============================================================================
void JuceAU::postParameterEvent(uint32_t eventType, int index)
{
    // Drops any index outside the parameter count declared to the base in the constructor.
    if (index < 0 || static_cast<uint32_t>(index) >= Globals()->GetNumberOfParameters())
        return;
    // A copy of the template, so calls that overlap never share one event.
    AudioUnitEvent event = auEvent;
    event.eventType = eventType;
    event.parameter.parameterID = static_cast<AudioUnitParameterID>(index);
    AUEventListenerNotify(nullptr, nullptr, &event);
}

void JuceAU::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float)
{
    postParameterEvent(EventType::parameterValueChange, index);
}

// Other processor changes are not reported to the host.
void JuceAU::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) {}

void JuceAU::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    postParameterEvent(EventType::beginParameterChangeGesture, index);
}

void JuceAU::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    postParameterEvent(EventType::endParameterChangeGesture, index);
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> JuceAU::getPosition() const
{
    // Defaults for whatever the host callbacks below do not supply: a 0/0 time signature, position
    // zero and stopped.
    PositionInfo info;
    info.setTimeSignature(TimeSignature{0, 0});
    info.setTimeInSeconds(0.0);
    info.setEditOriginTime(0.0);
    info.setPpqPositionOfLastBarStart(0.0);
    info.setIsPlaying(false);
    info.setIsRecording(false);

    // The frame rate comes from the SMPTE time the last Render saw; any type not listed maps to
    // unknown.
    switch (lastSMPTETime.type)
    {
    case SMPTETimeType::fps24:
        info.setFrameRate(FrameRate(fps24));
        break;
    case SMPTETimeType::fps25:
        info.setFrameRate(FrameRate(fps25));
        break;
    case SMPTETimeType::fps30Drop:
        info.setFrameRate(FrameRate(fps30drop));
        break;
    case SMPTETimeType::fps30:
        info.setFrameRate(FrameRate(fps30));
        break;
    case SMPTETimeType::fps2997:
        info.setFrameRate(FrameRate(fps2997));
        break;
    case SMPTETimeType::fps2997Drop:
        info.setFrameRate(FrameRate(fps2997drop));
        break;
    default:
        info.setFrameRate(FrameRate(fpsUnknown));
        break;
    }

    double beat = 0.0, tempo = 0.0;
    if (CallHostBeatAndTempo(&beat, &tempo) != Err::none)
        beat = tempo = 0.0;
    info.setPpqPosition(beat);
    info.setBpm(tempo);

    uint32_t offsetToNextBeat = 0;
    float numerator = 0.0f;
    uint32_t denominator = 0;
    double barStart = 0.0;
    if (CallHostMusicalTimeLocation(&offsetToNextBeat, &numerator, &denominator, &barStart) == Err::none)
    {
        // numerator is a float that toInt truncates, so 6.0 gives 6 and a non-finite value gives
        // 0.
        info.setTimeSignature(TimeSignature{toInt(numerator), toInt(denominator)});
        info.setPpqPositionOfLastBarStart(barStart);
    }

    bool playing = false, changed = false, cycling = false;
    double sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    // Only the playing state and the sample position are used; the changed and cycle values are
    // read and ignored. Seconds are the sample divided by the output rate, so 96000 at 48000 Hz is
    // 2 s, and recording stays false.
    if (CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) == Err::none)
    {
        info.setIsPlaying(playing);
        info.setTimeInSamples(toInt64(sample));
        const double rate = GetOutput(0)->GetStreamFormat().sampleRate;
        info.setTimeInSeconds(rate > 0.0 ? sample / rate : 0.0);
    }
    return info;
}

//==============================================================================
extern "C" OSStatus QuorvelEntry(ComponentParameters* params, void* storage)
{
    // The exported C entry the host calls; every component selector is dispatched to JuceAU.
    return ComponentEntry<JuceAU>::dispatch(params, storage);
}
