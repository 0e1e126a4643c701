/*
 * Keeps the process-wide lists of live adapters and views under the recursive component mutex.
 * Every open runs the start check before adding, and every close runs the stop check after
 * removing, so the GUI layer starts only when both lists were empty and stops only when both
 * become empty.
 */
#include "plugin/JuceAUInstances.h"

#include "platform/au/ComponentManager.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Guarded by au::componentMutex().
juce::Array<JuceAU*> adapters;
juce::Array<JuceAUViewHook*> views;
JuceAUInstances::GuiLayer guiLayer = JuceAUInstances::defaultGuiLayer();

void startGuiIfFirst()
{
    if (adapters.isEmpty() && views.isEmpty())
    {
        if (guiLayer.loadApplicationSupport != nullptr)
            guiLayer.loadApplicationSupport();
        if (guiLayer.initialise != nullptr)
            guiLayer.initialise();
    }
}

void stopGuiIfLast()
{
    if (adapters.isEmpty() && views.isEmpty() && guiLayer.shutdown != nullptr)
        guiLayer.shutdown();
}
} // namespace

// loadApplicationSupport stays null here, so startGuiIfFirst skips it.
JuceAUInstances::GuiLayer JuceAUInstances::defaultGuiLayer()
{
    GuiLayer layer;
    // Linux has no application support to load; the GUI library is JUCE's.
    layer.initialise = [] { juce::initialiseJuce_GUI(); };
    layer.shutdown = [] { juce::shutdownJuce_GUI(); };
    return layer;
}

void JuceAUInstances::setGuiLayer(const GuiLayer& layer)
{
    // A new layer only affects later start and stop decisions; a layer that is already running is
    // not restarted.
    const Lock lock(au::componentMutex());
    guiLayer = layer;
}

void JuceAUInstances::adapterOpened(JuceAU* adapter)
{
    const Lock lock(au::componentMutex());
    startGuiIfFirst();
    adapters.addIfNotAlreadyThere(adapter);
}

void JuceAUInstances::adapterClosing(JuceAU* adapter)
{
    const Lock lock(au::componentMutex());
    // Walks from last to first and checks the bound again each time, because a view's callback can
    // re-enter under the recursive lock and shrink the views list.
    for (int i = views.size(); --i >= 0;)
        if (i < views.size())
            views.getUnchecked(i)->filterBeingDeleted(adapter);
}

void JuceAUInstances::adapterClosed(JuceAU* adapter)
{
    const Lock lock(au::componentMutex());
    // Closing an unknown or already-closed adapter returns early, so a duplicate close cannot shut
    // the GUI down twice.
    if (!adapters.contains(adapter))
        return;
    adapters.removeFirstMatchingValue(adapter);
    stopGuiIfLast();
}

bool JuceAUInstances::isAdapterAlive(const JuceAU* adapter)
{
    const Lock lock(au::componentMutex());
    // The const_cast is only needed because contains takes the element type; nothing is modified.
    return adapters.contains(const_cast<JuceAU*>(adapter));
}

int JuceAUInstances::numAdapters()
{
    const Lock lock(au::componentMutex());
    return adapters.size();
}

void JuceAUInstances::viewOpened(JuceAUViewHook* view)
{
    const Lock lock(au::componentMutex());
    startGuiIfFirst();
    views.addIfNotAlreadyThere(view);
}

void JuceAUInstances::viewClosed(JuceAUViewHook* view)
{
    const Lock lock(au::componentMutex());
    if (!views.contains(view))
        return;
    views.removeFirstMatchingValue(view);
    stopGuiIfLast();
}

int JuceAUInstances::numViews()
{
    const Lock lock(au::componentMutex());
    return views.size();
}
