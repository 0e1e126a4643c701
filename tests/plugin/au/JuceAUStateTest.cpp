/*
 * Exercises saving and restoring the processor's state through the unit's class-info dictionary
 * and through preset files. The fixture initialises the host and creates a fresh temporary folder
 * for files, then removes it afterwards. Helpers pull the processor's XML out of a dictionary's
 * state data and read a preset file back into a dictionary. Tests cover the keys the dictionary
 * carries and when its name replaces the state's own. They also show how restore refuses or
 * ignores foreign or mistyped dictionaries, and that round trips go through the processor's
 * listener while bad, hostile or unwritable files leave the current state alone.
 */
#include "AUTestHost.h"

#include "plugin/TWAUPresetFile.h"
#include "tests/support/HostileStates.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace au;
using autest::Host;

namespace
{
class JuceAUStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(host.unit, nullptr);
        initialise(host);
        // createTempFile only picks an unused path; createDirectory then makes it a folder, so
        // each test starts with its own empty one.
        folder = juce::File::createTempFile("aupresets");
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override
    {
        // Write permission is restored recursively first, so deleteRecursively can remove contents
        // that a test made read-only even if it stopped before unlocking them.
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
    }

    // Static so it can initialise other Host objects as well as the fixture's. The ASSERT inside
    // returns only from this helper, not from the calling test.
    static void initialise(Host& h)
    {
        twtest::StdoutCapture quiet;
        ASSERT_EQ(h.initialise(), Err::none);
    }

    // Returns null when the dictionary has no data under jucePluginState. Otherwise it parses that
    // data with the processor's binary-to-XML reader.
    static std::unique_ptr<juce::XmlElement> stateElement(const PlistValue& info)
    {
        const auto* state = info.getData("jucePluginState");
        if (state == nullptr)
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary(state->getData(), int(state->getSize()));
    }

    static PlistValue readFile(const juce::File& f)
    {
        PlistValue v;
        TWAUPresetFile::read(f, v);
        return v;
    }

    Host host;
    juce::File folder;
};
} // namespace

TEST_F(JuceAUStateTest, ClassInfoCarriesTheUnitsIdentityAndTheProcessorsState)
{
    ASSERT_EQ(host.setParameter(0, 0.25f), Err::none);
    host.processor().setPresetName("Bright");
    const auto info = host.classInfo();
    ASSERT_EQ(host.lastResult, Err::none);

    int64_t v = -1;
    // The version must be 0, and type, subtype and manufacturer are compared with the unit's fixed
    // integer codes.
    EXPECT_TRUE(info.getInteger("version", v) && v == 0);
    EXPECT_TRUE(info.getInteger("type", v) && v == 1635083896);
    EXPECT_TRUE(info.getInteger("subtype", v) && v == 1366455916);
    EXPECT_TRUE(info.getInteger("manufacturer", v) && v == 1415015283);
    ASSERT_NE(info.getString("name"), nullptr);
    // The dictionary's name comes from the processor's preset name, not from the unit's present
    // preset.
    EXPECT_EQ(*info.getString("name"), "Bright");
    const auto element = stateElement(info);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getTagName(), "Quorvel");
    EXPECT_EQ(element->getStringAttribute("presetName"), "Bright");
    // Parameter 0 is written into the state XML as the dry_mix attribute, in text form.
    EXPECT_EQ(element->getStringAttribute("dry_mix"), "0.25");

    // Saving changed nothing: the processor keeps its name, though the unit's present preset is "Untitled".
    EXPECT_EQ(host.processor().getPresetName(), "Bright");
    EXPECT_EQ(host.adapter().GetPresentPreset().presetName, "Untitled");

    // A name the dictionary cannot carry leaves the unit's own there.
    host.processor().setPresetName(juce::String::fromUTF8("Gro\xc3\x9f"));
    EXPECT_EQ(*host.classInfo().getString("name"), "Untitled");
}

