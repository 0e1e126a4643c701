#pragma once

#include "platform/au/AUTypes.h"
#include "platform/au/ComponentManager.h"
#include "platform/au/PlistValue.h"

#include <memory>
#include <vector>

namespace au
{
// An input or output element: its stream format and, while rendering, its buffers. An input element pulls
// its samples from the host's render callback into buffers of its own, sized when the unit initialises.
class AUIOElement
{
public:
    explicit AUIOElement(const StreamFormat& format) : format(format) {}
    AUIOElement(const AUIOElement&) = delete;
    AUIOElement& operator=(const AUIOElement&) = delete;

    const StreamFormat& GetStreamFormat() const { return format; }
    void SetStreamFormat(const StreamFormat& f) { format = f; }

    void SetRenderCallback(const AURenderCallbackStruct& callback) { renderCallback = callback; }
    bool HasRenderCallback() const { return renderCallback.inputProc != nullptr; }

    // Buffers for up to maxFrames frames of the current format; freed with maxFrames 0.
    void AllocateBuffers(uint32_t maxFrames);
    // Asks the host's callback for the input of one render into this element's buffers (or the host's own).
    OSStatus PullInput(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, uint32_t element,
                       uint32_t frames);

    // The list being rendered: the host's output list, or the pulled input.
    AudioBufferList& GetBufferList() { return *bufferList; }
    // Null goes back to the element's own list.
    void SetBufferList(AudioBufferList* list) { bufferList = list != nullptr ? list : &ownList; }

    // True when the list is laid out as this element's format and holds frames frames in every buffer.
    bool BufferListMatches(const AudioBufferList& list, uint32_t frames) const;

private:
    StreamFormat format;
    AURenderCallbackStruct renderCallback;
    std::vector<float> storage;
    uint32_t allocatedFrames = 0;
    AudioBufferList ownList;
    AudioBufferList* bufferList = &ownList;
};

// The global element: the unit's parameters, numbered 0 .. n-1.
class AUGlobalElement
{
public:
    void UseIndexedParameters(uint32_t count) { values.assign(count, 0.0f); }
    uint32_t GetNumberOfParameters() const { return static_cast<uint32_t>(values.size()); }
    bool HasParameter(AudioUnitParameterID id) const { return id < values.size(); }
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const { return values[id]; }
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue v) { values[id] = v; }

private:
    std::vector<AudioUnitParameterValue> values;
};

// The common base of Audio Units: elements and stream formats, the maximum frames per render, the
// standard properties, parameters, saving and restoring the class info, render checks and the host's
// musical-time callbacks. Units override the virtual operations; hosts reach them through
// ComponentEntryDispatch. Errors are returned as results; asking for an element that does not exist
// throws its result (as the operations of the platform do), which the entry point turns back into one.
class AUBase
{
public:
    AUBase(ComponentInstance instance, uint32_t numInputs, uint32_t numOutputs);
    virtual ~AUBase();
    AUBase(const AUBase&) = delete;
    AUBase& operator=(const AUBase&) = delete;

