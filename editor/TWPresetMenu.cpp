/*
 * Builds the preset and scale popup menus from the folders of a replaceable environment, and
 * carries out whatever the user picks. Each build fills a Model in which addItem takes the next
 * menu id from the text count, so texts and files line up with ids. presetChosen and scaleChosen
 * map an id back to a file index through firstPresetId or firstScaleId, and hand the file to the
 * processor. Save-as runs a file chooser asynchronously; when a shortened name is already taken,
 * it queues a second chooser at that name.
 */
#include "editor/TWPresetMenu.h"

#include "editor/TWPluginEditor.h"
#include "plugin/TWPluginProcessor.h"
#include "plugin/TWXmlTextScanner.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWTextButton.h"

#include <cstdio>

namespace
{
// Shared by every build and choice; setEnvironment replaces it wholesale, and the default is built
// once when the program starts.
TWPresetMenu::Environment environment = TWPresetMenu::defaultEnvironment();

void addItem(TWPresetMenu::Model& model, juce::PopupMenu& menu, const juce::String& text)
{
    // The text is added first, so the id is the new count: the first item gets 1, and item n has
    // text index n - 1.
    model.texts.add(text);
    menu.addItem(model.texts.size(), text);
}

void setButtonText(TWTextButton* button, const juce::String& text)
{
    if (button != nullptr)
    {
        button->setButtonText(text);
        button->repaint();
    }
}
} // namespace

TWPresetMenu::Environment TWPresetMenu::defaultEnvironment()
{
    Environment e;
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // With no home folder, userPresets stays an empty File, and buildPresetMenu then leaves out
    // the user section.
    if (home.exists())
        e.userPresets = home.getChildFile("Library/Audio/Presets/Tessaro Works/Zindra");
    e.systemPresets = juce::File("/Library/Audio/Presets/Tessaro Works/Zindra");
    e.scales = TWPluginProcessor::defaultScalesFolder();
    // Captureless lambdas, so they convert to the plain function pointers that Environment holds.
    e.copyText = [](const juce::String& text) { juce::SystemClipboard::copyTextToClipboard(text); };
    // No more than a state may hold.
    e.pasteText = [] { return TWClipboardText::read(TWXmlTextScanner::maxBytes); };
    return e;
}

void TWPresetMenu::setEnvironment(const Environment& e) { environment = e; }

const TWPresetMenu::Environment& TWPresetMenu::getEnvironment() { return environment; }

