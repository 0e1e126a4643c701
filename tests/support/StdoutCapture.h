#pragma once

#include <string>

namespace twtest
{
// Redirects standard output (printf and std::cout alike) into a string while alive.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    // Stops capturing (if still capturing) and returns everything written.
    std::string text();

private:
    void stop();
    int savedFd = -1;
    std::string path;
    std::string captured;
    bool active = false;
};

// Folder for files a person looks at (images, sounds); created on demand.
std::string artifactsDir();
} // namespace twtest
