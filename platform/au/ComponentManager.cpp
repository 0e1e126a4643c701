/*
 * Implements the host side of components. Each host call packs its arguments into that selector's
 * record and passes it, with the instance's storage, to the component's entry point. OpenComponent
 * allocates the instance record and runs the open selector, which must place the unit's object in
 * the record's storage, then hands the record to the caller. CloseComponent runs the close
 * selector and then deletes the record, so the instance must not be used afterwards. The storage
 * functions are how an entry point's open handler attaches its object to the record.
 */
#include "platform/au/ComponentManager.h"

#include <memory>

namespace au
{
void SetComponentInstanceStorage(ComponentInstance instance, void* storage)
{
    if (instance != nullptr)
        instance->storage = storage;
}

void* GetComponentInstanceStorage(ComponentInstance instance)
{
    return instance != nullptr ? instance->storage : nullptr;
}

std::recursive_mutex& componentMutex()
{
    // A function-local static, built on first use, so every caller gets the same mutex without
    // depending on the order in which files initialise.
    static std::recursive_mutex mutex;
    return mutex;
}

namespace
{
OSStatus call(ComponentInstance instance, int16_t what, void* args)
{
    // A null instance, or a record without an entry point, reports Err::param without calling
    // anything.
    if (instance == nullptr || instance->entry == nullptr)
        return Err::param;
    ComponentParameters params;
    params.what = what;
    params.args = args;
    return instance->entry(&params, instance->storage);
}
} // namespace

ComponentInstance OpenComponent(ComponentEntryPoint entry, const ComponentDescription& description)
{
    if (entry == nullptr)
        return nullptr;
    // Held by unique_ptr so the record is freed on every failed open.
    auto record = std::make_unique<ComponentInstanceRecord>();
    record->entry = entry;
    record->description = description;
    OpenArgs args;
    args.instance = record.get();
    // Success with storage still null also counts as a failure, because later selectors would
    // reach the entry point with no object.
    if (call(record.get(), Selector::open, &args) != Err::none || record->storage == nullptr)
        return nullptr;
    // From here the caller owns the record and gives it up only through CloseComponent.
    return record.release();
}

OSStatus CloseComponent(ComponentInstance instance)
{
    if (instance == nullptr)
        return Err::param;
    // The record is deleted whatever close returns, and that result is passed back.
    const OSStatus result = call(instance, Selector::close, nullptr);
    delete instance;
    return result;
}

OSStatus CallComponentVersion(ComponentInstance instance)
{
    return call(instance, Selector::version, nullptr);
}

OSStatus AudioUnitInitialize(ComponentInstance instance)
{
    return call(instance, Selector::initialize, nullptr);
}

OSStatus AudioUnitUninitialize(ComponentInstance instance)
{
    return call(instance, Selector::uninitialize, nullptr);
}

OSStatus AudioUnitGetPropertyInfo(ComponentInstance instance, AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, uint32_t* outDataSize, bool* outWritable)
{
    // Each argument record lives in this stack frame, so the entry point must not keep pointers to
    // it past the call.
    GetPropertyInfoArgs args{id, scope, element, outDataSize, outWritable};
    return call(instance, Selector::getPropertyInfo, &args);
}

OSStatus AudioUnitGetProperty(ComponentInstance instance, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, uint32_t* ioDataSize)
{
    GetPropertyArgs args{id, scope, element, outData, ioDataSize};
    return call(instance, Selector::getProperty, &args);
}

OSStatus AudioUnitSetProperty(ComponentInstance instance, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, uint32_t inDataSize)
{
    SetPropertyArgs args{id, scope, element, inData, inDataSize};
    return call(instance, Selector::setProperty, &args);
}

OSStatus AudioUnitGetParameter(ComponentInstance instance, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue)
{
    GetParameterArgs args{id, scope, element, outValue};
    return call(instance, Selector::getParameter, &args);
}

OSStatus AudioUnitSetParameter(ComponentInstance instance, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, uint32_t bufferOffset)
{
    SetParameterArgs args{id, scope, element, value, bufferOffset};
    return call(instance, Selector::setParameter, &args);
}

OSStatus AudioUnitReset(ComponentInstance instance, AudioUnitScope scope, AudioUnitElement element)
{
    ResetArgs args{scope, element};
    return call(instance, Selector::reset, &args);
}

OSStatus AudioUnitRender(ComponentInstance instance, AudioUnitRenderActionFlags* ioActionFlags,
                         const AudioTimeStamp* timeStamp, uint32_t outputBusNumber, uint32_t numberFrames,
                         AudioBufferList* ioData)
{
    RenderArgs args{ioActionFlags, timeStamp, outputBusNumber, numberFrames, ioData};
    return call(instance, Selector::render, &args);
}

OSStatus MusicDeviceMIDIEvent(ComponentInstance instance, uint32_t status, uint32_t data1, uint32_t data2,
                              uint32_t offsetSampleFrame)
{
    MIDIEventArgs args{status, data1, data2, offsetSampleFrame};
    return call(instance, Selector::midiEvent, &args);
}

OSStatus MusicDeviceSysEx(ComponentInstance instance, const uint8_t* data, uint32_t length)
{
    SysExArgs args{data, length};
    return call(instance, Selector::sysEx, &args);
}
} // namespace au