void TWPresetMenu::listFolder(const juce::File& folder, const juce::String& extension, juce::PopupMenu& menu,
                              Model& model)
{
    // One level only, hidden entries skipped, in the order findChildFiles returns them; nothing
    // here sorts.
    const auto children = folder.findChildFiles(
        juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*");
    for (const auto& child : children)
    {
        if (child.isDirectory())
        {
            // A dot in a folder's name is part of it, not an extension.
            const auto name = child.getFileName();
            juce::PopupMenu subMenu;
            // Inside a sub-folder only matching files count; deeper folders are not listed.
            const auto inner = child.findChildFiles(
                juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*");
            for (const auto& file : inner)
                if (file.hasFileExtension(extension))
                {
                    // A sub-menu's items take their ids before the sub-folder entry is added, so
                    // ids and files stay in the same order.
                    addItem(model, subMenu, file.getFileNameWithoutExtension());
                    model.files.add(file);
                }
            // Enabled even when empty (the library's addSubMenu would grey it out).
            juce::PopupMenu::Item item(name);
            item.subMenu = std::make_unique<juce::PopupMenu>(std::move(subMenu));
            // The entry keeps item id 0, so it is never a choice itself.
            item.isEnabled = true;
            menu.addItem(std::move(item));
        }
        else if (child.hasFileExtension(extension))
        {
            addItem(model, menu, child.getFileNameWithoutExtension());
            model.files.add(child);
        }
    }
}

TWPresetMenu::Model TWPresetMenu::buildPresetMenu()
{
    Model model;
    addItem(model, model.menu, "Copy to clipboard");
    addItem(model, model.menu, "Paste from clipboard");
    addItem(model, model.menu, "Save as...");

    const auto& user = environment.userPresets;
    const auto& system = environment.systemPresets;
    // An empty File, as a test environment may give, counts as missing.
    const bool systemExists = system != juce::File() && system.exists();
    // Printed at every build, found or not.
    std::printf("system path: %s\n%s", system.getFullPathName().toRawUTF8(),
                systemExists ? "OK.\n" : "error: can't find factory presets directory!\n");
    std::fflush(stdout);

    if (user != juce::File() && user.exists())
    {
        model.menu.addSeparator();
        listFolder(user, presetExtension, model.menu, model);
    }
    if (systemExists)
    {
        model.menu.addSeparator();
        listFolder(system, presetExtension, model.menu, model);
    }
    return model;
}

TWPresetMenu::Model TWPresetMenu::buildScaleMenu()
{
    Model model;
    // Takes id 1, defaultScaleId; the first scale file then gets 2, firstScaleId.
    addItem(model, model.menu, defaultScaleName);
    if (environment.scales != juce::File() && environment.scales.exists())
        listFolder(environment.scales, scaleExtension, model.menu, model);
    return model;
}

void TWPresetMenu::presetChosen(TWPluginEditor& editor, const Model& model, int id)
{
    auto& processor = editor.getProcessor();
    // Id 0, a dismissed menu, matches no branch, since it is below firstPresetId.
    if (id == copyId)
    {
        juce::String text;
        processor.getStateAsText(text);
        // A test environment may leave copyText null; the state is then read but goes nowhere.
        if (environment.copyText != nullptr)
            environment.copyText(text);
    }
    else if (id == pasteId)
    {
        // The processor takes outside text as it takes a host's state: text that does not parse, or holds
        // another element, changes nothing.
        if (environment.pasteText == nullptr)
            return;
        const auto pasted = environment.pasteText();
        // Any other kind is reported and left unpasted: too large, or otherwise nothing to paste.
        if (pasted.kind == TWClipboardText::Kind::text)
            processor.setStateFromText(pasted.text);
        else
        {
            std::printf("TWPresetMenu::presetChosen: %s\n", pasted.kind == TWClipboardText::Kind::tooLarge
                                                                ? "clipboard text too large to paste!"
                                                                : "nothing to paste!");
            std::fflush(stdout);
        }
    }
    else if (id == saveAsId)
    {
        // The dialog starts at the user folder, which is an empty File when there was no home
        // folder.
        launchSaveAs(editor, environment.userPresets);
    }
    else if (id >= firstPresetId)
    {
        // Example: id 4 gives index 0, the first file listed. An id beyond the files passes an
        // empty File on.
        const int index = id - firstPresetId;
        processor.notifyListeners(0, juce::isPositiveAndBelow(index, model.files.size()) ? model.files[index]
                                                                                         : juce::File());
    }
}

void TWPresetMenu::scaleChosen(TWPluginEditor& editor, const Model& model, int id)
{
    // 0 means the menu was dismissed.
    if (id <= 0)
        return;
    auto& processor = editor.getProcessor();
    juce::String name, folderName;
    if (id == defaultScaleId)
    {
        // The default scale has no file, so folderName stays empty.
        processor.setDefaultScale();
        name = defaultScaleName;
    }
    else
    {
        // Example: id 2 gives files[0].
        const int index = id - firstScaleId;
        const auto file =
            juce::isPositiveAndBelow(index, model.files.size()) ? model.files[index] : juce::File();
        // A file that is not a scale changes nothing, the names shown included.
        if (!processor.loadScale(file))
            return;
        name = file.getFileNameWithoutExtension();
        // For a scale at the top of the scales folder, this is that folder's own name.
        folderName = file.getParentDirectory().getFileName();
    }
    editor.scaleName = name;
    editor.scaleDir = folderName;
    setButtonText(editor.scaleButton, name);
}

juce::File TWPresetMenu::presetFileFor(const juce::File& chosen)
{
    const auto name = chosen.getFileNameWithoutExtension();
    // The limit is 22, which leaves 9 characters for ".aupreset". Example: "Pad.txt" becomes
    // "Pad.aupreset", while a 25-character name keeps its first 22 characters plus the extension.
    if (name.length() <= maxPresetNameLength)
        return chosen.withFileExtension(presetExtension);
    return chosen.getParentDirectory().getChildFile(name.substring(0, maxPresetNameLength) + presetExtension);
}

TWPresetMenu::SaveResult TWPresetMenu::saveAs(TWPluginEditor& editor, const juce::File& chosen)
{
    const auto file = presetFileFor(chosen);
    // A name that is not shortened was covered by the dialog's own overwrite warning.
    const bool shortened = chosen.getFileNameWithoutExtension().length() > maxPresetNameLength;
    if (shortened && file.exists())
        return SaveResult::nameTaken;

    // Taken from the file, so the shortened name is the one stored and shown.
    const auto name = file.getFileNameWithoutExtension();
    editor.presetName = name;
    editor.getProcessor().setPresetName(name);
    setButtonText(editor.presetButton, name);
    // The file itself is not written here; it goes to the processor's listeners with code 1, and
    // the result is saved regardless.
    editor.getProcessor().notifyListeners(1, file);
    return SaveResult::saved;
}

void TWPresetMenu::launchSaveAs(TWPluginEditor& editor, const juce::File& start)
{
    // The dialog's buttons and background in the theme.
    auto* laf = TWLookAndFeel::getInstance();
    editor.setColour(juce::TextButton::buttonColourId,
                     laf->findColour(TWLookAndFeel::backgroundHighColourId));
    editor.setColour(juce::TextButton::textColourOffId, laf->findColour(TWLookAndFeel::outlineColourId));
    editor.setColour(juce::AlertWindow::backgroundColourId,
                     laf->findColour(TWLookAndFeel::backgroundLowColourId));

    // Held by the editor so that it lives until the async callback; each launch replaces, and so
    // destroys, any earlier chooser.
    editor.fileChooser = std::make_unique<juce::FileChooser>("Save preset as...", start, "*.aupreset", true);
    juce::Component::SafePointer<TWPluginEditor> safe(&editor);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                      juce::FileBrowserComponent::warnAboutOverwriting;
    editor.fileChooser->launchAsync(flags,
                                    [safe](const juce::FileChooser& chooser)
                                    {
                                        const auto chosen = chooser.getResult();
                                        // An empty result means nothing was chosen.
                                        if (safe == nullptr || chosen == juce::File())
                                            return;
                                        if (saveAs(*safe, chosen) == SaveResult::nameTaken)
                                        {
                                            // Ask again at the shortened name, once this dialog is gone, so
                                            // that overwriting it is the user's own choice.
                                            const auto again = presetFileFor(chosen);
                                            // The second dialog opens at the shortened file, so
                                            // the overwrite warning now names the file that would
                                            // be replaced.
                                            juce::MessageManager::callAsync(
                                                [safe, again]
                                                {
                                                    // The editor may have closed before this runs.
                                                    if (safe != nullptr)
                                                        launchSaveAs(*safe, again);
                                                });
                                        }
                                    });
}
