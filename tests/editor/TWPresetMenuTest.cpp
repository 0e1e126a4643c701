// The preset and scale menus, built from temporary folders and acted on without showing anything.
#include "editor/TWPresetMenu.h"
#include "EditorTestSupport.h"
#include "plugin/TWAudioProcessorListener.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for the processor's listener. It records each load as 0 and each save as 1, together
// with the file, and always reports success.
struct RecordingListener : TWAudioProcessorListener
{
    std::vector<std::pair<int, juce::File>> calls;
    bool loadStateFromFile(const juce::File& f) override
    {
        calls.push_back({0, f});
        return true;
    }
    bool saveStateToFile(const juce::File& f) override
    {
        calls.push_back({1, f});
        return true;
    }
};

struct Clipboard
{
    // These members are static, so every test shares them: text persists between tests, and
    // tooLarge must be reset after use.
    static inline juce::String text;
    static inline bool tooLarge = false;
    static void copy(const juce::String& t) { text = t; }
    static TWClipboardText paste()
    {
        if (tooLarge)
            return {TWClipboardText::Kind::tooLarge, {}};
        // Empty text reads as nothing to paste; any other text is returned as text.
        return {text.isEmpty() ? TWClipboardText::Kind::nothing : TWClipboardText::Kind::text, text};
    }
};

class Menus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = twtest::makeTempFolder("tw_menus");
        ASSERT_TRUE(root.isDirectory());
        env.userPresets = root.getChildFile("user");
        env.systemPresets = root.getChildFile("system");
        env.scales = root.getChildFile("scales");
        env.copyText = &Clipboard::copy;
        env.pasteText = &Clipboard::paste;
        // The menus take their folders and clipboard functions from this process-wide environment,
        // which is installed before any menu is built.
        TWPresetMenu::setEnvironment(env);
        processor = edtest::preparedProcessor();
        processor->addListener(&listener);
        editor = std::make_unique<edtest::MenuEditor>(processor.get());
    }
    void TearDown() override
    {
        editor.reset();
        if (processor != nullptr)
            processor->removeListener(&listener);
        // Restores the default environment so that no later test sees the deleted temporary
        // folders.
        TWPresetMenu::setEnvironment(TWPresetMenu::defaultEnvironment());
        root.deleteRecursively();
    }

    // Creates the folder if needed and writes a placeholder file, which is enough to be listed but
    // does not parse as a scale.
    juce::File touch(const juce::File& folder, const juce::String& name)
    {
        folder.createDirectory();
        auto f = folder.getChildFile(name);
        f.replaceWithText("x");
        return f;
    }
    // Re-installs env after a test has edited it.
    void useEnvironment() { TWPresetMenu::setEnvironment(env); }

    // The top-level entries of a menu: id (0 for separators and sub-menus) and text.
    static std::vector<std::pair<int, juce::String>> entries(const juce::PopupMenu& menu)
    {
        std::vector<std::pair<int, juce::String>> out;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            auto& item = it.getItem();
            // Separators are recorded with -1; other entries, sub-menus included, keep their item
            // id.
            out.push_back({item.isSeparator ? -1 : item.itemID, item.text});
        }
        return out;
    }
    // Returns the first top-level entry that has a sub-menu with this title, or nullptr.
    static const juce::PopupMenu::Item* findSubMenu(const juce::PopupMenu& menu, const juce::String& title)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().subMenu != nullptr && it.getItem().text == title)
                return &it.getItem();
        return nullptr;
    }

    juce::File root;
    TWPresetMenu::Environment env;
    RecordingListener listener;
    std::unique_ptr<TWPluginProcessor> processor;
    std::unique_ptr<edtest::MenuEditor> editor;
};
} // namespace

