/*
 * Makes the editor view for an Audio Unit and takes it down again. createForAudioUnit reads the
 * processor and adapter pointers from the unit, has the processor make an editor, and wraps it in
 * an EditorCompHolder whose resizes update the stored bounds. Construction registers the view with
 * JuceAUInstances and destruction unregisters it. The editor goes in deleteEditor, which runs at
 * destruction or earlier when filterBeingDeleted names this view's adapter.
 */
#include "plugin/JuceAUViewController.h"

#include "platform/au/ComponentManager.h"
#include "plugin/JuceAU.h"

std::unique_ptr<JuceAUViewController> JuceAUViewController::createForAudioUnit(au::ComponentInstance unit)
{
    JuceAU::ProcessorPointers pointers{nullptr, nullptr};
    // In and out: the unit must fill exactly the struct's size, or the answer is refused.
    uint32_t size = sizeof(pointers);
    if (au::AudioUnitGetProperty(unit, JuceAU::processorPointerProperty, au::Scope::global, 0, &pointers,
                                 &size) != au::Err::none ||
        size != sizeof(pointers) || pointers.processor == nullptr)
        return nullptr;

    auto* editor = pointers.processor->createEditorIfNeeded();
    if (editor == nullptr)
        return nullptr;
    return std::make_unique<JuceAUViewController>(pointers.processor, pointers.adapter, editor);
}

JuceAUViewController::JuceAUViewController(juce::AudioProcessor* p, JuceAU* a,
                                           juce::AudioProcessorEditor* editor)
    : processor(p), adapter(a), viewBounds(0, 0, editor->getWidth(), editor->getHeight())
{
    auto* h = new EditorCompHolder(editor);
    // Runs only while the holder lives, and deleteEditor removes the holder before this controller
    // is destroyed.
    h->onEditorResized = [this](int w, int height) { viewBounds = {0, 0, w, height}; };
    holder = h;
    JuceAUInstances::viewOpened(this);
    h->setVisible(true);
}

JuceAUViewController::~JuceAUViewController()
{
    deleteEditor();
    // The last of the adapters and views shuts the GUI library down.
    JuceAUInstances::viewClosed(this);
}

void JuceAUViewController::filterBeingDeleted(JuceAU* closing)
{
    if (closing == adapter)
        deleteEditor();
}

void JuceAUViewController::deleteEditor()
{
    if (auto* h = holder.getComponent())
    {
        if (auto* editor = h->getEditor(); editor != nullptr && JuceAUInstances::isAdapterAlive(adapter))
            processor->editorBeingDeleted(editor);
        delete h;
    }
    // Null afterwards, so a second call (after filterBeingDeleted, then from the destructor) does
    // nothing.
    holder = nullptr;
}
