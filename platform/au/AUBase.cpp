/*
 * A base for Audio Unit components. It keeps input and output elements with their stream formats
 * and buffers, routes each component selector from ComponentEntryDispatch to a virtual hook, and
 * serves the common properties itself. One table, knownPropertyInfo, gives each known property's
 * size, writability and scope check. The get-info, get and set paths all consult it first, so they
 * agree, and they leave other properties to the unit's overrides. Initialising allocates input
 * buffers from maxFramesPerSlice, which changes only while uninitialised. Rendering lends the
 * host's output list to the output element for one call.
 */
#include "platform/au/AUBase.h"

#include <cmath>
#include <cstring>

namespace au
{
void AUIOElement::AllocateBuffers(uint32_t maxFrames)
{
    // Remembered so PullInput can refuse larger pulls and lay out its buffers at this stride.
    allocatedFrames = maxFrames;
    // One zeroed float per channel per frame: 512 frames of a 2-channel format give 1024 floats.
    storage.assign(static_cast<size_t>(maxFrames) * format.channelsPerFrame, 0.0f);
    // Cleanup passes 0. assign alone would keep the capacity, so shrinking is what gives the
    // memory back.
    if (maxFrames == 0)
        storage.shrink_to_fit();
}

OSStatus AUIOElement::PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                                uint32_t element, uint32_t frames)
{
    // An input with no render callback set has nothing to pull from.
    if (!HasRenderCallback())
        return Err::noConnection;
    // The buffers below are carved out of storage sized for allocatedFrames, so a longer pull
    // would not fit.
    if (frames > allocatedFrames)
        return Err::tooManyFramesToProcess;
    const uint32_t perBuffer = format.channelsPerBuffer();
    ownList.numberBuffers = format.buffersNeeded();
    for (uint32_t i = 0; i < ownList.numberBuffers; ++i)
    {
        auto& b = ownList.buffers[i];
        b.numberChannels = perBuffer;
        // The byte size covers only the frames pulled, while the stride between buffers stays at
        // allocatedFrames.
        b.dataByteSize = frames * perBuffer * static_cast<uint32_t>(sizeof(float));
        // Example: with one channel per buffer and 512 allocated frames, buffer 1 begins at float
        // 512 whatever the pull length.
        b.data = storage.data() + static_cast<size_t>(i) * allocatedFrames * perBuffer;
    }
    // The element's current list points at its own buffers before the callback fills them.
    bufferList = &ownList;
    return renderCallback.inputProc(renderCallback.inputProcRefCon, &flags, &timeStamp, element, frames,
                                    &ownList);
}

bool AUIOElement::BufferListMatches(const AudioBufferList& list, uint32_t frames) const
{
    const uint32_t perBuffer = format.channelsPerBuffer();
    // The count is checked against maxBuffers before the loop indexes the fixed buffers array.
    if (list.numberBuffers != format.buffersNeeded() || list.numberBuffers > AudioBufferList::maxBuffers)
        return false;
    // Computed in 64 bits, so a large frame count times channels times 4 bytes cannot wrap to a
    // small size and pass.
    const uint64_t bytesNeeded = uint64_t(frames) * perBuffer * sizeof(float);
    for (uint32_t i = 0; i < list.numberBuffers; ++i)
    {
        const auto& b = list.buffers[i];
        // Larger buffers are accepted. Only a missing or short buffer, or a channel count other
        // than the format's, is refused.
        if (b.numberChannels != perBuffer || b.data == nullptr || b.dataByteSize < bytesNeeded)
            return false;
    }
    return true;
}

//==============================================================================
AUBase::AUBase(ComponentInstance instance, uint32_t numInputs, uint32_t numOutputs)
    : componentInstance(instance)
{
    // Every element starts as float stereo at 44.1 kHz until the host sets a format.
    const auto canonical = StreamFormat::floatFormat(44100.0, 2);
    for (uint32_t i = 0; i < numInputs; ++i)
        inputs.push_back(std::make_unique<AUIOElement>(canonical));
    for (uint32_t i = 0; i < numOutputs; ++i)
        outputs.push_back(std::make_unique<AUIOElement>(canonical));
}

AUBase::~AUBase() = default;