TEST_F(Menus, PresetMenuListsPresetFilesAndFoldersOfTheSystemFolder)
{
    touch(env.systemPresets, "A.aupreset");
    touch(env.systemPresets, "x.txt");
    touch(env.systemPresets.getChildFile("Bass"), "B.aupreset");
    touch(env.systemPresets.getChildFile("Bass"), "notes.txt");
    env.systemPresets.getChildFile("Empty").createDirectory();

    twtest::StdoutCapture out;
    const auto model = TWPresetMenu::buildPresetMenu();
    // When the folder exists, building prints the system path and then OK.
    EXPECT_EQ(out.text(), "system path: " + env.systemPresets.getFullPathName().toStdString() + "\nOK.\n");

    // Items in the listing's order, the folder's presets inside its sub-menu.
    juce::StringArray expected{"Copy to clipboard", "Paste from clipboard", "Save as..."};
    juce::Array<juce::File> expectedFiles;
    // The expected order follows the folder listing. Only A.aupreset and the Bass folder add
    // presets: the .txt files are skipped and Empty adds no file.
    for (const auto& child :
         env.systemPresets.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        if (child.getFileName() == "A.aupreset" || child.getFileName() == "Bass")
        {
            expected.add(child.isDirectory() ? "B" : "A");
            expectedFiles.add(child.isDirectory() ? child.getChildFile("B.aupreset") : child);
        }
    EXPECT_EQ(model.texts, expected);
    EXPECT_EQ(model.files, expectedFiles);

    const auto top = entries(model.menu);
    ASSERT_EQ(top.size(), 7u); // 3 items, separator, A, Bass, Empty
    EXPECT_EQ(top[0], (std::pair<int, juce::String>{1, "Copy to clipboard"}));
    EXPECT_EQ(top[1], (std::pair<int, juce::String>{2, "Paste from clipboard"}));
    EXPECT_EQ(top[2], (std::pair<int, juce::String>{3, "Save as..."}));
    EXPECT_EQ(top[3].first, -1);
    const auto* bass = findSubMenu(model.menu, "Bass");
    ASSERT_NE(bass, nullptr);
    const auto inside = entries(*bass->subMenu);
    ASSERT_EQ(inside.size(), 1u);
    // A preset's item id is its index in texts plus one, after the three fixed items.
    EXPECT_EQ(inside[0], (std::pair<int, juce::String>{model.texts.indexOf("B") + 1, "B"}));
    const auto* empty = findSubMenu(model.menu, "Empty");
    ASSERT_NE(empty, nullptr);
    // An empty folder still gets an enabled sub-menu with no items.
    EXPECT_TRUE(empty->isEnabled);
    EXPECT_EQ(empty->subMenu->getNumItems(), 0);
}

TEST_F(Menus, UserPresetsComeFirstAndMissingFoldersLeaveTheirSectionOut)
{
    // Only the user folder exists here: its presets follow the fixed items after one separator,
    // and the missing factory folder is reported.
    touch(env.userPresets, "Mine.aupreset");
    {
        twtest::StdoutCapture out;
        const auto model = TWPresetMenu::buildPresetMenu();
        EXPECT_EQ(out.text(), "system path: " + env.systemPresets.getFullPathName().toStdString() +
                                  "\nerror: can't find factory presets directory!\n");
        EXPECT_EQ(model.texts,
                  (juce::StringArray{"Copy to clipboard", "Paste from clipboard", "Save as...", "Mine"}));
        EXPECT_EQ(entries(model.menu).size(), 5u); // one separator
    }
    touch(env.systemPresets, "Factory.aupreset");
    {
        twtest::StdoutCapture out;
        const auto model = TWPresetMenu::buildPresetMenu();
        EXPECT_EQ(model.texts[3], "Mine");
        EXPECT_EQ(model.texts[4], "Factory");
        // User presets come before factory presets, and each section follows its own separator.
        EXPECT_EQ(entries(model.menu).size(), 7u); // two separators
    }
    // With no user folder, that section is left out: 3 fixed items plus Factory make 4.
    env.userPresets = juce::File(); // no home folder
    useEnvironment();
    twtest::StdoutCapture out;
    EXPECT_EQ(TWPresetMenu::buildPresetMenu().texts.size(), 4);
}

TEST_F(Menus, ChoosingAPresetAsksTheListenerToLoadItsFile)
{
    const auto a = touch(env.systemPresets, "A.aupreset");
    twtest::StdoutCapture out;
    const auto model = TWPresetMenu::buildPresetMenu();
    // Id 0 is a dismissed menu and loads nothing; id 4 is texts index 3, the preset A.
    TWPresetMenu::presetChosen(*editor, model, 0);
    EXPECT_TRUE(listener.calls.empty());
    TWPresetMenu::presetChosen(*editor, model, 4);
    // An id past the listed presets still calls the listener, and the file it passes is empty.
    TWPresetMenu::presetChosen(*editor, model, 9); // no such file
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0], (std::pair<int, juce::File>{0, a}));
    EXPECT_EQ(listener.calls[1], (std::pair<int, juce::File>{0, juce::File()}));
}

