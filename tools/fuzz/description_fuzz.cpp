// libFuzzer target over graph description text (fuzz_description): each input is a description given to a
// new processor, which is then prepared, so the engine builds and compiles the graph. A description the
// text scanner takes must parse and build without a hang (a finding past -timeout), a read past the text's
// end or a crash; one it refuses reaches neither JUCE's parser nor the engine.
#include "plugin/TWPluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The processor and the engine report on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWPluginProcessor p(juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size));
    p.prepareToPlay(44100.0, 64);
    return 0;
}
