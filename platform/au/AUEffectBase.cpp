/*
 * Checks an effect's channel counts at initialisation and renders it: Render pulls input element 0
 * through the host's callback, checks the pulled list against the input format, then passes the
 * input and output lists to ProcessBufferLists, which units override. Cleanup and Reset do nothing
 * here.
 */
#include "platform/au/AUEffectBase.h"

namespace au
{
AUEffectBase::AUEffectBase(ComponentInstance instance) : AUBase(instance, 1, 1) {}

OSStatus AUEffectBase::Initialize()
{
    const auto ins = static_cast<int>(GetInput(0)->GetStreamFormat().channelsPerFrame);
    const auto outs = static_cast<int>(GetOutput(0)->GetStreamFormat().channelsPerFrame);
    const AUChannelInfo* configs = nullptr;
    const uint32_t n = SupportedNumChannels(&configs);
    // Without configurations, 2 input channels and 1 output channel are refused, while 2 and 2
    // pass.
    if (n == 0 || configs == nullptr)
        return ins == outs ? Err::none : Err::formatNotSupported;
    for (uint32_t i = 0; i < n; ++i)
    {
        // A configuration of {-1, 2} accepts 1 input and 2 outputs, because -1 matches any input
        // count.
        const bool inMatches = configs[i].inChannels < 0 || configs[i].inChannels == ins;
        const bool outMatches = configs[i].outChannels < 0 || configs[i].outChannels == outs;
        if (inMatches && outMatches)
            return Err::none;
    }
    return Err::formatNotSupported;
}

void AUEffectBase::Cleanup() {}

OSStatus AUEffectBase::Reset(AudioUnitScope, AudioUnitElement) { return Err::none; }

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                              uint32_t numberFrames)
{
    auto* input = GetInput(0);
    // A failed pull is returned unchanged, before the list is checked.
    const OSStatus pulled = input->PullInput(ioActionFlags, timeStamp, 0, numberFrames);
    if (pulled != Err::none)
        return pulled;
    // The host may have pointed the list at buffers of its own: they must still fit the format.
    if (!input->BufferListMatches(input->GetBufferList(), numberFrames))
        return Err::param;
    return ProcessBufferLists(ioActionFlags, input->GetBufferList(), GetOutput(0)->GetBufferList(),
                              numberFrames);
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList&,
                                          AudioBufferList&, uint32_t)
{
    // Unless a unit overrides this, every render ends with this result.
    return Err::unimplemented;
}
} // namespace au
