#pragma once

// Components as a host meets them: an instance record made when the host opens a component, calls into
// the component's entry point with a selector and that selector's arguments, and the storage slot in which
// the component keeps its object. Hosts call the functions at the bottom; a component's entry point
// handles the open selector itself (ComponentEntry) and hands every other one to AUBase's dispatcher.

#include "platform/au/AUTypes.h"

#include <mutex>
#include <new>

namespace au
{
struct ComponentParameters;
using ComponentEntryPoint = OSStatus (*)(ComponentParameters* params, void* storage);

struct ComponentInstanceRecord
{
    ComponentEntryPoint entry = nullptr;
    ComponentDescription description;
    void* storage = nullptr;
};

void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
void* GetComponentInstanceStorage(ComponentInstance instance);

namespace Selector
{
constexpr int16_t open = -1;
constexpr int16_t close = -2;
constexpr int16_t version = -4;
constexpr int16_t initialize = 1;
constexpr int16_t uninitialize = 2;
constexpr int16_t getPropertyInfo = 3;
constexpr int16_t getProperty = 4;
constexpr int16_t setProperty = 5;
constexpr int16_t getParameter = 6;
constexpr int16_t setParameter = 7;
constexpr int16_t reset = 9;
constexpr int16_t render = 14;
constexpr int16_t midiEvent = 0x0101;
constexpr int16_t sysEx = 0x0102;
} // namespace Selector

// One call into a component: the selector and a pointer to that selector's argument record (below).
struct ComponentParameters
{
    int16_t what = 0;
    void* args = nullptr;
};

struct OpenArgs
{
    ComponentInstance instance = nullptr;
};

struct GetPropertyInfoArgs
{
    AudioUnitPropertyID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
    uint32_t* outDataSize = nullptr;
    bool* outWritable = nullptr;
};

struct GetPropertyArgs
{
    AudioUnitPropertyID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
    void* outData = nullptr;
    uint32_t* ioDataSize = nullptr;
};

struct SetPropertyArgs
{
    AudioUnitPropertyID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
    const void* inData = nullptr;
    uint32_t inDataSize = 0;
};

struct GetParameterArgs
{
    AudioUnitParameterID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
    AudioUnitParameterValue* outValue = nullptr;
};

struct SetParameterArgs
{
    AudioUnitParameterID id = 0;
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
    AudioUnitParameterValue value = 0.0f;
    uint32_t bufferOffset = 0;
};

struct ResetArgs
{
    AudioUnitScope scope = 0;
    AudioUnitElement element = 0;
};

struct RenderArgs
{
    AudioUnitRenderActionFlags* ioActionFlags = nullptr;
    const AudioTimeStamp* timeStamp = nullptr;
    uint32_t outputBusNumber = 0;
    uint32_t numberFrames = 0;
    AudioBufferList* ioData = nullptr;
};

struct MIDIEventArgs
{
    uint32_t status = 0;
    uint32_t data1 = 0;
    uint32_t data2 = 0;
    uint32_t offsetSampleFrame = 0;
};

struct SysExArgs
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// The one process-wide lock of component entry points: every instance is created under it, and process-wide
// lists of instances change only under it. Recursive, so an instance made under it may take it again.
std::recursive_mutex& componentMutex();

// Runs f, turning what it throws into the result a component returns: out of memory -108, a thrown 32-bit
// or 16-bit status its value, anything else -1.
template <typename F>
OSStatus callReportingExceptions(F&& f) noexcept
{
    try
    {
        return f();
    }
    catch (const std::bad_alloc&)
    {
        return Err::outOfMemory;
    }
    catch (const int32_t status)
    {
        return status;
    }
    catch (const int16_t status)
    {
        return status;
    }
    catch (...)
    {
        return -1;
    }
}

// The entry point of a component implemented by Unit (a class derived from AUBase constructed from its
// instance). The open selector makes the unit under the component mutex; the others go to the unit.
template <typename Unit>
struct ComponentEntry
{
    static OSStatus dispatch(ComponentParameters* params, void* storage);
};

//==============================================================================
// Host side.

// Opens a component through its entry point; null when the open selector fails.
ComponentInstance OpenComponent(ComponentEntryPoint entry, const ComponentDescription& description);
OSStatus CloseComponent(ComponentInstance instance);
OSStatus CallComponentVersion(ComponentInstance instance);
OSStatus AudioUnitInitialize(ComponentInstance instance);
OSStatus AudioUnitUninitialize(ComponentInstance instance);
OSStatus AudioUnitGetPropertyInfo(ComponentInstance instance, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* outDataSize, bool* outWritable);
OSStatus AudioUnitGetProperty(ComponentInstance instance, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, uint32_t* ioDataSize);
OSStatus AudioUnitSetProperty(ComponentInstance instance, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, uint32_t inDataSize);
OSStatus AudioUnitGetParameter(ComponentInstance instance, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue);
OSStatus AudioUnitSetParameter(ComponentInstance instance, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               uint32_t bufferOffset);
OSStatus AudioUnitReset(ComponentInstance instance, AudioUnitScope scope, AudioUnitElement element);
OSStatus AudioUnitRender(ComponentInstance instance, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* timeStamp, uint32_t outputBusNumber, uint32_t numberFrames,
                         AudioBufferList* ioData);
OSStatus MusicDeviceMIDIEvent(ComponentInstance instance, uint32_t status, uint32_t data1, uint32_t data2,
                              uint32_t offsetSampleFrame);
OSStatus MusicDeviceSysEx(ComponentInstance instance, const uint8_t* data, uint32_t length);
} // namespace au
