#pragma once

#include <string>

namespace twtest
{
// Redirects standard output (printf and std::cout alike) into a string while alive; what the diagnostic log
// holds when capturing stops is printed into it first.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    // Stops capturing (if still capturing) and returns everything written.
    std::string text();
    // What has reached the capture so far; capturing goes on.
    std::string textSoFar();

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
