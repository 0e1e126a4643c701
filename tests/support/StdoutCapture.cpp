/*
 * Captures standard output by pointing its file descriptor at a new temporary file. The
 * constructor keeps a copy of the old descriptor; stop, reached through text or the destructor,
 * flushes, restores that descriptor, reads the file into captured and deletes it, so later calls
 * return that string. When no file can be made, nothing is redirected and the text stays empty.
 */
#include "StdoutCapture.h"

#include "foundation/TWDiagnosticLog.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace twtest
{
StdoutCapture::StdoutCapture()
{
    // Flushed first so that output written before capturing does not land in the file.
    std::cout.flush();
    std::fflush(stdout);
    char name[] = "/tmp/tw_stdout_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return;
    path = name;
    savedFd = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    active = true;
}

StdoutCapture::~StdoutCapture() { stop(); }

void StdoutCapture::stop()
{
    if (!active)
        return;
    // Lines queued by code that may run on the audio thread belong to what was captured.
    TWDiagnosticLog::flush();
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedFd, STDOUT_FILENO);
    close(savedFd);
    active = false;
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    captured = ss.str();
    std::remove(path.c_str());
}

std::string StdoutCapture::text()
{
    stop();
    return captured;
}

std::string StdoutCapture::textSoFar()
{
    if (!active)
        return captured;
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string artifactsDir()
{
    const char* env = std::getenv("TW_ARTIFACTS_DIR");
    std::string dir = env != nullptr && *env != 0 ? env : "/tmp/tw_artifacts";
    mkdir(dir.c_str(), 0755);
    return dir;
}
} // namespace twtest
