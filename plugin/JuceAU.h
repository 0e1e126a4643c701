#pragma once

#include "platform/au/AUMIDIEffectBase.h"
#include "plugin/TWAudioProcessorListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TWPluginProcessor;

// The plug-in's Audio Unit face: an effect unit that owns one processor, answers the host's properties,
// parameters, presets and renders from it, tells the host about the processor's parameter edits and
// gestures, lends the processor a play head built from the host's callbacks, loads and saves preset files
// for the processor, and hands its processor to the views through a private property.
class JuceAU : public au::AUMIDIEffectBase,
               public TWAudioProcessorListener,
               public juce::AudioProcessorListener,
               public juce::AudioPlayHead
{
public:
    // Private, read-only, global scope: two pointers, the processor (juce::AudioProcessor*) then the adapter.
    static constexpr au::AudioUnitPropertyID processorPointerProperty = 0x1a45ffe9;
    struct ProcessorPointers
    {
        juce::AudioProcessor* processor;
        JuceAU* adapter;
    };

    // The component as the module registers it: an effect of subtype 'Qrvl' by 'TWks'.
    static const au::ComponentDescription& componentDescription();

    explicit JuceAU(au::ComponentInstance component);
    ~JuceAU() override;

    juce::AudioProcessor* getProcessor() const { return juceFilter.get(); }

    //==============================================================================
    au::OSStatus Version() override;
    au::OSStatus Initialize() override;
    void Cleanup() override;
    au::OSStatus Reset(au::AudioUnitScope scope, au::AudioUnitElement element) override;
    au::OSStatus GetPropertyInfo(au::AudioUnitPropertyID id, au::AudioUnitScope scope,
                                 au::AudioUnitElement element, uint32_t& outDataSize,
                                 bool& outWritable) override;
    au::OSStatus GetProperty(au::AudioUnitPropertyID id, au::AudioUnitScope scope,
                             au::AudioUnitElement element, void* outData) override;
    au::OSStatus SetProperty(au::AudioUnitPropertyID id, au::AudioUnitScope scope,
                             au::AudioUnitElement element, const void* inData, uint32_t inDataSize) override;
    au::OSStatus GetParameter(au::AudioUnitParameterID id, au::AudioUnitScope scope,
                              au::AudioUnitElement element, au::AudioUnitParameterValue& outValue) override;
    au::OSStatus SetParameter(au::AudioUnitParameterID id, au::AudioUnitScope scope,
                              au::AudioUnitElement element, au::AudioUnitParameterValue value,
                              uint32_t bufferOffset) override;
    au::OSStatus Render(au::AudioUnitRenderActionFlags& ioActionFlags, const au::AudioTimeStamp& timeStamp,
                        uint32_t numberFrames) override;
    au::OSStatus GetParameterInfo(au::AudioUnitScope scope, au::AudioUnitParameterID id,
                                  au::AudioUnitParameterInfo& outInfo) override;
    au::OSStatus SaveState(au::PlistValue& outData) override;
    au::OSStatus RestoreState(const au::PlistValue& inData) override;
    au::OSStatus GetPresets(au::AUPresetArray* outData) const override;
    au::OSStatus NewFactoryPresetSet(const au::AUPreset& newFactoryPreset) override;
    int GetNumCustomUIComponents() override;
    void GetUIComponentDescs(au::ComponentDescription* inDescArray) override;
    double GetLatency() override;
    double GetTailTime() override;
    bool SupportsTail() override;
    bool StreamFormatWritable(au::AudioUnitScope scope, au::AudioUnitElement element) override;
    uint32_t SupportedNumChannels(const au::AUChannelInfo** outInfo) override;
    au::OSStatus ProcessBufferLists(au::AudioUnitRenderActionFlags& ioActionFlags,
                                    const au::AudioBufferList& inBuffer, au::AudioBufferList& outBuffer,
                                    uint32_t numberFrames) override;
    // The product takes no MIDI.
    au::OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                 uint32_t offsetSampleFrame) override;
    au::OSStatus HandleSysEx(const uint8_t* data, uint32_t length) override;

    //==============================================================================
    // Preset files, asked for by the processor (its editor's preset menu).
    bool loadStateFromFile(const juce::File& file) override;
    // Writes this unit's class info with the file's name as "name"; a failed write prints a line and leaves
    // any old file as it was. The processor's preset name is not changed.
    bool saveStateToFile(const juce::File& file) override;

    //==============================================================================
    void audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int index) override;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    void prepareToPlay();
    // RestoreState; taken tells whether the processor took the dictionary's state.
    au::OSStatus restoreState(const au::PlistValue& inData, bool& taken);
    void postParameterEvent(uint32_t eventType, int index);

    std::unique_ptr<juce::AudioProcessor> juceFilter;
    TWPluginProcessor* processor = nullptr; // the same object, as its own class
    juce::AudioSampleBuffer bufferSpace{2, 16};
    juce::HeapBlock<float*> channels;
    int numChannelPointers = 0;
    juce::MidiBuffer midiEvents;
    juce::MidiBuffer incomingEvents;
    bool prepared = false;
    au::AUChannelInfo channelInfo{2, 2};
    au::SMPTETime lastSMPTETime;
    au::AudioUnitEvent auEvent;
    juce::CriticalSection incomingMidiLock;

    JUCE_DECLARE_NON_COPYABLE(JuceAU)
};

// The Audio Unit component's entry point.
extern "C" __attribute__((visibility("default"))) au::OSStatus QuorvelEntry(au::ComponentParameters* params,
                                                                            void* storage);