const ComponentDescription& AUBase::GetComponentDescription() const
{
    // Returned when the unit has no component instance, so callers always get a description to
    // read.
    static const ComponentDescription none;
    return componentInstance != nullptr ? componentInstance->description : none;
}

AUIOElement* AUBase::GetInput(AudioUnitElement element)
{
    // A bad element number throws the status instead of returning null. The property code calls
    // these lookups only to validate elements.
    if (element >= inputs.size())
        throw Err::invalidElement;
    return inputs[element].get();
}

AUIOElement* AUBase::GetOutput(AudioUnitElement element)
{
    if (element >= outputs.size())
        throw Err::invalidElement;
    return outputs[element].get();
}

const AUIOElement* AUBase::GetInput(AudioUnitElement element) const
{
    // Reuses the non-const lookup, throw included; the element is not modified.
    return const_cast<AUBase*>(this)->GetInput(element);
}

const AUIOElement* AUBase::GetOutput(AudioUnitElement element) const
{
    return const_cast<AUBase*>(this)->GetOutput(element);
}

AUIOElement* AUBase::GetIOElement(AudioUnitScope scope, AudioUnitElement element)
{
    if (scope == Scope::input)
        return GetInput(element);
    if (scope == Scope::output)
        return GetOutput(element);
    // Global scope has no I/O elements.
    throw Err::invalidScope;
}

//==============================================================================
OSStatus AUBase::DoInitialize()
{
    // Initialising twice does nothing the second time.
    if (initialized)
        return Err::none;
    // The unit's own Initialize runs first, and buffers are allocated only if it succeeds. A
    // failure therefore leaves the unit uninitialised with nothing allocated.
    const OSStatus result = Initialize();
    if (result != Err::none)
        return result;
    // Only inputs get buffers of their own; outputs render into the list the host passes to
    // DoRender.
    for (auto& e : inputs)
        e->AllocateBuffers(maxFramesPerSlice);
    initialized = true;
    return Err::none;
}

void AUBase::DoCleanup()
{
    // Cleaning up an uninitialised unit does nothing, so Cleanup runs only after a successful
    // Initialize.
    if (!initialized)
        return;
    Cleanup();
    // Passing 0 frees each input's storage; the next DoInitialize sizes it again from
    // maxFramesPerSlice.
    for (auto& e : inputs)
        e->AllocateBuffers(0);
    initialized = false;
}

OSStatus AUBase::DoReset(AudioUnitScope scope, AudioUnitElement element) { return Reset(scope, element); }

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) { return Err::none; }

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                          uint32_t outputBusNumber, uint32_t numberFrames, AudioBufferList& ioData)
{
    // Checks run in order: the unit is initialised, the frame count is within the slice limit
    // (which also bounds every input's buffers), the bus exists, and the host's list fits the
    // output's format.
    if (!initialized)
        return Err::uninitialized;
    if (numberFrames > maxFramesPerSlice)
        return Err::tooManyFramesToProcess;
    if (outputBusNumber >= outputs.size())
        return Err::invalidElement;
    auto& output = *outputs[outputBusNumber];
    if (!output.BufferListMatches(ioData, numberFrames))
        return Err::param;
    // The host's list is lent to the output element only for the Render call and cleared
    // afterwards, so no pointer to it outlives the call.
    output.SetBufferList(&ioData);
    const OSStatus result = Render(ioActionFlags, timeStamp, numberFrames);
    output.SetBufferList(nullptr);
    return result;
}

// Units that produce audio override this; the base has nothing to render.
OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, uint32_t)
{
    return Err::unimplemented;
}

