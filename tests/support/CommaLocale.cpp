#include "CommaLocale.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>
#include <unistd.h>

namespace twtest
{
namespace
{
const char* const localeName = "de_DE.UTF-8";

// What a named comma-decimal locale gives C++ streams. Named C++ locales are not used: glibc's newlocale
// keeps a copy of LOCPATH that it never frees, which the leak checker reports.
struct CommaNumpunct : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

bool trySwitch()
{
    if (std::setlocale(LC_ALL, localeName) == nullptr)
        return false;
    if (std::localeconv()->decimal_point[0] != ',')
    {
        std::setlocale(LC_ALL, "C");
        return false;
    }
    return true;
}

// Makes the locale once under the build tree and switches to it. Test programs may run at the same time:
// each builds into a folder of its own and moves it into place; the first to arrive wins and the others
// use it.
bool makeLocaleAndSwitch()
{
    const juce::File root(TW_LOCALE_DIR);
    const auto target = root.getChildFile(localeName);
    if (!target.isDirectory())
    {
        const auto scratch = root.getChildFile("tmp." + juce::String(getpid()));
        if (!scratch.createDirectory())
            return false;
        const auto made = scratch.getChildFile(localeName);
        juce::ChildProcess localedef;
        const bool built =
            localedef.start(
                juce::StringArray{"localedef", "-i", "de_DE", "-f", "UTF-8", made.getFullPathName()}, 0) &&
            localedef.waitForProcessToFinish(120000) && localedef.getExitCode() == 0;
        if (built)
            made.moveFileTo(target);
        scratch.deleteRecursively();
        if (!target.isDirectory())
            return false;
    }
    setenv("LOCPATH", root.getFullPathName().toRawUTF8(), 1);
    const bool switched = trySwitch();
    unsetenv("LOCPATH");
    return switched;
}
} // namespace

CommaLocale::CommaLocale()
{
    active = trySwitch() || makeLocaleAndSwitch();
    if (!active)
    {
        ADD_FAILURE() << "no comma-decimal locale " << localeName
                      << ", and localedef could not make one (Debian package locales)";
        return;
    }
    std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
}

CommaLocale::~CommaLocale()
{
    if (!active)
        return;
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}
} // namespace twtest
