#pragma once

#include "dsp/engine/TWProcContainer.h"
#include "widgets/TWSignalViewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TWProcScope;

// A small oscilloscope of a published signal. Each block the editor reads goes through a private
// container holding one "scope" proc, which renders the trace into a one-byte-per-pixel image kept in
// its output signal; the widget draws that memory as an alpha mask in the trace colour and repaints
// only the rectangle the proc reports as changed. Message thread only.
class TWScope : public juce::Component, public TWSignalViewer
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x100a000,
        traceColourId = 0x100a001,
    };

    static constexpr int blockFrames = 512;

    explicit TWScope(const juce::String& name);
    ~TWScope() override;

    // Value range of the trace; needs the proc, so it has an effect only after the first resize, and
    // the next resize sets -1 to 1 again.
    void setRange(float min, float max, float interval);
    // Called when the scope is registered as the viewer of a signal.
    void setSignalSeen() { signalSeen = true; }

    // Connects on the first block, and again whenever another signal object arrives.
    void viewSignal(const TWSignal& signal, int voices) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    TWProcScope* getScopeProc() const;
    const juce::Image& getImage() const { return image; }
    bool isConnected() const { return lastSignal != nullptr; }
    // The rectangle the last drawing changed.
    juce::Rectangle<int> getDirtyRect() const { return dirtyRect; }

private:
    void buildContainer();
    void setProcParams();
    void connect(const TWSignal& signal);

    bool signalSeen = false;
    bool imageChanged = false;
    juce::Rectangle<int> dirtyRect;
    TWSignal* outputSignal = nullptr;
    const TWSignal* lastSignal = nullptr;
    float rangeMin = -1.0f, rangeMax = 1.0f, rangeInterval = 1.0f;
    std::unique_ptr<TWProcContainer> container;
    juce::Image image; // over the proc's output: released before the container

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWScope)
};
