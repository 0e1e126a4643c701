/*
 * Makes a uniquely named temporary folder. mkdtemp replaces the six X's with a unique suffix and
 * creates the folder in one step, editing name in place, so the returned File is built from the
 * changed string.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace twtest
{
juce::File makeTempFolder(const char* prefix)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string name = base.getChildFile(prefix).getFullPathName().toStdString() + "_XXXXXX";
    if (::mkdtemp(name.data()) == nullptr)
    {
        ADD_FAILURE() << "cannot make a folder in " << base.getFullPathName() << ": " << std::strerror(errno);
        return {};
    }
    return juce::File(name);
}
} // namespace twtest
