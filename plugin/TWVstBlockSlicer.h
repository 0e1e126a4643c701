#pragma once

// The VST 2.4 effect structure (pluginterfaces/vst2.x/aeffectx.h). Only declared here: JUCE's wrapper,
// which includes this header, reads the interface inside a namespace of its own.
struct AEffect;

// Stands between a VST 2.4 host and an effect's own dispatcher and process calls, so that whatever the host
// does reaches the effect in a shape it takes:
// - a block size announced as 0 or less is passed on as the processor's default host block, one above the
//   processor's largest buffer as that buffer;
// - a block longer than the block size passed on reaches the effect in slices of at most that size, with
//   the buffer pointers advanced (JUCE's wrapper copies each block into scratch channels that it sizes
//   from the announcement whenever outputs are shared or missing);
// - a null input reads silence, and a null array of inputs or outputs counts as all of them null.
// Until the host announces a size, the effect is set for the default host block.
class TWVstBlockSlicer
{
public:
    // Puts the slicer in front of the effect and returns it (null stays null). On the host's thread, before
    // the host sees the effect.
    static AEffect* install(AEffect* effect);
};
