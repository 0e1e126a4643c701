/*
 * Builds the product's window on the shared plugin editor. It sets the theme colours on the shared
 * look-and-feel and loads the masthead image. It then places widgets through the base class's
 * factories, which bind them to parameters and signals by name, and starts the base class's
 * refresh timer. paint lays the theme's vertical gradient under whatever the base class draws.
 */
#include "editor/QuorvelEditor.h"

#include "plugin/TWPluginProcessor.h"
#include "widgets/TWButton.h"
#include "widgets/TWLabel.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWScope.h"

#include <TWResources.h>

QuorvelEditor::QuorvelEditor(TWPluginProcessor* processor) : TWPluginEditor(processor)
{
    // Runs first, since makeLabel and makeLabelInRect copy the text colour from the look-and-feel
    // when they create a label.
    applyTheme();
    addImageFromMemory("masthead", TWResources::Masthead_gif, TWResources::Masthead_gifSize);

    auto* lf = TWLookAndFeel::getInstance();
    // The anim toggle and its label lie outside the window: "patch_anim" is no parameter of this product.
    animButton = makeToggleButton("", "patch_anim", 600, 14,
                                  lf->findColour(TWLookAndFeel::accentBlueColourId), 0, false);
    makeLabel("anim", 596, 13);
    makeSeparator(0, 32, editorWidth, 1);
    // A full-width strip above the separator at y 32, showing the masthead image instead of text.
    auto* masthead = makeLabelInRect("", 0, 0, editorWidth, 32, 1);
    masthead->setImage(getImage("masthead"));
    masthead->setImageMode(2);

    auto* scope = new TWScope({});
    addSignalViewer(scope, "out_to_scope");
    scope->setBounds(204, 48, 80, 32);
    scope->setColour(TWScope::traceColourId, dialColour());
    // After the placement, which builds the scope's proc and resets its range.
    scope->setRange(-0.666f, 0.666f, 0.01f);

    // Three dials bound by parameter name, all at size index 1, with no signal drawn on them.
    makeKnob("dry mix", "dry_mix", dialColour(), 16, 52, 1, {});
    makeKnob("wet mix", "wet_mix", dialColour(), 80, 52, 1, {});
    makeKnob("brightness", "brightness", dialColour(), 144, 52, 1, {});

    setSize(editorWidth, editorHeight);
    // The timer drives the base class's timerCallback, which leaves vanished windows, refreshes
    // the scope and drains parameter changes.
    startTimer(refreshIntervalMs);
    // The processor's start-up refresh is queued already: taken now, the first frame shows the current
    // values rather than those of the first tick.
    readParameterChanges();
}

void QuorvelEditor::applyTheme()
{
    auto* lf = TWLookAndFeel::getInstance();
    auto hsb = [](float h, float s, float b) { return juce::Colour(h, s, b, 1.0f); };
    lf->setColour(0x10a0005, hsb(0.58f, 0.16f, 0.81f));
    lf->setColour(0x10a000f, hsb(0.58f, 0.20f, 0.80f));
    lf->setColour(0x10a0004, hsb(0.58f, 0.25f, 0.95f));
    lf->setColour(0x10a0010, hsb(0.68f, 0.99f, 0.30f));
    lf->setColour(0x10a0001, hsb(0.68f, 0.99f, 0.20f));
    lf->setColour(0x10a0007, hsb(0.68f, 0.65f, 0.50f));
    lf->setColour(0x10a0006, hsb(0.58f, 0.10f, 0.00f));
    lf->setColour(0x10a000a, hsb(0.58f, 0.10f, 0.70f));
    lf->setColour(0x10a0008, juce::Colour(0xffc0c0bc));
    lf->setColour(0x10a0009, hsb(0.15f, 0.20f, 0.90f));
    lf->setColour(0x10a0002, juce::Colour(0xeeeeeeee));
    lf->setColour(0x10a0003, juce::Colour(0xcc666666));
    // The last four colours are mixed from colours set above, so they must stay after those sets;
    // a later change to the text or low colour leaves these mixes unchanged.
    const juce::Colour text = lf->findColour(0x10a0007);
    const juce::Colour low = lf->findColour(0x10a0004);
    const juce::Colour shade = hsb(0.68f, 0.45f, 0.20f);
    lf->setColour(0x10a000b, text.overlaidWith(low.withAlpha(0.5f)));
    lf->setColour(0x10a000c, low.overlaidWith(shade.withAlpha(0.5f)));
    lf->setColour(0x10a000d, low.overlaidWith(shade.withAlpha(0.7f)));
    lf->setColour(0x10a000e, low.overlaidWith(shade.withAlpha(0.99f)));
}

void QuorvelEditor::paint(juce::Graphics& g)
{
    auto* lf = TWLookAndFeel::getInstance();
    // A top-to-bottom gradient from the high to the low background colour; the base class then
    // draws its background lines over it.
    g.setGradientFill(juce::ColourGradient(lf->findColour(TWLookAndFeel::backgroundHighColourId), 0.0f, 0.0f,
                                           lf->findColour(TWLookAndFeel::backgroundLowColourId), 0.0f,
                                           (float)getHeight(), false));
    g.fillRect(0, 0, getWidth(), getHeight());
    TWPluginEditor::paint(g);
}

juce::AudioProcessorEditor* createPluginEditor(TWPluginProcessor* processor)
{
    return new QuorvelEditor(processor);
}

// Linking the editor library gives every processor the product's editor.
[[maybe_unused]] const bool editorFactoryInstalled =
    (TWPluginProcessor::setEditorFactory(&createPluginEditor), true);