//==============================================================================
bool AUBase::knownPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                               uint32_t& outDataSize, bool& outWritable, OSStatus& result)
{
    // Returns true once it has decided, either through answer (size, writability, status none) or
    // through refuse (status only). False hands the property to the unit's GetPropertyInfo. Sizes
    // are the bytes of one value.
    const bool global = scope == Scope::global;
    const bool io = scope == Scope::input || scope == Scope::output;
    auto answer = [&](size_t size, bool writable)
    {
        outDataSize = static_cast<uint32_t>(size);
        outWritable = writable;
        result = Err::none;
        return true;
    };
    auto refuse = [&](OSStatus status)
    {
        result = status;
        return true;
    };
    switch (id)
    {
    case Property::classInfo:
        return global ? answer(sizeof(PlistValue), true) : refuse(Err::invalidScope);
    case Property::sampleRate:
        // Sample rate on global scope is not a base property, so the unit may answer for it.
        if (!io)
            return false; // left to the unit
        // Called only to check the element; throws Err::invalidElement for a bad one.
        GetIOElement(scope, element);
        return answer(sizeof(double), true);
    case Property::streamFormat:
        if (!io)
            return refuse(Err::invalidScope);
        GetIOElement(scope, element);
        return answer(sizeof(StreamFormat), true);
    case Property::parameterList:
        // Only global scope has parameters; other scopes get a valid, empty list.
        return answer((global ? globals.GetNumberOfParameters() : 0u) * sizeof(AudioUnitParameterID), false);
    case Property::parameterInfo:
        return answer(sizeof(AudioUnitParameterInfo), false);
    case Property::latency:
        return global ? answer(sizeof(double), false) : refuse(Err::invalidScope);
    case Property::tailTime:
        // A unit without a tail refuses the property in every scope. Scope is checked only when
        // the unit has a tail.
        if (!SupportsTail())
            return refuse(Err::invalidProperty);
        return global ? answer(sizeof(double), false) : refuse(Err::invalidScope);
    case Property::supportedNumChannels:
    {
        if (!global)
            return refuse(Err::invalidScope);
        // Asked with null first, only for the count: 3 configurations give 3 ×
        // sizeof(AUChannelInfo) bytes, and a count of 0 refuses the property.
        const uint32_t n = SupportedNumChannels(nullptr);
        return n == 0 ? refuse(Err::invalidProperty) : answer(n * sizeof(AUChannelInfo), false);
    }
    case Property::maximumFramesPerSlice:
        return global ? answer(sizeof(uint32_t), true) : refuse(Err::invalidScope);
    case Property::uiComponentList:
    {
        if (!global)
            return refuse(Err::invalidScope);
        const int n = GetNumCustomUIComponents();
        return n <= 0 ? refuse(Err::invalidProperty)
                      : answer(size_t(n) * sizeof(ComponentDescription), false);
    }
    case Property::setRenderCallback:
        if (scope != Scope::input)
            return refuse(Err::invalidScope);
        GetInput(element);
        return answer(sizeof(AURenderCallbackStruct), true);
    case Property::factoryPresets:
    {
        if (!global)
            return refuse(Err::invalidScope);
        // The null call probes whether the unit has factory presets. The base's GetPresets
        // refuses, so the property is refused unless a unit overrides it.
        const OSStatus status = GetPresets(nullptr);
        return status != Err::none ? refuse(status) : answer(sizeof(AUPresetArray), false);
    }
    case Property::hostCallbacks:
        return global ? answer(sizeof(HostCallbackInfo), true) : refuse(Err::invalidScope);
    case Property::presentPreset:
        return global ? answer(sizeof(AUPreset), true) : refuse(Err::invalidScope);
    default:
        return false;
    }
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, uint32_t& outDataSize, bool& outWritable)
{
    // Cleared first, so a refusal never leaves stale values.
    outDataSize = 0;
    outWritable = false;
    OSStatus result = Err::none;
    if (knownPropertyInfo(id, scope, element, outDataSize, outWritable, result))
        return result;
    return GetPropertyInfo(id, scope, element, outDataSize, outWritable);
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     void* outData, uint32_t& ioDataSize)
{
    uint32_t size = 0;
    bool writable = false;
    OSStatus result = Err::none;
    // Known or not, the size comes from the info path, so get and info agree.
    const bool known = knownPropertyInfo(id, scope, element, size, writable, result);
    if (!known)
        result = GetPropertyInfo(id, scope, element, size, writable);
    if (result != Err::none)
        return result;
    // Answers are written in place, so the caller's room must hold the whole value.
    if (outData == nullptr || ioDataSize < size)
        return Err::param;
    // The size written back is the value's own, not the room the caller offered.
    ioDataSize = size;
    if (!known)
        return GetProperty(id, scope, element, outData);

    switch (id)
    {
    case Property::classInfo:
        return SaveState(*static_cast<PlistValue*>(outData));
    case Property::sampleRate:
    {
        const double rate = GetIOElement(scope, element)->GetStreamFormat().sampleRate;
        std::memcpy(outData, &rate, sizeof(rate));
        return Err::none;
    }
    case Property::streamFormat:
        *static_cast<StreamFormat*>(outData) = GetIOElement(scope, element)->GetStreamFormat();
        return Err::none;
    case Property::parameterList:
    {
        auto* ids = static_cast<AudioUnitParameterID*>(outData);
        // Ids are written as 0 to count-1. For non-global scope the size is 0 and nothing is
        // written.
        for (uint32_t i = 0; i < size / sizeof(AudioUnitParameterID); ++i)
            ids[i] = i;
        return Err::none;
    }
    case Property::parameterInfo:
    {
        auto& info = *static_cast<AudioUnitParameterInfo*>(outData);
        // Cleared, so fields the unit leaves unset read as defaults.
        info = AudioUnitParameterInfo();
        return GetParameterInfo(scope, element, info);
    }
    case Property::latency:
    {
        const double seconds = GetLatency();
        std::memcpy(outData, &seconds, sizeof(seconds));
        return Err::none;
    }
    case Property::tailTime:
    {
        const double seconds = GetTailTime();
        std::memcpy(outData, &seconds, sizeof(seconds));
        return Err::none;
    }
    case Property::supportedNumChannels:
    {
        const AUChannelInfo* infos = nullptr;
        // Asked again, this time for the array. A count that no longer matches the size the info
        // path promised is refused.
        const uint32_t n = SupportedNumChannels(&infos);
        if (infos == nullptr || n * sizeof(AUChannelInfo) != size)
            return Err::invalidProperty;
        std::memcpy(outData, infos, size);
        return Err::none;
    }
    case Property::maximumFramesPerSlice:
        std::memcpy(outData, &maxFramesPerSlice, sizeof(maxFramesPerSlice));
        return Err::none;
    case Property::uiComponentList:
        GetUIComponentDescs(static_cast<ComponentDescription*>(outData));
        return Err::none;
    case Property::factoryPresets:
        return GetPresets(static_cast<AUPresetArray*>(outData));
    case Property::hostCallbacks:
        *static_cast<HostCallbackInfo*>(outData) = hostCallbacks;
        return Err::none;
    case Property::presentPreset:
        *static_cast<AUPreset*>(outData) = presentPreset;
        return Err::none;
    // Only the render callback reaches here: it is known and writable but has no readable value.
    default: // write-only (render callback)
        return Err::invalidProperty;
    }
}

