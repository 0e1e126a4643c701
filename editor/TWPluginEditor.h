#pragma once

#include "dsp/procs/arith/TWProcMatrix.h"
#include "editor/TWWindowSystem.h"
#include "foundation/TWSymbol.h"
#include "widgets/TWMultiButton.h"
#include "widgets/TWMultiSlider.h"
#include "widgets/TWPatcherListener.h"
#include "widgets/TWPolyline.h"
#include "widgets/TWSignalViewer.h"
#include "widgets/TWSliderListener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class TWButton;
class TWEnvelope;
class TWLabel;
class TWOutlet;
class TWPatcher;
class TWPluginProcessor;
class TWScope;
class TWSeparator;
class TWSignal;
class TWSlider;
class TWStepDisplay;
class TWTextButton;

// One widget element that shows a parameter. The update shows a value without notifying anyone, so a
// value that comes from the processor never travels back to the host.
struct TWParamBinding
{
    using Update = void (*)(juce::Component* widget, float value, int element);

    juce::Component* widget = nullptr;
    int element = 0;
    Update update = nullptr;
};

// One viewer of a published signal, with the buffer the signal is read into on every refresh.
struct TWSignalBinding
{
    TWSignalViewer* viewer = nullptr;
    std::shared_ptr<TWSignal> buffer;
    int length = 0;
};

