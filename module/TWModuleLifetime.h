#pragma once

// What the module does beside its entry points when it is loaded, when the host forks and when it is
// unloaded.
class TWModuleLifetime
{
public:
    // False in a child process forked while an effect was open: JUCE's message thread stayed in the parent,
    // and making an effect would wait for it for ever, so the entry points make none there.
    static bool canMakeEffects();
};