TEST_F(Menus, SaveAsShortensLongNamesButNeverOverAnotherPreset)
{
    const auto folder = env.userPresets;
    folder.createDirectory();
    // That string is 27 characters and the ! makes 28. Names over 22 characters are cut to their
    // first 22, so with the 9-character .aupreset extension the file name stays within 31.
    const juce::String long28 = "Cathedral with long tail 28"; // 27
    const juce::String name28 = long28 + "!";                  // 28 characters
    ASSERT_EQ(name28.length(), 28);
    const juce::String name22 = "Exactly twenty-two ch.";
    ASSERT_EQ(name22.length(), 22);

    struct Case
    {
        juce::String chosen, expectedName;
    };
    // A name of exactly 22 characters is kept, and a chosen file without the extension gets it
    // added.
    for (const auto& c : {Case{name28 + ".aupreset", name28.substring(0, 22)},
                          Case{name22 + ".aupreset", name22}, Case{"Plain", "Plain"}})
    {
        listener.calls.clear();
        ASSERT_EQ(TWPresetMenu::saveAs(*editor, folder.getChildFile(c.chosen)),
                  TWPresetMenu::SaveResult::saved);
        EXPECT_EQ(editor->getPresetName(), c.expectedName);
        EXPECT_EQ(processor->getPresetName(), c.expectedName);
        // A save renames the preset in the editor, in the processor and on the preset button.
        EXPECT_EQ(editor->preset()->getButtonText(), c.expectedName);
        ASSERT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(listener.calls[0].first, 1);
        EXPECT_EQ(listener.calls[0].second, folder.getChildFile(c.expectedName + ".aupreset"));
        EXPECT_LE(listener.calls[0].second.getFileName().length(), 31);
    }

    // The shortened name belongs to an existing preset: nothing is saved, nothing renamed.
    touch(folder, name28.substring(0, 22) + ".aupreset");
    listener.calls.clear();
    // name28 followed by ? cuts to the same 22 characters as the existing file, so saveAs refuses,
    // and the name stays Plain from the last save.
    EXPECT_EQ(TWPresetMenu::saveAs(*editor, folder.getChildFile(name28 + "?.aupreset")),
              TWPresetMenu::SaveResult::nameTaken);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(editor->getPresetName(), "Plain");
    EXPECT_EQ(processor->getPresetName(), "Plain");
    // A name that needs no shortening was covered by the dialog's own overwrite warning.
    EXPECT_EQ(TWPresetMenu::saveAs(*editor, folder.getChildFile(name28.substring(0, 22) + ".aupreset")),
              TWPresetMenu::SaveResult::saved);
    EXPECT_EQ(listener.calls.size(), 1u);
}

TEST_F(Menus, ClipboardCopyAndPasteGoThroughTheStateText)
{
    const auto model = []
    {
        twtest::StdoutCapture quiet;
        return TWPresetMenu::buildPresetMenu();
    }();
    // Copy puts the processor's state text on the clipboard as it is.
    TWPresetMenu::presetChosen(*editor, model, TWPresetMenu::copyId);
    juce::String saved;
    processor->getStateAsText(saved);
    EXPECT_EQ(Clipboard::text, saved);

    ASSERT_GT(processor->getNumParameters(), 0);
    processor->setParameter(0, 0.9f);
    juce::String changed;
    processor->getStateAsText(changed);
    ASSERT_NE(changed, saved);

    // Text that does not parse, or holds another element, changes nothing.
    for (const juce::String bad : {"<?xml version=\"1.0\"?>", "not xml at all", "<Other dry_mix=\"0.1\"/>"})
    {
        // Each bad text is pasted with output silenced, and the state keeps the changed value 0.9.
        Clipboard::text = bad;
        twtest::StdoutCapture quiet;
        TWPresetMenu::presetChosen(*editor, model, TWPresetMenu::pasteId);
        juce::String now;
        processor->getStateAsText(now);
        EXPECT_EQ(now, changed) << bad;
    }
    // Nothing to paste, or too much: said, and nothing changes.
    struct Case
    {
        juce::String text;
        bool tooLarge;
        std::string said;
    };
    for (const auto& c :
         {Case{"", false, "TWPresetMenu::presetChosen: nothing to paste!\n"},
          Case{saved, true, "TWPresetMenu::presetChosen: clipboard text too large to paste!\n"}})
    {
        Clipboard::text = c.text;
        Clipboard::tooLarge = c.tooLarge;
        twtest::StdoutCapture out;
        TWPresetMenu::presetChosen(*editor, model, TWPresetMenu::pasteId);
        EXPECT_EQ(out.text(), c.said);
        juce::String now;
        processor->getStateAsText(now);
        EXPECT_EQ(now, changed);
    }
    // Reset so that the shared clipboard can paste again.
    Clipboard::tooLarge = false;

    Clipboard::text = saved;
    // Pasting the copied text restores the state from before parameter 0 was changed.
    TWPresetMenu::presetChosen(*editor, model, TWPresetMenu::pasteId);
    juce::String restored;
    processor->getStateAsText(restored);
    EXPECT_EQ(restored, saved);
}

