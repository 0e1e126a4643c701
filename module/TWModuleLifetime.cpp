#include "module/TWModuleLifetime.h"

#include "foundation/TWModuleObjects.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <pthread.h>

namespace
{
std::atomic<bool> juceLeftInParent{false};

// JUCE runs (its message manager exists) from the first effect made until the last is closed.
bool juceRuns() { return juce::MessageManager::getInstanceWithoutCreating() != nullptr; }

void noteForkedChild()
{
    if (juceRuns())
        juceLeftInParent.store(true);
}

struct ModuleLifetime
{
    ModuleLifetime() { pthread_atfork(nullptr, nullptr, noteForkedChild); }

    // At unload, after every other static object of the module is gone, what the code made on first use
    // goes too. Not while an effect is open: then the host is ending the process, and its threads may still
    // run our code.
    ~ModuleLifetime()
    {
        if (!juceRuns())
            TWModuleObjects::releaseAll();
    }
};

__attribute__((init_priority(101))) ModuleLifetime lifetime;
} // namespace

bool TWModuleLifetime::canMakeEffects() { return !juceLeftInParent.load(); }
