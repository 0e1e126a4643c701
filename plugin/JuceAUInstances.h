#pragma once

class JuceAU;

// A view showing an Audio Unit's editor, told when its adapter goes away before it.
class JuceAUViewHook
{
public:
    virtual ~JuceAUViewHook() = default;
    virtual void filterBeingDeleted(JuceAU* adapter) = 0;
};

// The process-wide lists of live Audio Unit adapters and views, and the GUI layer they share: it is
// started when the first of them opens and shut down when the last one goes. The lists and that decision
// change only under the component mutex (au::componentMutex), which the entry points also hold while they
// create instances, so instances opened and closed on several threads start and stop the GUI layer once.
class JuceAUInstances
{
public:
    static void adapterOpened(JuceAU* adapter);
    // Tells every live view, last to first, that the adapter is going.
    static void adapterClosing(JuceAU* adapter);
    static void adapterClosed(JuceAU* adapter);
    static bool isAdapterAlive(const JuceAU* adapter);
    static int numAdapters();

    static void viewOpened(JuceAUViewHook* view);
    static void viewClosed(JuceAUViewHook* view);
    static int numViews();

    // How the GUI layer is started and stopped: the platform's application support is loaded, then the GUI
    // library is initialised; shut down after the last instance. Tests put counters in their place.
    struct GuiLayer
    {
        void (*loadApplicationSupport)() = nullptr;
        void (*initialise)() = nullptr;
        void (*shutdown)() = nullptr;
    };
    static GuiLayer defaultGuiLayer();
    static void setGuiLayer(const GuiLayer& layer);
};
