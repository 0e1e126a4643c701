#pragma once

#include "platform/au/AUBase.h"

namespace au
{
// An effect: one input and one output element. Each render pulls the input from the host's callback and
// hands both lists to ProcessBufferLists.
class AUEffectBase : public AUBase
{
public:
    explicit AUEffectBase(ComponentInstance instance);

    // Refuses (-10868) input and output channel counts that match none of SupportedNumChannels
    // (-1 in a configuration matches any count; without configurations the counts must be equal).
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                    uint32_t numberFrames) override;

    // Both lists match their element's format and hold numberFrames frames.
    virtual OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                        const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                        uint32_t numberFrames);
};
} // namespace au
