#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The component an Audio Unit view shows: its only child is the processor's editor, which it owns. It
// follows the editor's size, never below 32 x 32, and tells the native view the editor's own size.
class EditorCompHolder : public juce::Component, public juce::ComponentListener
{
public:
    static constexpr int minimumSize = 32;

    // Takes the editor (not null).
    explicit EditorCompHolder(juce::AudioProcessorEditor* editor);
    ~EditorCompHolder() override;

    // The editor while it is still this holder's child, else null.
    juce::AudioProcessorEditor* getEditor() const;

    // Called with the editor's width and height whenever the editor is resized; the native view takes
    // that size.
    std::function<void(int width, int height)> onEditorResized;

    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged(juce::Component& component) override;

private:
    juce::Component::SafePointer<juce::Component> editor;

    JUCE_DECLARE_NON_COPYABLE(EditorCompHolder)
};
