// The editor's menus as real windows on an X display. Runs under Xvfb through tests/vst/run-under-xvfb.sh.
#include "editor/TWPluginEditor.h"
#include "editor/TWPresetMenu.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/GuiHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// A host closes the editor while one of its menus is open: the menu goes with it.
TEST(EditorMenusOnX, AMenuLeftOpenClosesWithTheEditor)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through tests/vst/run-under-xvfb.sh";
    TWPresetMenu::setEnvironment(TWPresetMenu::defaultEnvironment());
    auto processor = edtest::preparedProcessor();
    auto& desktop = juce::Desktop::getInstance();
    const int windows = desktop.getNumComponents();
    for (const bool presetMenu : {true, false})
    {
        SCOPED_TRACE(presetMenu ? "preset menu" : "scale menu");
        auto editor = std::make_unique<edtest::MenuEditor>(processor.get());
        editor->addToDesktop(0);
        editor->setVisible(true);
        // As the press on the menu's button does: JUCE takes its process for the active one, without
        // which an open menu closes at once.
        editor->getPeer()->grabFocus();
        const int editorWindows = desktop.getNumComponents();
        {
            twtest::StdoutCapture quiet;
            presetMenu ? editor->showPresetMenu() : editor->showScaleMenu();
        }
        EXPECT_TRUE(
            twtest::dispatchMessagesUntil([&] { return desktop.getNumComponents() == editorWindows + 1; }))
            << "the menu opened";
        // A menu that takes its process for an inactive one closes by itself, at its next check.
        twtest::dispatchMessagesFor(100);
        EXPECT_EQ(desktop.getNumComponents(), editorWindows + 1) << "the menu stayed open";
        editor.reset();
        EXPECT_TRUE(twtest::dispatchMessagesUntil([&] { return desktop.getNumComponents() == windows; }))
            << "the menu closed";
        juce::PopupMenu::dismissAllActiveMenus();
        twtest::dispatchPendingMessages();
    }
}
