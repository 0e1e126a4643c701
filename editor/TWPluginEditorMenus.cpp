// The editor's two menus, shown at the point where their button was pressed.
#include "editor/TWPluginEditor.h"
#include "editor/TWPresetMenu.h"
#include "widgets/TWTextButton.h"

#include <memory>

namespace
{
using Chosen = void (*)(TWPluginEditor&, const TWPresetMenu::Model&, int);

// Returns the menu's window, modal until the menu closes.
juce::Component* showMenu(TWPluginEditor& editor, TWTextButton* button, TWPresetMenu::Model built,
                          Chosen chosen)
{
    // Without a button there is no press point, so nothing is shown and the callers do not take
    // the keys.
    if (button == nullptr)
        return nullptr;
    // The press point, offset from the editor's screen position, becomes a 1 by 1 target area, so
    // the menu opens where the press happened.
    const auto at = editor.getScreenPosition() + juce::Point<int>(button->getPressX(), button->getPressY());
    // Shared with the callback, so that the menu and its files outlive this call until a choice
    // maps its id back to a file.
    auto model = std::make_shared<TWPresetMenu::Model>(std::move(built));
    // The editor may be deleted while the menu is still open; the callback then does nothing.
    juce::Component::SafePointer<TWPluginEditor> safe(&editor);
    model->menu.showMenuAsync(juce::PopupMenu::Options()
                                  .withTargetScreenArea({at.x, at.y, 1, 1})
                                  .withStandardItemHeight(TWPresetMenu::menuItemHeight),
                              [safe, model, chosen](int id)
                              {
                                  if (safe == nullptr)
                                      return;
                                  // Keys are handed back before the choice is acted on.
                                  safe->menuClosed();
                                  chosen(*safe, *model, id);
                              });
    // Just after showMenuAsync, the menu's window is the modal component; menuClosed later checks
    // that it is still modal.
    return juce::Component::getCurrentlyModalComponent();
}
} // namespace

void TWPluginEditor::showPresetMenu()
{
    // Remembered so that menuClosed keeps the keys while a newer menu is still modal.
    openMenu = showMenu(*this, presetButton, TWPresetMenu::buildPresetMenu(), &TWPresetMenu::presetChosen);
    if (openMenu != nullptr)
        takeKeys(settledWindow, true);
}

void TWPluginEditor::showScaleMenu()
{
    openMenu = showMenu(*this, scaleButton, TWPresetMenu::buildScaleMenu(), &TWPresetMenu::scaleChosen);
    if (openMenu != nullptr)
        takeKeys(settledWindow, true);
}

void TWPluginEditor::menuClosed()
{
    // Unless another menu opened meanwhile.
    if (openMenu == nullptr || !openMenu->isCurrentlyModal())
        takeKeys(settledWindow, false);
}