OSStatus AUBase::setKnownProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                  const void* inData, uint32_t inDataSize, bool& handled)
{
    uint32_t size = 0;
    bool writable = false;
    OSStatus result = Err::none;
    // Refusals from the shared table count as handled and are returned as they are; unknown
    // properties go to the unit's SetProperty.
    handled = knownPropertyInfo(id, scope, element, size, writable, result);
    if (!handled || result != Err::none)
        return result;
    if (!writable)
        return Err::propertyNotWritable;
    // Unlike a get, a set must pass exactly the value's size.
    if (inData == nullptr || inDataSize != size)
        return Err::param;

    switch (id)
    {
    case Property::classInfo:
        return RestoreState(*static_cast<const PlistValue*>(inData));
    case Property::sampleRate:
    case Property::streamFormat:
    {
        auto* e = GetIOElement(scope, element);
        StreamFormat format = e->GetStreamFormat();
        // A sample rate changes only the rate of the current format; a stream format replaces the
        // format whole.
        if (id == Property::sampleRate)
            std::memcpy(&format.sampleRate, inData, sizeof(double));
        else
            format = *static_cast<const StreamFormat*>(inData);
        // Setting the present format again succeeds even while initialised.
        if (format == e->GetStreamFormat())
            return Err::none;
        // With the base's StreamFormatWritable, any change while initialised is refused.
        if (!StreamFormatWritable(scope, element))
            return Err::initialized;
        if (!ValidFormat(scope, element, format))
            return Err::formatNotSupported;
        return ChangeStreamFormat(scope, element, format);
    }
    case Property::maximumFramesPerSlice:
    {
        uint32_t frames = 0;
        std::memcpy(&frames, inData, sizeof(frames));
        // Setting the current value succeeds at any time. Any other value needs an uninitialised
        // unit and must lie in 1..largestMaxFramesPerSlice.
        if (frames == maxFramesPerSlice)
            return Err::none;
        // Units size their render buffers from it when they initialise.
        if (initialized)
            return Err::initialized;
        if (frames == 0 || frames > largestMaxFramesPerSlice)
            return Err::invalidPropertyValue;
        maxFramesPerSlice = frames;
        return Err::none;
    }
    case Property::setRenderCallback:
        GetInput(element)->SetRenderCallback(*static_cast<const AURenderCallbackStruct*>(inData));
        return Err::none;
    case Property::hostCallbacks:
        hostCallbacks = *static_cast<const HostCallbackInfo*>(inData);
        return Err::none;
    case Property::presentPreset:
    {
        const auto& preset = *static_cast<const AUPreset*>(inData);
        // A preset number of 0 or more names a factory preset, loaded through NewFactoryPresetSet.
        // A negative number is a user preset and is recorded as given.
        if (preset.presetNumber >= 0)
            return NewFactoryPresetSet(preset);
        presentPreset = preset;
        return Err::none;
    }
    default:
        return Err::propertyNotWritable;
    }
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     const void* inData, uint32_t inDataSize)
{
    bool handled = false;
    const OSStatus result = setKnownProperty(id, scope, element, inData, inDataSize, handled);
    if (handled)
        return result;
    return SetProperty(id, scope, element, inData, inDataSize);
}

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, uint32_t&, bool&)
{
    return Err::invalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*)
{
    return Err::invalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*, uint32_t)
{
    return Err::invalidProperty;
}