// The plug-in's general editor: owns widgets bound by name to the processor's published parameters and
// signals, follows the processor's change queue, animates the signal widgets from its refresh timer and
// turns widget edits into host-notified parameter changes. A product editor derives from it, builds its
// widgets with the factories below, sizes itself and starts the timer. Message thread only.
class TWPluginEditor : public juce::AudioProcessorEditor,
                       public juce::ChangeListener,
                       public juce::Button::Listener,
                       public TWSliderListener,
                       public TWMultiSliderListener,
                       public TWMultiButtonListener,
                       public TWPatcherListener,
                       public juce::Timer
{
public:
    static constexpr int maxCodesPerDrain = 128;
    static constexpr int refreshIntervalMs = 33;

    explicit TWPluginEditor(TWPluginProcessor* processor);
    ~TWPluginEditor() override;

    TWPluginProcessor& getProcessor() const { return twProcessor; }

    // --- Following the processor.
    // Handles up to 128 codes of the change queue; after codes were dropped, every value first.
    void readParameterChanges();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    // One refresh: a window another client destroyed is left first, a drag whose release will not come
    // ends, then animated viewers, the queue and the pending repaints.
    void timerCallback() override;
    // Ends a dial's drag whose release will not come: the button was let go out of the window's sight.
    // The window system is asked (on X a round trip) only when no event of the press came since the last
    // tick: each one showed the button held.
    void endUnreleasedGestures();
    // The host's toolkit destroyed the window it gave the editor, which took the editor's window along:
    // the editor leaves its place on JUCE's desktop without a request about that window, and a drag in
    // progress ends. What the host does next (idle, close) then asks nothing about the window.
    void leaveVanishedWindow();
    // Shows a value in every widget element bound to the name; a value that is not a number is dropped.
    void setParameterValue(TWSymbol name, float value);
    // Reads the published signal into each viewer bound to the name.
    void updateSignalViewers(TWSymbol name);
    void widgetsLookAndFeelChanged();
    // Writes one line describing the host's position to standard output.
    void printHostPosition(const juce::AudioPlayHead::CurrentPositionInfo& position);
    static juce::String formatHostPosition(const juce::AudioPlayHead::CurrentPositionInfo& position);

    // --- Component.
    void paint(juce::Graphics& g) override;
    void resized() override {}
    // The editor's window takes no keys nor the keyboard focus, leaves nothing behind and is watched for
    // its destruction by another client (TWWindowSystem.h).
    void parentHierarchyChanged() override;
    bool keyPressed(const juce::KeyPress&) override { return false; }
    bool keyStateChanged(bool) override { return false; }

    // --- Edits from the widgets.
    void sliderValueChanged(TWSlider* slider) override;
    void sliderDragStarted(TWSlider* slider) override;
    void sliderDragEnded(TWSlider* slider) override;
    void multiSliderValueChanged(TWMultiSlider* multiSlider) override;
    void multiButtonValueChanged(TWMultiButton* multiButton) override;
    void buttonClicked(juce::Button* button) override;
    void setParameterFromButton(juce::Button* button);
    // The preset and scale menus, opened by presetButton and scaleButton (TWPluginEditorMenus.cpp).
    void showPresetMenu();
    void showScaleMenu();
    // While a menu is open the editor's window takes the keys typed over it, which JUCE hands to the menu;
    // once the menu has closed, they reach the host again (TWWindowSystem.h).
    void menuClosed();
    // Patch-cord edits go straight to every matrix proc of the graph.
    // A cord runs from an outlet (a matrix input) to a dial (a matrix output).
    void patchCordsCleared(TWPatcher* patcher) override;
    void patchCordAdded(TWPatcher* patcher, int input, int output) override;
    void patchCordRemoved(TWPatcher* patcher, int input, int output) override;

    // --- Factories. Coordinates are design points; each factory says how the bounds follow.
    TWSlider* makeKnob(const char* text, TWSymbol name, juce::Colour colour, int x, int y, int sizeIndex,
                       TWSymbol signalName);
    TWSlider* makeVerticalSlider(const char* text, TWSymbol name, float low, float high, float interval,
                                 juce::Colour colour, int x, int y, int h);
    TWSlider* makeHorizontalSlider(const char* text, TWSymbol name, float low, float high, float interval,
                                   juce::Colour colour, float x, int y, float w, TWSymbol signalName);
    TWButton* makeToggleButton(const char* text, TWSymbol name, int x, int y, juce::Colour colour,
                               int radioGroup, bool initiallyOn);
    TWButton* makeButton(const juce::Image& image, TWSymbol name, int x, int y, int w, int h,
                         juce::Colour colour, int radioGroup, bool initiallyOn);
    TWMultiSlider* makeMultiSlider(TWSymbol name, int count, int x, int y, int w, int h, juce::Colour colour);
    TWMultiButton* makeMultiButton(TWSymbol name, int count, int x, int y, int w, int h, juce::Colour colour);
    TWEnvelope* makeEnvelope(TWSymbol name, int x, int y, int w, int h);
    TWStepDisplay* makeStepDisplay(TWSymbol signalName, int count, int x, int y, int w, int h,
                                   juce::Colour colour);
    TWSlider* makePatcherDial(TWSymbol name, bool bipolar, int x, int y, TWPatcher* patcher,
                              bool addToPatcher);
    TWOutlet* makeOutlet(TWSymbol signalName, int x, int y, juce::Colour colour, TWPatcher* patcher,
                         int index);
    // Adds a patcher made by the product editor; the product editor also sets it as the editor's patcher.
    void addPatcher(TWPatcher* newPatcher);
    void setPatcher(TWPatcher* newPatcher) { patcher = newPatcher; }
    TWPatcher* getPatcher() const { return patcher; }
    // Registers a scope (made and owned by the caller until now) as the viewer of the signal.
    TWScope* addSignalViewer(TWScope* scope, TWSymbol signalName);

    TWLabel* makeLabel(const char* text, int x, int y);
    TWLabel* makeLabelInRect(const char* text, int x, int y, int w, int h, int fontIndex);
    TWLabel* makeLabelInRectAlt(const char* text, int x, int y, int w, int h, int fontIndex);
    TWSeparator* makeSeparator(int x, int y, int w, int h);
    void addImageFromMemory(TWSymbol name, const void* data, int size);
    const juce::Image& getImage(TWSymbol name) { return images[name]; }
    void addBackgroundLine(juce::Point<float> p1, juce::Point<float> p2, float thickness, bool arrowhead);
    void addBackgroundLine(juce::Point<float> p1, juce::Point<float> p2, juce::Point<float> p3,
                           float thickness, bool arrowhead);
    void addBackgroundLine(juce::Point<float> p1, juce::Point<float> p2, juce::Point<float> p3,
                           juce::Point<float> p4, float thickness, bool arrowhead);
    void addBackgroundBrackets(float thickness, int x, int y, int w, int h);
    static void widenComponent(juce::Component* component, int amount);
    static void heightenComponent(juce::Component* component, int amount);

    // --- Observers (tests, product editors).
    const std::vector<juce::Component*>& getWidgets() const { return widgets; }
    TWSymbol getWidgetParam(juce::Component* widget) { return widgetParams[widget]; }
    TWSymbol getWidgetSignal(juce::Component* widget) { return widgetSignals[widget]; }
    const std::vector<TWParamBinding>& getParamBindings(TWSymbol name) { return paramBindings[name]; }
    const std::vector<TWSignalBinding>& getSignalBindings(TWSymbol name) { return signalBindings[name]; }
    const juce::String& getPresetName() const { return presetName; }
    const juce::String& getScaleName() const { return scaleName; }
    const TWMatrixConnectionList& getConnections() const { return *connections; }
    const juce::AudioPlayHead::CurrentPositionInfo& getHostPosition() const { return hostPosition; }

    // The five ways a bound widget element shows a value.
    static void updateSlider(juce::Component* widget, float value, int element);
    static void updateMultiSlider(juce::Component* widget, float value, int element);
    static void updateMultiButton(juce::Component* widget, float value, int element);
    static void updateEnvelope(juce::Component* widget, float value, int element);
    static void updateToggleButton(juce::Component* widget, float value, int element);

protected:
    void bindParameter(juce::Component* widget, TWSymbol name, TWParamBinding::Update update, int element);
    void bindSignal(juce::Component* widget, TWSignalViewer* viewer, TWSymbol name, int length, int animate);
    // The declared parameter's range for a slider: the full record (dials) or low, high and interval
    // with the log flag (patcher dials and linear sliders).
    bool applyParameterRange(TWSlider* slider, TWSymbol name, bool keepThreshold);
    void sendParameter(int index, float value);
    int indexOf(TWSymbol name);
    void readConnections();
    // Shows what one change-queue code says changed; unknown codes do nothing.
    void showChange(int code);

    TWTextButton* presetButton = nullptr;
    TWTextButton* scaleButton = nullptr;
    std::map<TWSymbol, juce::Image> images;
    TWPatcher* patcher = nullptr;
    std::vector<juce::Component*> widgets;
    std::map<juce::Component*, TWSymbol> widgetParams;
    std::map<juce::Component*, TWSymbol> widgetSignals;
    std::map<TWSymbol, std::vector<TWParamBinding>> paramBindings;
    std::map<TWSymbol, std::vector<TWSignalBinding>> signalBindings;
    juce::AudioPlayHead::CurrentPositionInfo hostPosition;
    std::vector<std::unique_ptr<TWPolyline>> backgroundLines;
    int patcherInputCount = 0;
    // Large (2 KB): kept off the stack and out of the editor object's inline size.
    std::unique_ptr<TWMatrixConnectionList> connections;
    juce::String presetName;
    juce::String scaleName;
    juce::String scaleDir;
    // The preset file chooser, alive while it is shown.
    std::unique_ptr<juce::FileChooser> fileChooser;
    // The window of the preset or scale menu while it is open: it closes with the editor.
    juce::Component::SafePointer<juce::Component> openMenu;
    // The editor's window as settled, with what goes with it (TWWindowSystem.h).
    TWEditorWindow settledWindow;
    // Whether JUCE forgot the window another client destroyed, and whether the editor left it.
    bool windowForgotten = false, windowLeft = false;
    // Looks for the window's destruction before each of JUCE's own paints of it, which come from JUCE's
    // timer, not from the editor's refresh: JUCE then paints nothing into it where that can be held back.
    struct PaintWatch : juce::ComponentPeer::VBlankListener
    {
        explicit PaintWatch(TWPluginEditor& e) : editor(e) {}
        void onVBlank() override;
        TWPluginEditor& editor;
    };
    PaintWatch paintWatch{*this};
    juce::ComponentPeer* watchedPeer = nullptr;
    void watchPaints(juce::ComponentPeer* peer);

private:
    friend class TWPresetMenu;
    TWPluginProcessor& twProcessor;
    TWSymbol patchNumSymbol;
    TWSymbol patchAnimSymbol;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWPluginEditor)
};