TEST_F(JuceAUStateTest, RestoreInAFreshUnitParksTheStateUntilInitialise)
{
    host.setParameter(0, 0.1f);
    host.setParameter(1, 0.2f);
    host.setParameter(2, 0.7f);
    host.processor().setPresetName("Room");
    const auto info = host.classInfo();

    Host fresh;
    // Restoring before initialise applies the preset name at once, while the parameter values are
    // checked only after initialise.
    ASSERT_EQ(fresh.restore(info), Err::none);
    EXPECT_EQ(fresh.processor().getPresetName(), "Room");
    initialise(fresh);
    EXPECT_EQ(fresh.getParameter(0), 0.1f);
    EXPECT_EQ(fresh.getParameter(1), 0.2f);
    EXPECT_EQ(fresh.getParameter(2), 0.7f);
    EXPECT_EQ(fresh.processor().getPresetName(), "Room");
}

TEST_F(JuceAUStateTest, RestoreTakesTheDictionarysShortAsciiName)
{
    host.setParameter(2, 0.9f);
    host.processor().setPresetName("Saved");
    auto info = host.classInfo();
    host.setParameter(2, 0.1f);

    info.set("name", PlistValue::makeString("Renamed"));
    ASSERT_EQ(host.restore(info), Err::none);
    // Restore brings parameter 2 back from 0.1 to the saved 0.9, and the dictionary's short ASCII
    // name wins over the state's presetName.
    EXPECT_EQ(host.getParameter(2), 0.9f);
    EXPECT_EQ(host.processor().getPresetName(), "Renamed");

    // Too long or not ASCII: the state's own "presetName" stays.
    for (const auto& name : {juce::String::repeatedString("n", 40), juce::String::repeatedString("n", 32),
                             juce::String::fromUTF8("Caf\xc3\xa9")})
    {
        info.set("name", PlistValue::makeString(name));
        ASSERT_EQ(host.restore(info), Err::none);
        EXPECT_EQ(host.processor().getPresetName(), "Saved") << name;
    }
    // A 31-character name is taken while 32 and 40 characters are not, so the limit lies between
    // 31 and 32.
    info.set("name", PlistValue::makeString(juce::String::repeatedString("n", 31)));
    ASSERT_EQ(host.restore(info), Err::none);
    EXPECT_EQ(host.processor().getPresetName(), juce::String::repeatedString("n", 31));
}

TEST_F(JuceAUStateTest, DictionariesOfOtherUnitsOrWithWrongTypesChangeNothing)
{
    host.setParameter(0, 0.6f);
    host.processor().setPresetName("Kept");
    const auto good = host.classInfo();
    // Copies the good dictionary and changes one key, so each case differs from an accepted
    // dictionary in that key alone.
    auto modified = [&](const char* key, PlistValue value)
    {
        PlistValue d = good;
        d.set(key, std::move(value));
        return d;
    };
    // Moved after saving, so any restore that did apply the saved state would show 0.6 again.
    host.setParameter(0, 0.4f);

    EXPECT_EQ(host.restore(modified("subtype", PlistValue::makeInteger(fourCharCode("Othr")))), -10851);
    EXPECT_EQ(host.restore(modified("manufacturer", PlistValue::makeInteger(fourCharCode("Else")))), -10851);
    EXPECT_EQ(host.restore(modified("version", PlistValue::makeInteger(2))), -10851);
    // A value that is not a dictionary at all is refused with the same code as a mismatched
    // identity.
    EXPECT_EQ(host.restore(PlistValue::makeString("not a dictionary")), -10851);
    EXPECT_EQ(host.getParameter(0), 0.4f);
    EXPECT_EQ(host.processor().getPresetName(), "Kept");

    // State of the wrong type, or empty, is not applied, and then neither is the name.
    for (auto state : {PlistValue::makeString("<Quorvel dry_mix=\"0.6\"/>"), PlistValue::makeData(nullptr, 0),
                       PlistValue::makeInteger(1)})
    {
        auto d = modified("jucePluginState", state);
        d.set("name", PlistValue::makeString("Other"));
        // Reports success even though neither the state nor the name reaches the processor.
        EXPECT_EQ(host.restore(d), Err::none);
        EXPECT_EQ(host.getParameter(0), 0.4f);
        EXPECT_EQ(host.processor().getPresetName(), "Kept");
    }
    // A name that is not a string is no name.
    auto d = modified("name", PlistValue::makeInteger(5));
    EXPECT_EQ(host.restore(d), Err::none);
    EXPECT_EQ(host.getParameter(0), 0.6f);
    EXPECT_EQ(host.processor().getPresetName(), "Kept");
}

