#pragma once

#include "editor/TWClipboardText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TWPluginEditor;

// The editor's preset and scale menus: built afresh from the preset and scale folders at every opening,
// shown asynchronously, and acted on when the user chooses. Building and acting are separate so that they
// work without showing anything. Message thread only.
class TWPresetMenu
{
public:
    // Menu ids of the fixed entries; preset file k has id firstPresetId + k, scale file k firstScaleId + k.
    enum Ids
    {
        copyId = 1,
        pasteId = 2,
        saveAsId = 3,
        firstPresetId = 4,
        defaultScaleId = 1,
        firstScaleId = 2,
    };
    static constexpr int menuItemHeight = 16;
    // A preset file name, ".aupreset" included, never exceeds 31 characters.
    static constexpr int maxPresetNameLength = 31 - 9;
    static constexpr const char* presetExtension = ".aupreset";
    static constexpr const char* scaleExtension = ".scl";
    static constexpr const char* defaultScaleName = "12-equal";

    // Where the menus look and how they reach the clipboard; tests put their own in place.
    struct Environment
    {
        juce::File userPresets;   // under the user's home folder
        juce::File systemPresets; // the maker's presets for every user
        juce::File scales;
        void (*copyText)(const juce::String& text) = nullptr;
        TWClipboardText (*pasteText)() = nullptr;
    };
    static Environment defaultEnvironment();
    static void setEnvironment(const Environment& environment);
    static const Environment& getEnvironment();

    // A built menu: item texts and the files of the items, both in menu-id order.
    struct Model
    {
        juce::PopupMenu menu;
        juce::StringArray texts;
        juce::Array<juce::File> files;
    };

    // Copy, paste, save as, then the user's and the system's preset files, each section after a separator.
    // Reports the system folder on standard output.
    static Model buildPresetMenu();
    // "12-equal", then the scale files.
    static Model buildScaleMenu();
    // Adds the folder's files of that extension to the menu, and those of each sub-folder in a sub-menu
    // titled with the sub-folder's name, in listing order; ids continue from the model's item count.
    static void listFolder(const juce::File& folder, const juce::String& extension, juce::PopupMenu& menu,
                           Model& model);

    // Acts on an id chosen from a preset or scale menu (0: dismissed, nothing happens). A paste with no
    // text to take, or too much, says so on standard output and changes nothing.
    static void presetChosen(TWPluginEditor& editor, const Model& model, int id);
    static void scaleChosen(TWPluginEditor& editor, const Model& model, int id);

    enum class SaveResult
    {
        saved,
        nameTaken // the shortened name is another preset's: ask again
    };
    // Saves the state under the file chosen in the save dialog. A name longer than the limit is shortened;
    // when the shortened file already exists nothing is saved, since the dialog's overwrite warning was
    // about the longer name.
    static SaveResult saveAs(TWPluginEditor& editor, const juce::File& chosen);
    // The file a chosen name is saved in: shortened to the limit, with the preset extension.
    static juce::File presetFileFor(const juce::File& chosen);
    // Opens the save dialog (asynchronously) at the given file or folder.
    static void launchSaveAs(TWPluginEditor& editor, const juce::File& start);
};
