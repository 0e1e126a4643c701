#pragma once

#include <string>
#include <vector>

// The names of a container's param groups in order of first appearance, and the current group that
// params published while building join (-1: none).
class TWParamGroupList
{
public:
    TWParamGroupList() = default;

    // current := the index of name (exact comparison), appending it when new.
    void setGroup(const std::string& groupName);
    // Name i; an empty name for an index that names no group (-1 included).
    std::string getGroupName(int i) const;
    int getCurrent() const { return current; }
    int getNumGroups() const { return static_cast<int>(names.size()); }
    // No names, current -1.
    void clear();

private:
    std::vector<std::string> names;
    int current = -1;
};
