// libFuzzer target over the readers of state text from outside: the clipboard text (fuzz_state_text) or the
// host chunk (fuzz_state_chunk), each given to a processor whose graph exists and to one that waits for its
// first prepare; every 64th input (the first included) also goes to a new processor that waits, then is
// prepared. Besides what the sanitizers find, it stops when a state a processor then holds is written in a
// form that is refused or reads back differently.
#include "plugin/TWPluginProcessor.h"
#include "plugin/TWXmlTextScanner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<TWPluginProcessor> make(bool prepare)
{
    auto p = std::make_unique<TWPluginProcessor>();
    if (prepare)
        p->prepareToPlay(44100.0, 512);
    return p;
}

juce::String textOf(TWPluginProcessor& p)
{
    juce::String text;
    p.getStateAsText(text);
    return text;
}

void stop(const char* what, const juce::String& text)
{
    std::fprintf(stderr, "%s:\n%s\n", what, text.substring(0, 2000).toRawUTF8());
    std::abort();
}

// What a processor writes is taken by another of the same kind and written again the same.
void checkWrittenState(TWPluginProcessor& from, TWPluginProcessor& reader)
{
    const auto text = textOf(from);
    if (const char* problem = TWXmlTextScanner::findProblem(text))
        stop(problem, text);
    reader.setStateFromText(text);
    if (textOf(reader) != text)
        stop("a written state reads back differently", text);
}

void give(TWPluginProcessor& p, const juce::MemoryBlock& chunk, const juce::String& text)
{
#if TW_FUZZ_CHUNK
    juce::ignoreUnused(text);
    p.setStateInformation(chunk.getData(), (int)chunk.getSize());
#else
    juce::ignoreUnused(chunk);
    p.setStateFromText(text);
#endif
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The processor reports refusals on standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto prepared = make(true);
    static auto preparedReader = make(true);
    static auto waiting = make(false);
    static auto waitingReader = make(false);
    if (size == 0)
        return 0;
    [[maybe_unused]] const uint8_t mode = data[0];
    ++data;
    --size;

    juce::MemoryBlock chunk;
    juce::String text;
#if TW_FUZZ_CHUNK
    if (mode & 1)
    {
        // The rest is the text inside JUCE's wrapper: magic, length, the text and a zero.
        const auto length = juce::ByteOrder::swapIfBigEndian((juce::uint32)size);
        chunk.append("\x56\x43\x32\x21", 4);
        chunk.append(&length, 4);
        chunk.append(data, size);
        chunk.append("", 1);
    }
    else
    {
        chunk.append(data, size);
    }
#else
    text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size);
#endif

    give(*prepared, chunk, text);
    checkWrittenState(*prepared, *preparedReader);
    give(*waiting, chunk, text);
    checkWrittenState(*waiting, *waitingReader);
    // Not chosen by the input, so inputs that reach the prepare do not crowd the corpus (it is slow); the
    // first input run takes it, so a finding there repeats when its input is run alone.
    static int runs = 0;
    if (runs++ % 64 == 0)
    {
        // A state that waits, then the first prepare.
        auto fresh = make(false);
        give(*fresh, chunk, text);
        fresh->prepareToPlay(48000.0, 256);
        checkWrittenState(*fresh, *preparedReader);
    }
    return 0;
}
