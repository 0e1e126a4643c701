/*
 * Holds a processor editor as this component's only child and follows its size. The constructor
 * takes the editor's size, shows it and starts listening to it. Each resize of the editor sets the
 * holder to that size, clamped to minimumSize, and passes the unclamped size to onEditorResized.
 * Once the editor is no longer this holder's child, the listener is removed and getEditor returns
 * null.
 */
#include "plugin/EditorCompHolder.h"

EditorCompHolder::EditorCompHolder(juce::AudioProcessorEditor* e) : editor(e)
{
    setSize(e->getWidth(), e->getHeight());
    addAndMakeVisible(e);
    e->addComponentListener(this);
    setWantsKeyboardFocus(false);
}

EditorCompHolder::~EditorCompHolder()
{
    // No size callbacks while the editor goes.
    if (editor != nullptr)
        editor->removeComponentListener(this);
    // Deletes the editor if it is still a child; the SafePointer then reads null.
    deleteAllChildren();
}

juce::AudioProcessorEditor* EditorCompHolder::getEditor() const
{
    if (editor == nullptr || editor->getParentComponent() != this)
        return nullptr;
    return dynamic_cast<juce::AudioProcessorEditor*>(editor.getComponent());
}

void EditorCompHolder::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (!wasResized)
        return;
    // Example: an editor resized to 20 x 400 leaves the holder at 32 x 400, while onEditorResized
    // still gets 20 x 400.
    const int w = juce::jmax(minimumSize, component.getWidth());
    const int h = juce::jmax(minimumSize, component.getHeight());
    if (getWidth() != w || getHeight() != h)
        setSize(w, h);
    if (onEditorResized)
        onEditorResized(component.getWidth(), component.getHeight());
}

void EditorCompHolder::componentParentHierarchyChanged(juce::Component& component)
{
    if (component.getParentComponent() != this)
        component.removeComponentListener(this);
}