//==============================================================================
OSStatus AUBase::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue& outValue)
{
    // Parameters live only on global element 0.
    if (scope != Scope::global || element != 0)
        return Err::invalidScope;
    if (!globals.HasParameter(id))
        return Err::invalidParameter;
    outValue = globals.GetParameter(id);
    return Err::none;
}

OSStatus AUBase::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                              AudioUnitParameterValue value, uint32_t)
{
    if (scope != Scope::global || element != 0)
        return Err::invalidScope;
    if (!globals.HasParameter(id))
        return Err::invalidParameter;
    globals.SetParameter(id, value);
    return Err::none;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&)
{
    return Err::invalidParameter;
}

//==============================================================================
namespace
{
const char* const versionKey = "version";
const char* const typeKey = "type";
const char* const subtypeKey = "subtype";
const char* const manufacturerKey = "manufacturer";
const char* const dataKey = "data";
const char* const nameKey = "name";

void appendBigEndian(juce::MemoryBlock& block, uint32_t v)
{
    // Most significant byte first: 0x01020304 appends 01 02 03 04.
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    block.append(b, 4);
}

uint32_t readBigEndian(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool hasInteger(const PlistValue& dict, const char* key, int64_t expected)
{
    // A missing key, or one that holds no integer, fails just as a mismatch would.
    int64_t v = 0;
    return dict.getInteger(key, v) && v == expected;
}
} // namespace

OSStatus AUBase::SaveState(PlistValue& outData)
{
    const auto& desc = GetComponentDescription();
    PlistValue dict = PlistValue::makeDictionary();
    // Version, type, subtype and manufacturer are what RestoreState checks before reading anything
    // else.
    dict.set(versionKey, PlistValue::makeInteger(0));
    dict.set(typeKey, PlistValue::makeInteger(desc.componentType));
    dict.set(subtypeKey, PlistValue::makeInteger(desc.componentSubType));
    dict.set(manufacturerKey, PlistValue::makeInteger(desc.componentManufacturer));

    // The global element's parameter values: a count, then (id, value bits) pairs, big-endian. Units that
    // keep their parameters elsewhere save them under keys of their own.
    juce::MemoryBlock data;
    const uint32_t saved = globals.GetNumberOfParameters();
    juce::MemoryBlock pairs;
    // Ids 0 to count-1 are saved. With 2 parameters the data is 4 + 2 × 8 = 20 bytes.
    for (uint32_t id = 0; id < saved; ++id)
    {
        const AudioUnitParameterValue v = globals.GetParameter(id);
        uint32_t bits = 0;
        // The float's bits are saved exactly, so the value comes back unchanged.
        std::memcpy(&bits, &v, sizeof(bits));
        appendBigEndian(pairs, id);
        appendBigEndian(pairs, bits);
    }
    appendBigEndian(data, saved);
    data.append(pairs.getData(), pairs.getSize());
    dict.set(dataKey, PlistValue::makeData(data));
    dict.set(nameKey, PlistValue::makeString(presentPreset.presetName));
    outData = std::move(dict);
    return Err::none;
}

OSStatus AUBase::RestoreState(const PlistValue& inData)
{
    const auto& desc = GetComponentDescription();
    // State saved by another component, or in another version, is rejected whole.
    if (!inData.isDictionary() || !hasInteger(inData, versionKey, 0) ||
        !hasInteger(inData, typeKey, desc.componentType) ||
        !hasInteger(inData, subtypeKey, desc.componentSubType) ||
        !hasInteger(inData, manufacturerKey, desc.componentManufacturer))
        return Err::invalidPropertyValue;

    // Checked whole before anything is applied.
    const PlistValue* dataValue = inData.find(dataKey);
    const juce::MemoryBlock* data = dataValue != nullptr ? dataValue->asData() : nullptr;
    // The data key may be absent, but if present it must hold data.
    if (dataValue != nullptr && data == nullptr)
        return Err::invalidPropertyValue;
    if (data != nullptr)
    {
        const auto* bytes = static_cast<const uint8_t*>(data->getData());
        const size_t size = data->getSize();
        // The length must be 4 plus whole 8-byte pairs, and the count must agree: 20 bytes need a
        // count of 2.
        if (size < 4 || (size - 4) % 8 != 0 || readBigEndian(bytes) != (size - 4) / 8)
            return Err::invalidPropertyValue;
        for (size_t at = 4; at < size; at += 8)
        {
            const uint32_t id = readBigEndian(bytes + at);
            const uint32_t bits = readBigEndian(bytes + at + 4);
            float v = 0.0f;
            std::memcpy(&v, &bits, sizeof(v));
            // Unknown ids and non-finite values are skipped rather than treated as errors, so the
            // other values still load.
            if (globals.HasParameter(id) && std::isfinite(v))
                globals.SetParameter(id, v);
        }
    }
    // A restored name becomes a user preset, number -1.
    if (const auto* name = inData.getString(nameKey))
        presentPreset = AUPreset{-1, *name};
    return Err::none;
}

// The base has no factory presets, so the factoryPresets property is refused through this.
OSStatus AUBase::GetPresets(AUPresetArray*) const { return Err::invalidProperty; }

OSStatus AUBase::NewFactoryPresetSet(const AUPreset&) { return Err::invalidProperty; }

// Only records the preset; loading its values is left to the unit.
OSStatus AUBase::SetAFactoryPresetAsCurrent(const AUPreset& preset)
{
    presentPreset = preset;
    return Err::none;
}

void AUBase::GetUIComponentDescs(ComponentDescription*) {}

// By default formats change only while uninitialised.
bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !initialized; }

