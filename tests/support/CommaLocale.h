#pragma once

namespace twtest
{
// Switches the whole process, C and C++ alike, to a locale whose decimal point is a comma (as a host may
// do), and back to the classic locale when it goes. A machine that lacks one gets one made with localedef
// in the build tree. ok() is false (and the test has failed) when no such locale can be had.
class CommaLocale
{
public:
    CommaLocale();
    ~CommaLocale();
    bool ok() const { return active; }

    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

private:
    bool active = false;
};
} // namespace twtest
