#pragma once

class TWPatcher;

// Patch-cord edits made by the user on a patcher; outlet and input are their numbers in the patcher.
class TWPatcherListener
{
public:
    virtual ~TWPatcherListener() = default;
    // Declared for a patcher whose cords were all removed; the patcher itself never sends it.
    virtual void patchCordsCleared(TWPatcher* patcher) = 0;
    virtual void patchCordAdded(TWPatcher* patcher, int outlet, int input) = 0;
    virtual void patchCordRemoved(TWPatcher* patcher, int outlet, int input) = 0;
};
