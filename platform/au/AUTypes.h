#pragma once

// The Audio Unit vocabulary our adapter speaks: result codes, scopes, property and parameter identifiers,
// and the plain records hosts and units exchange. Linux has no Audio Unit system, so this is our own
// minimal version of it, enough to build the adapter and drive it from tests. Values that end up in files
// or that hosts compare (four-character codes, result codes, property identifiers) are the platform's;
// the records are laid out for our use and carry C++ strings where the platform would hand out
// reference-counted string objects.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace au
{
using OSStatus = int32_t;
using OSType = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitPropertyID = uint32_t;
using AudioUnitParameterID = uint32_t;
using AudioUnitParameterValue = float;
using AudioUnitRenderActionFlags = uint32_t;

// 'abcd' as the big-endian number the platform uses for four-character codes.
constexpr OSType fourCharCode(const char (&code)[5])
{
    return (OSType(uint8_t(code[0])) << 24) | (OSType(uint8_t(code[1])) << 16) |
           (OSType(uint8_t(code[2])) << 8) | OSType(uint8_t(code[3]));
}

namespace Err
{
constexpr OSStatus none = 0;
constexpr OSStatus unimplemented = -4;
constexpr OSStatus param = -50;
constexpr OSStatus outOfMemory = -108;
constexpr OSStatus invalidProperty = -10879;
constexpr OSStatus invalidParameter = -10878;
constexpr OSStatus invalidElement = -10877;
constexpr OSStatus noConnection = -10876;
constexpr OSStatus failedInitialization = -10875;
constexpr OSStatus tooManyFramesToProcess = -10874;
constexpr OSStatus formatNotSupported = -10868;
constexpr OSStatus uninitialized = -10867;
constexpr OSStatus invalidScope = -10866;
constexpr OSStatus propertyNotWritable = -10865;
constexpr OSStatus cannotDoInCurrentContext = -10863;
constexpr OSStatus invalidPropertyValue = -10851;
constexpr OSStatus initialized = -10849;
constexpr OSStatus eventNotHandled = -9874;
} // namespace Err

namespace Scope
{
constexpr AudioUnitScope global = 0;
constexpr AudioUnitScope input = 1;
constexpr AudioUnitScope output = 2;
} // namespace Scope

namespace Property
{
constexpr AudioUnitPropertyID classInfo = 0;              // the unit's state dictionary (PlistValue)
constexpr AudioUnitPropertyID sampleRate = 2;             // double
constexpr AudioUnitPropertyID parameterList = 3;          // AudioUnitParameterID array
constexpr AudioUnitPropertyID parameterInfo = 4;          // AudioUnitParameterInfo
constexpr AudioUnitPropertyID streamFormat = 8;           // StreamFormat
constexpr AudioUnitPropertyID latency = 12;               // double, seconds
constexpr AudioUnitPropertyID supportedNumChannels = 13;  // AUChannelInfo array
constexpr AudioUnitPropertyID maximumFramesPerSlice = 14; // uint32_t
constexpr AudioUnitPropertyID uiComponentList = 18;       // ComponentDescription array
constexpr AudioUnitPropertyID tailTime = 20;              // double, seconds
constexpr AudioUnitPropertyID setRenderCallback = 23;     // AURenderCallbackStruct
constexpr AudioUnitPropertyID factoryPresets = 24;        // AUPresetArray
constexpr AudioUnitPropertyID hostCallbacks = 27;         // HostCallbackInfo
constexpr AudioUnitPropertyID cocoaUI = 31;
constexpr AudioUnitPropertyID parameterClumpName = 35; // AudioUnitParameterNameInfo
constexpr AudioUnitPropertyID presentPreset = 36;      // AUPreset
constexpr AudioUnitPropertyID offlineRender = 37;      // uint32_t
constexpr AudioUnitPropertyID instrumentCount = 1000;  // uint32_t
} // namespace Property

namespace ParameterFlag
{
constexpr uint32_t hasClump = 1u << 20;
constexpr uint32_t displayLogarithmic = 1u << 22;
constexpr uint32_t nonRealTime = 1u << 24;
constexpr uint32_t hasCFNameString = 1u << 27;
constexpr uint32_t isGlobalMeta = 1u << 28;
constexpr uint32_t isReadable = 1u << 30;
constexpr uint32_t isWritable = 1u << 31;
} // namespace ParameterFlag

constexpr uint32_t parameterUnitGeneric = 0;

struct AudioUnitParameterInfo
{
    char name[52] = {};
    uint32_t clumpID = 0;
    juce::String cfNameString;
    uint32_t unit = parameterUnitGeneric;
    AudioUnitParameterValue minValue = 0.0f;
    AudioUnitParameterValue maxValue = 0.0f;
    AudioUnitParameterValue defaultValue = 0.0f;
    uint32_t flags = 0;
};

// Request and answer of the parameter clump name property: the caller fills inID.
struct AudioUnitParameterNameInfo
{
    uint32_t inID = 0;
    int32_t inDesiredLength = 0;
    juce::String outName;
};

namespace RenderAction
{
constexpr AudioUnitRenderActionFlags outputIsSilence = 1u << 4;
}

namespace SMPTETimeType
{
constexpr uint32_t fps24 = 0;
constexpr uint32_t fps25 = 1;
constexpr uint32_t fps30Drop = 2;
constexpr uint32_t fps30 = 3;
constexpr uint32_t fps2997 = 4;
constexpr uint32_t fps2997Drop = 5;
constexpr uint32_t fps60 = 6;
constexpr uint32_t fps5994 = 7;
} // namespace SMPTETimeType

struct SMPTETime
{
    int16_t subframes = 0;
    int16_t subframeDivisor = 0;
    uint32_t counter = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
    int16_t frames = 0;
};

struct AudioTimeStamp
{
    double sampleTime = 0.0;
    uint64_t hostTime = 0;
    double rateScalar = 0.0;
    uint64_t wordClockTime = 0;
    SMPTETime smpteTime;
    uint32_t flags = 0;
};

struct AudioBuffer
{
    uint32_t numberChannels = 0;
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};

// A host's set of buffers. The platform's record is variable-length; ours holds up to maxBuffers.
struct AudioBufferList
{
    static constexpr uint32_t maxBuffers = 16;
    uint32_t numberBuffers = 0;
    AudioBuffer buffers[maxBuffers];
};

namespace FormatFlag
{
constexpr uint32_t isFloat = 1u << 0;
constexpr uint32_t isPacked = 1u << 3;
constexpr uint32_t isNonInterleaved = 1u << 5;
} // namespace FormatFlag

constexpr OSType linearPCMFormat = fourCharCode("lpcm");

// An element's stream format. Units here take linear 32-bit float samples, interleaved or not.
struct StreamFormat
{
    double sampleRate = 0.0;
    OSType formatID = linearPCMFormat;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;

    // Float samples; non-interleaved unless asked otherwise.
    static StreamFormat floatFormat(double sampleRate, uint32_t channels, bool interleaved = false);
    bool isInterleaved() const { return (formatFlags & FormatFlag::isNonInterleaved) == 0; }
    // Linear float, 32 bits, a positive finite rate and 1 to 64 channels, with consistent sizes.
    bool isSupportedFloatFormat() const;
    // The buffers a host hands over for this format: one per channel, or one holding every channel.
    uint32_t buffersNeeded() const { return isInterleaved() ? 1u : channelsPerFrame; }
    uint32_t channelsPerBuffer() const { return isInterleaved() ? channelsPerFrame : 1u; }

    bool operator==(const StreamFormat& o) const
    {
        return sampleRate == o.sampleRate && formatID == o.formatID && formatFlags == o.formatFlags &&
               bytesPerPacket == o.bytesPerPacket && framesPerPacket == o.framesPerPacket &&
               bytesPerFrame == o.bytesPerFrame && channelsPerFrame == o.channelsPerFrame &&
               bitsPerChannel == o.bitsPerChannel;
    }
    bool operator!=(const StreamFormat& o) const { return !(*this == o); }
};

inline StreamFormat StreamFormat::floatFormat(double rate, uint32_t channels, bool interleaved)
{
    StreamFormat f;
    f.sampleRate = rate;
    f.formatFlags =
        FormatFlag::isFloat | FormatFlag::isPacked | (interleaved ? 0u : FormatFlag::isNonInterleaved);
    const uint32_t frameBytes = interleaved ? 4u * channels : 4u;
    f.bytesPerPacket = frameBytes;
    f.framesPerPacket = 1;
    f.bytesPerFrame = frameBytes;
    f.channelsPerFrame = channels;
    f.bitsPerChannel = 32;
    return f;
}

inline bool StreamFormat::isSupportedFloatFormat() const
{
    if (formatID != linearPCMFormat || (formatFlags & FormatFlag::isFloat) == 0 || bitsPerChannel != 32)
        return false;
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || channelsPerFrame < 1 || channelsPerFrame > 64)
        return false;
    const uint32_t frameBytes = isInterleaved() ? 4u * channelsPerFrame : 4u;
    return bytesPerFrame == frameBytes && framesPerPacket == 1 && bytesPerPacket == frameBytes;
}