    // Called once, right after construction, by the entry point.
    virtual void PostConstructor() {}

    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* unit);

    //==============================================================================
    // What the dispatcher calls.
    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoReset(AudioUnitScope scope, AudioUnitElement element);
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t& outDataSize, bool& outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData, uint32_t& ioDataSize);
    OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, uint32_t inDataSize);
    // Refuses before initialisation, above the maximum frames, and for a list that does not match the output
    // element's format; otherwise renders into ioData.
    OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                      uint32_t outputBusNumber, uint32_t numberFrames, AudioBufferList& ioData);

    //==============================================================================
    // Operations units override.
    virtual OSStatus Version() { return 0; }
    virtual OSStatus Initialize() { return Err::none; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     uint32_t& outDataSize, bool& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 const void* inData, uint32_t inDataSize);
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, uint32_t bufferOffset);
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                            uint32_t numberFrames);
    virtual OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                      AudioUnitParameterInfo& outInfo);
    // The class info: "version" 0, the component's "type", "subtype" and "manufacturer", the global
    // element's parameter values under "data" and the present preset's "name".
    virtual OSStatus SaveState(PlistValue& outData);
    // Refuses (-10851) anything but a dictionary of this component's version, type, subtype and
    // manufacturer, or one whose "data" is malformed; otherwise takes the global element's values and the
    // preset name back.
    virtual OSStatus RestoreState(const PlistValue& inData);
    virtual OSStatus GetPresets(AUPresetArray* outData) const;
    virtual OSStatus NewFactoryPresetSet(const AUPreset& newFactoryPreset);
    virtual int GetNumCustomUIComponents() { return 0; }
    virtual void GetUIComponentDescs(ComponentDescription* inDescArray);
    virtual double GetLatency() { return 0.0; }
    virtual double GetTailTime() { return 0.0; }
    virtual bool SupportsTail() { return false; }
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    // Points outInfo (when given) at the unit's channel configurations and returns their count.
    virtual uint32_t SupportedNumChannels(const AUChannelInfo** outInfo);
    virtual bool ValidFormat(AudioUnitScope scope, AudioUnitElement element, const StreamFormat& format);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                        const StreamFormat& format);
    virtual OSStatus MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetSampleFrame);
    virtual OSStatus SysEx(const uint8_t* data, uint32_t length);

    //==============================================================================
    ComponentInstance GetComponentInstance() const { return componentInstance; }
    const ComponentDescription& GetComponentDescription() const;
    bool IsInitialized() const { return initialized; }
    uint32_t GetMaxFramesPerSlice() const { return maxFramesPerSlice; }
    // Throws Err::invalidElement for an element the unit does not have.
    AUIOElement* GetInput(AudioUnitElement element);
    AUIOElement* GetOutput(AudioUnitElement element);
    const AUIOElement* GetInput(AudioUnitElement element) const;
    const AUIOElement* GetOutput(AudioUnitElement element) const;
    AUIOElement* GetIOElement(AudioUnitScope scope, AudioUnitElement element);
    AUGlobalElement* Globals() { return &globals; }
    const AUPreset& GetPresentPreset() const { return presentPreset; }
    OSStatus SetAFactoryPresetAsCurrent(const AUPreset& preset);

    // The host's musical-time callbacks; -10863 when the host gave none.
    OSStatus CallHostBeatAndTempo(double* outCurrentBeat, double* outCurrentTempo) const;
    OSStatus CallHostMusicalTimeLocation(uint32_t* outDeltaSampleOffsetToNextBeat, float* outTimeSigNumerator,
                                         uint32_t* outTimeSigDenominator,
                                         double* outCurrentMeasureDownBeat) const;
    OSStatus CallHostTransportState(bool* outIsPlaying, bool* outTransportStateChanged,
                                    double* outCurrentSampleInTimeLine, bool* outIsCycling,
                                    double* outCycleStartBeat, double* outCycleEndBeat) const;

    static constexpr uint32_t defaultMaxFramesPerSlice = 1156;
    static constexpr uint32_t largestMaxFramesPerSlice = 1u << 20;

private:
    bool knownPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                           uint32_t& outDataSize, bool& outWritable, OSStatus& result);
    OSStatus setKnownProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* inData, uint32_t inDataSize, bool& handled);

    ComponentInstance componentInstance;
    std::vector<std::unique_ptr<AUIOElement>> inputs;
    std::vector<std::unique_ptr<AUIOElement>> outputs;
    AUGlobalElement globals;
    uint32_t maxFramesPerSlice = defaultMaxFramesPerSlice;
    bool initialized = false;
    AUPreset presentPreset{-1, "Untitled"};
    HostCallbackInfo hostCallbacks;
};

template <typename Unit>
OSStatus ComponentEntry<Unit>::dispatch(ComponentParameters* params, void* storage)
{
    return callReportingExceptions(
        [&]() -> OSStatus
        {
            if (params == nullptr)
                return Err::param;
            if (params->what != Selector::open)
                return AUBase::ComponentEntryDispatch(params, static_cast<AUBase*>(storage));
            auto* args = static_cast<OpenArgs*>(params->args);
            if (args == nullptr || args->instance == nullptr)
                return Err::param;
            std::lock_guard<std::recursive_mutex> lock(componentMutex());
            // Held until stored, so a unit whose set-up throws is not left behind.
            std::unique_ptr<Unit> unit(new Unit(args->instance));
            unit->PostConstructor();
            SetComponentInstanceStorage(args->instance, static_cast<AUBase*>(unit.get()));
            unit.release();
            return Err::none;
        });
}
} // namespace au
