/*
 * Keeps each group name once, found by linear search, with current as an index into names.
 */
#include "dsp/engine/TWParamGroupList.h"

// Example: setting "a", then "b", then "a" leaves two names and current 0.
void TWParamGroupList::setGroup(const std::string& groupName)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == groupName)
        {
            current = static_cast<int>(i);
            return;
        }
    names.push_back(groupName);
    current = static_cast<int>(names.size()) - 1;
}

std::string TWParamGroupList::getGroupName(int i) const
{
    if (i < 0 || i >= static_cast<int>(names.size()))
        return std::string();
    return names[static_cast<size_t>(i)];
}

void TWParamGroupList::clear()
{
    names.clear();
    current = -1;
}