// One channel configuration a unit supports; -1 means any count.
struct AUChannelInfo
{
    int16_t inChannels = 0;
    int16_t outChannels = 0;
};

struct AUPreset
{
    int32_t presetNumber = 0;
    juce::String presetName;
};

using AUPresetArray = std::vector<AUPreset>;

struct ComponentDescription
{
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

constexpr OSType effectComponentType = fourCharCode("aufx");
constexpr OSType carbonViewComponentType = fourCharCode("auvw");

// Host supplies input through this callback, asked once per render with a list laid out for the input
// element's format. It may fill the buffers given or point the list at buffers of its own.
using AURenderCallback = OSStatus (*)(void* refCon, AudioUnitRenderActionFlags* actionFlags,
                                      const AudioTimeStamp* timeStamp, uint32_t busNumber,
                                      uint32_t numberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct
{
    AURenderCallback inputProc = nullptr;
    void* inputProcRefCon = nullptr;
};

// The host's musical-time services; any of them may be missing.
using HostCallbackGetBeatAndTempo = OSStatus (*)(void* hostUserData, double* currentBeat,
                                                 double* currentTempo);
using HostCallbackGetMusicalTimeLocation = OSStatus (*)(void* hostUserData,
                                                        uint32_t* deltaSampleOffsetToNextBeat,
                                                        float* timeSigNumerator, uint32_t* timeSigDenominator,
                                                        double* currentMeasureDownBeat);
using HostCallbackGetTransportState = OSStatus (*)(void* hostUserData, bool* isPlaying,
                                                   bool* transportStateChanged,
                                                   double* currentSampleInTimeLine, bool* isCycling,
                                                   double* cycleStartBeat, double* cycleEndBeat);

struct HostCallbackInfo
{
    void* hostUserData = nullptr;
    HostCallbackGetBeatAndTempo beatAndTempoProc = nullptr;
    HostCallbackGetMusicalTimeLocation musicalTimeLocationProc = nullptr;
    HostCallbackGetTransportState transportStateProc = nullptr;
};

struct ComponentInstanceRecord;
using ComponentInstance = ComponentInstanceRecord*;

struct AudioUnitParameter
{
    ComponentInstance audioUnit = nullptr;
    AudioUnitParameterID parameterID = 0;
    AudioUnitScope scope = Scope::global;
    AudioUnitElement element = 0;
};

namespace EventType
{
constexpr uint32_t parameterValueChange = 0;
constexpr uint32_t beginParameterChangeGesture = 1;
constexpr uint32_t endParameterChangeGesture = 2;
constexpr uint32_t propertyChange = 3;
} // namespace EventType

struct AudioUnitEvent
{
    uint32_t eventType = 0;
    AudioUnitParameter parameter;
};
} // namespace au
