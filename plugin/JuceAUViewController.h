#pragma once

#include "platform/au/AUTypes.h"
#include "plugin/EditorCompHolder.h"
#include "plugin/JuceAUInstances.h"

#include <memory>

class JuceAU;

// What an Audio Unit view does apart from the windowing system's view class: finds the unit's processor
// through the adapter's processor-pointer property, holds its editor in an EditorCompHolder, drops the
// editor at once when its adapter goes first (telling the processor only while the adapter is alive), and
// counts as a live view, so the GUI library stays up until the last adapter or view is gone. The native
// view embeds getHolder() and takes getViewSize(). Message thread only.
class JuceAUViewController : public JuceAUViewHook
{
public:
    // The view of a unit, or null when the unit does not answer the processor-pointer property, names no
    // processor, or the processor gives no editor.
    static std::unique_ptr<JuceAUViewController> createForAudioUnit(au::ComponentInstance unit);

    // Takes the editor (not null), made by the processor's createEditorIfNeeded.
    JuceAUViewController(juce::AudioProcessor* processor, JuceAU* adapter,
                         juce::AudioProcessorEditor* editor);
    ~JuceAUViewController() override;

    void filterBeingDeleted(JuceAU* adapter) override;
    // Deletes the holder and the editor, telling the processor first while the adapter is alive.
    void deleteEditor();

    // Null once the editor is deleted.
    EditorCompHolder* getHolder() const { return holder.getComponent(); }
    // The native view's size: the editor's, following its resizes.
    juce::Rectangle<int> getViewBounds() const { return viewBounds; }

private:
    juce::AudioProcessor* processor;
    JuceAU* adapter;
    juce::Component::SafePointer<EditorCompHolder> holder;
    juce::Rectangle<int> viewBounds;

    JUCE_DECLARE_NON_COPYABLE(JuceAUViewController)
};