// A dot in a folder's name is no extension: the folder is listed, under its whole name.
TEST_F(Menus, FoldersWithADotInTheirNameAreListed)
{
    const auto warm = touch(env.systemPresets.getChildFile("Vol. 2"), "Warm.aupreset");
    const auto just = touch(env.scales.getChildFile("Just.v2"), "just5.scl");
    // A minimal Scala file with a description, a count of 2 and two ratios, so it parses as a
    // scale, unlike the placeholder files.
    just.replaceWithText("! just5.scl\nFive-limit fifth\n 2\n3/2\n2/1\n");

    const auto presets = []
    {
        twtest::StdoutCapture quiet;
        return TWPresetMenu::buildPresetMenu();
    }();
    const auto* volume = findSubMenu(presets.menu, "Vol. 2");
    ASSERT_NE(volume, nullptr);
    // Warm gets id 4, the first id after the three fixed items.
    EXPECT_EQ(entries(*volume->subMenu), (std::vector<std::pair<int, juce::String>>{{4, "Warm"}}));
    EXPECT_EQ(presets.files, juce::Array<juce::File>({warm}));

    const auto scales = TWPresetMenu::buildScaleMenu();
    ASSERT_NE(findSubMenu(scales.menu, "Just.v2"), nullptr);
    ASSERT_EQ(scales.files, juce::Array<juce::File>({just}));
    // firstScaleId picks the only scale file here, and the editor's dir becomes the name of that
    // file's folder.
    TWPresetMenu::scaleChosen(*editor, scales, TWPresetMenu::firstScaleId);
    EXPECT_EQ(editor->getScaleName(), "just5");
    EXPECT_EQ(editor->dir(), "Just.v2");
}

TEST_F(Menus, ScaleMenuListsScalaFilesAndTwelveEqualClearsTheFolder)
{
    touch(env.scales, "pythagorean.scl");
    touch(env.scales, "readme.txt");
    const auto just = touch(env.scales.getChildFile("Just"), "just5.scl");
    just.replaceWithText("! just5.scl\nFive-limit fifth\n 2\n3/2\n2/1\n");

    // 12-equal comes first and has no file, so each scale's file sits one index below its text:
    // files[texts index - 1].
    const auto model = TWPresetMenu::buildScaleMenu();
    EXPECT_EQ(model.texts[0], "12-equal");
    EXPECT_EQ(model.texts.size(), 3);
    EXPECT_TRUE(model.texts.contains("pythagorean"));
    EXPECT_TRUE(model.texts.contains("just5"));
    EXPECT_EQ(model.files.size(), 2);
    EXPECT_EQ(model.files[model.texts.indexOf("just5") - 1], just);

    // Dismissed: nothing changes.
    editor->scale()->setButtonText("before");
    // Id 0 is a dismissed menu.
    TWPresetMenu::scaleChosen(*editor, model, 0);
    EXPECT_EQ(editor->scale()->getButtonText(), "before");

    // A file that is not a scale: nothing changes.
    TWPresetMenu::scaleChosen(*editor, model, model.texts.indexOf("pythagorean") + 1);
    EXPECT_EQ(editor->scale()->getButtonText(), "before");

    TWPresetMenu::scaleChosen(*editor, model, model.texts.indexOf("just5") + 1);
    EXPECT_EQ(editor->getScaleName(), "just5");
    EXPECT_EQ(editor->dir(), "Just");
    EXPECT_EQ(editor->scale()->getButtonText(), "just5");

    // Choosing 12-equal resets the name and clears the folder.
    TWPresetMenu::scaleChosen(*editor, model, TWPresetMenu::defaultScaleId);
    EXPECT_EQ(editor->getScaleName(), "12-equal");
    EXPECT_EQ(editor->dir(), "");
    EXPECT_EQ(editor->scale()->getButtonText(), "12-equal");
}