TEST_F(JuceAUStateTest, PresetFileRoundTripThroughTheProcessorsListener)
{
    host.setParameter(0, 0.15f);
    host.setParameter(1, 0.85f);
    host.processor().setPresetName("Before");
    const auto file = folder.getChildFile("Hall.aupreset");
    // Listener code 1 saves to the given file; code 0 further down loads from one.
    host.processor().notifyListeners(1, file);

    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(
        file.loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist"));
    const auto saved = readFile(file);
    ASSERT_NE(saved.getString("name"), nullptr);
    // The saved name is the file's name without its extension, and saving leaves the processor's
    // own name, "Before", alone.
    EXPECT_EQ(*saved.getString("name"), "Hall");
    int64_t v = 0;
    EXPECT_TRUE(saved.getInteger("subtype", v) && v == 1366455916);
    EXPECT_EQ(host.processor().getPresetName(), "Before");
    // Only the new file is left: the temporary one was renamed.
    EXPECT_EQ(folder.getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
              1);

    Host other;
    initialise(other);
    twtest::StdoutCapture log;
    other.processor().notifyListeners(0, file);
    EXPECT_EQ(log.text(), "Quorvel: loading state from file: " + file.getFullPathName().toStdString() + "\n");
    EXPECT_EQ(other.getParameter(0), 0.15f);
    EXPECT_EQ(other.getParameter(1), 0.85f);
    // Parameter 2 was never set before saving, so it loads as its default of 0.5.
    EXPECT_EQ(other.getParameter(2), 0.5f);
    EXPECT_EQ(other.processor().getPresetName(), "Hall");
}

TEST_F(JuceAUStateTest, BadPresetFilesAreIgnored)
{
    const auto good = folder.getChildFile("Good.aupreset");
    host.setParameter(0, 0.9f);
    // Written directly through the adapter; its text is the base from which each damaged variant
    // below is made.
    ASSERT_TRUE(host.adapter().saveStateToFile(good));
    const juce::String goodText = good.loadFileAsString();

    auto variant = [&](const char* name, const juce::String& text)
    {
        auto f = folder.getChildFile(name);
        f.replaceWithText(text);
        return f;
    };
    // Finds the data element that follows the jucePluginState key. The + 7 keeps the
    // seven-character closing </data> tag inside the substring, so the whole element is replaced.
    const auto stateStart = goodText.indexOf("<key>jucePluginState</key>");
    const auto stateData = goodText.substring(goodText.indexOf(stateStart, "<data>"),
                                              goodText.indexOf(stateStart, "</data>") + 7);
    const juce::File bad[] = {
        variant("BadBase64.aupreset", goodText.replace(stateData, "<data>####</data>")),
        variant("StateAsString.aupreset", goodText.replace(stateData, "<string>dry_mix=0.1</string>")),
        variant("Truncated.aupreset", goodText.substring(0, goodText.length() / 2)),
        variant("NotAPlist.aupreset", "<Quorvel dry_mix=\"0.1\"/>"),
        variant("Empty.aupreset", ""),
        variant("OtherPlugin.aupreset", goodText.replace("1366455916", "1366455917")),
        folder.getChildFile("Missing.aupreset"),
        folder,
    };
    host.setParameter(0, 0.3f);
    host.processor().setPresetName("Current");
    // Every case must report failure and leave both parameter 0 and the preset name exactly as
    // they were.
    for (const auto& f : bad)
    {
        bool loaded = true;
        {
            twtest::StdoutCapture quiet;
            loaded = host.adapter().loadStateFromFile(f);
        }
        EXPECT_FALSE(loaded) << f.getFileName();
        EXPECT_EQ(host.getParameter(0), 0.3f) << f.getFileName();
        EXPECT_EQ(host.processor().getPresetName(), "Current") << f.getFileName();
    }
    {
        twtest::StdoutCapture quiet;
        // The good file still loads afterwards, so the failures above come from the damage and not
        // from the host's state.
        EXPECT_TRUE(host.adapter().loadStateFromFile(good));
    }
    EXPECT_EQ(host.getParameter(0), 0.9f);
}

TEST_F(JuceAUStateTest, HostileStatesInClassInfoAndPresetFilesChangeNothing)
{
    host.setParameter(0, 0.6f);
    host.processor().setPresetName("Kept");
    const auto good = host.classInfo();
    const auto file = folder.getChildFile("Hostile.aupreset");
    // Each hostile state text is wrapped and placed both in a dictionary for restore and in a
    // preset file for load.
    for (const auto& hostile : twtest::hostileStates())
    {
        SCOPED_TRACE(hostile.shape);
        auto info = good;
        info.set("jucePluginState", PlistValue::makeData(twtest::wrapStateText(hostile.text)));
        info.set("name", PlistValue::makeString("Hostile"));
        ASSERT_TRUE(TWAUPresetFile::write(file, info));
        OSStatus restored = -1;
        bool loaded = true;
        twtest::StdoutCapture quiet;
        twtest::runOnSmallStack(
            [&]
            {
                restored = host.restore(info);
                loaded = host.adapter().loadStateFromFile(file);
            });
        // Restore reports success while applying nothing, as it does for other bad state data; the
        // file load instead reports failure.
        EXPECT_EQ(restored, Err::none);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(host.getParameter(0), 0.6f);
        EXPECT_EQ(host.processor().getPresetName(), "Kept");
    }
}

TEST_F(JuceAUStateTest, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    const auto sub = folder.getChildFile("locked");
    ASSERT_TRUE(sub.createDirectory());
    const auto file = sub.getChildFile("Old.aupreset");
    ASSERT_TRUE(file.replaceWithText("old contents"));
    // 0555 removes write permission on the folder, so no new file, temporary or final, can be
    // created in it.
    ASSERT_EQ(::chmod(sub.getFullPathName().toRawUTF8(), 0555), 0);

    // Permission bits do not stop the superuser: write as nobody while the folder is locked.
    const uid_t savedUid = ::geteuid();
    // The effective user is switched only when running as root. It is switched back before any
    // check, so later tests keep their original rights.
    if (savedUid == 0)
    {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    bool saved = true;
    std::string output;
    {
        twtest::StdoutCapture log;
        saved = host.adapter().saveStateToFile(file);
        output = log.text();
    }
    if (savedUid == 0)
    {
        ASSERT_EQ(::seteuid(0), 0);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(output,
              "Quorvel: could not save state to file: " + file.getFullPathName().toStdString() + "\n");
    EXPECT_EQ(file.loadFileAsString(), "old contents");
    // The folder still holds only the old file, so no temporary file was left behind either.
    EXPECT_EQ(sub.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    ::chmod(sub.getFullPathName().toRawUTF8(), 0755);
}

TEST_F(JuceAUStateTest, SavingReplacesAnExistingPreset)
{
    const auto file = folder.getChildFile("Same.aupreset");
    host.setParameter(1, 0.2f);
    ASSERT_TRUE(host.adapter().saveStateToFile(file));
    host.setParameter(1, 0.7f);
    // The second save replaces an existing file, so loading afterwards gives 0.7 rather than 0.2.
    ASSERT_TRUE(host.adapter().saveStateToFile(file));
    host.setParameter(1, 0.0f);
    {
        twtest::StdoutCapture quiet;
        ASSERT_TRUE(host.adapter().loadStateFromFile(file));
    }
    EXPECT_EQ(host.getParameter(1), 0.7f);
}