// No channel configurations: a count of 0 makes the supportedNumChannels property refused.
uint32_t AUBase::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    if (outInfo != nullptr)
        *outInfo = nullptr;
    return 0;
}

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement, const StreamFormat& format)
{
    return format.isSupportedFloatFormat();
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                    const StreamFormat& format)
{
    GetIOElement(scope, element)->SetStreamFormat(format);
    return Err::none;
}

OSStatus AUBase::MIDIEvent(uint32_t, uint32_t, uint32_t, uint32_t) { return Err::unimplemented; }

OSStatus AUBase::SysEx(const uint8_t*, uint32_t) { return Err::unimplemented; }

//==============================================================================
OSStatus AUBase::CallHostBeatAndTempo(double* outCurrentBeat, double* outCurrentTempo) const
{
    // A missing host callback is reported rather than called, so units may ask before the host
    // sets its callbacks, or when it gives none.
    if (hostCallbacks.beatAndTempoProc == nullptr)
        return Err::cannotDoInCurrentContext;
    return hostCallbacks.beatAndTempoProc(hostCallbacks.hostUserData, outCurrentBeat, outCurrentTempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(uint32_t* outDeltaSampleOffsetToNextBeat,
                                             float* outTimeSigNumerator, uint32_t* outTimeSigDenominator,
                                             double* outCurrentMeasureDownBeat) const
{
    if (hostCallbacks.musicalTimeLocationProc == nullptr)
        return Err::cannotDoInCurrentContext;
    return hostCallbacks.musicalTimeLocationProc(hostCallbacks.hostUserData, outDeltaSampleOffsetToNextBeat,
                                                 outTimeSigNumerator, outTimeSigDenominator,
                                                 outCurrentMeasureDownBeat);
}

OSStatus AUBase::CallHostTransportState(bool* outIsPlaying, bool* outTransportStateChanged,
                                        double* outCurrentSampleInTimeLine, bool* outIsCycling,
                                        double* outCycleStartBeat, double* outCycleEndBeat) const
{
    if (hostCallbacks.transportStateProc == nullptr)
        return Err::cannotDoInCurrentContext;
    return hostCallbacks.transportStateProc(hostCallbacks.hostUserData, outIsPlaying,
                                            outTransportStateChanged, outCurrentSampleInTimeLine,
                                            outIsCycling, outCycleStartBeat, outCycleEndBeat);
}

//==============================================================================
OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* unit)
{
    if (params == nullptr || unit == nullptr)
        return Err::param;
    switch (params->what)
    {
    // The unit is deleted here; the caller must not use it after close.
    case Selector::close:
        delete unit;
        return Err::none;
    case Selector::version:
        return unit->Version();
    case Selector::initialize:
        return unit->DoInitialize();
    case Selector::uninitialize:
        unit->DoCleanup();
        return Err::none;
    default:
        break;
    }
    // Every selector below reads its arguments from args, so args must be present.
    if (params->args == nullptr)
        return Err::param;
    switch (params->what)
    {
    case Selector::getPropertyInfo:
    {
        auto& a = *static_cast<GetPropertyInfoArgs*>(params->args);
        uint32_t size = 0;
        bool writable = false;
        const OSStatus result = unit->DispatchGetPropertyInfo(a.id, a.scope, a.element, size, writable);
        // The output pointers are optional and are written only on success.
        if (result == Err::none)
        {
            if (a.outDataSize != nullptr)
                *a.outDataSize = size;
            if (a.outWritable != nullptr)
                *a.outWritable = writable;
        }
        return result;
    }
    case Selector::getProperty:
    {
        auto& a = *static_cast<GetPropertyArgs*>(params->args);
        if (a.ioDataSize == nullptr)
            return Err::param;
        return unit->DispatchGetProperty(a.id, a.scope, a.element, a.outData, *a.ioDataSize);
    }
    case Selector::setProperty:
    {
        auto& a = *static_cast<SetPropertyArgs*>(params->args);
        return unit->DispatchSetProperty(a.id, a.scope, a.element, a.inData, a.inDataSize);
    }
    case Selector::getParameter:
    {
        auto& a = *static_cast<GetParameterArgs*>(params->args);
        if (a.outValue == nullptr)
            return Err::param;
        return unit->GetParameter(a.id, a.scope, a.element, *a.outValue);
    }
    case Selector::setParameter:
    {
        auto& a = *static_cast<SetParameterArgs*>(params->args);
        return unit->SetParameter(a.id, a.scope, a.element, a.value, a.bufferOffset);
    }
    case Selector::reset:
    {
        auto& a = *static_cast<ResetArgs*>(params->args);
        return unit->DoReset(a.scope, a.element);
    }
    case Selector::render:
    {
        auto& a = *static_cast<RenderArgs*>(params->args);
        // All three pointers are required, as DoRender takes them as references.
        if (a.ioActionFlags == nullptr || a.timeStamp == nullptr || a.ioData == nullptr)
            return Err::param;
        return unit->DoRender(*a.ioActionFlags, *a.timeStamp, a.outputBusNumber, a.numberFrames, *a.ioData);
    }
    case Selector::midiEvent:
    {
        auto& a = *static_cast<MIDIEventArgs*>(params->args);
        return unit->MIDIEvent(a.status, a.data1, a.data2, a.offsetSampleFrame);
    }
    case Selector::sysEx:
    {
        auto& a = *static_cast<SysExArgs*>(params->args);
        // Null data is allowed only with a length of 0.
        if (a.data == nullptr && a.length > 0)
            return Err::param;
        return unit->SysEx(a.data, a.length);
    }
    default:
        return Err::unimplemented;
    }
}
} // namespace au
