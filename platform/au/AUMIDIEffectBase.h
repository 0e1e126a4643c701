#pragma once

#include "platform/au/AUEffectBase.h"

namespace au
{
// An effect that may take MIDI: channel messages and system-exclusive messages reach the two handlers,
// which by default ignore them.
class AUMIDIEffectBase : public AUEffectBase
{
public:
    explicit AUMIDIEffectBase(ComponentInstance instance) : AUEffectBase(instance) {}

    OSStatus MIDIEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetSampleFrame) override
    {
        return HandleMidiEvent(uint8_t(status & 0xf0), uint8_t(status & 0x0f), uint8_t(data1 & 0x7f),
                               uint8_t(data2 & 0x7f), offsetSampleFrame);
    }
    OSStatus SysEx(const uint8_t* data, uint32_t length) override { return HandleSysEx(data, length); }

    virtual OSStatus HandleMidiEvent(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t) { return Err::none; }
    virtual OSStatus HandleSysEx(const uint8_t*, uint32_t) { return Err::none; }
};
} // namespace au
