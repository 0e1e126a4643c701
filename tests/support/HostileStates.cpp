#include "HostileStates.h"

#include <cstring>
#include <pthread.h>
#include <string>

namespace twtest
{
std::vector<HostileState> hostileStates()
{
    const auto repeated = [](const std::string& piece, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += piece;
        return s;
    };
    const auto text = [](const std::string& s) { return juce::String::fromUTF8(s.data(), (int)s.size()); };
    const auto nested = repeated("<a>", 50000);
    std::string attributes;
    for (int i = 0; i < 40000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    return {
        {"elements nested 50,000 deep", text("<Quorvel>" + nested)},
        {"nesting inside an entity name", text("<Quorvel>&" + nested + ";</Quorvel>")},
        // '<' written as an overlong UTF-8 sequence, which JUCE's decoder still reads as '<'.
        {"nesting in overlong UTF-8", text("<Quorvel>" + repeated("\xc0\xbc"
                                                                  "a>",
                                                                  50000))},
        {"an entity that refers to itself",
         R"(<!DOCTYPE Quorvel [<!ENTITY a "x&a;">]><Quorvel presetName="&a;"/>)"},
        {"40,000 attributes", text("<Quorvel presetName=\"many\"" + attributes + "/>")},
        {"a 2 MB value", text("<Quorvel presetName=\"" + std::string(2 << 20, 'x') + "\"/>")},
        {"20,000 '&' without ';'", text("<Quorvel>" + std::string(20000, '&') + "</Quorvel>")},
        // JUCE's parser steps over a UTF-8 sequence by its first byte alone, past the end of the text.
        {"text ending inside a UTF-8 sequence", text("<Quorvel presetName=\"Hostile\"/>\xf0")},
        {"a broken UTF-8 sequence", text("<Quorvel presetName=\"\xe2(\xa1\"/>")},
        // JUCE's parser skips the instruction as white space, then rolls back before it to read the text.
        {"a processing instruction before text", "<Quorvel><?x?>t</Quorvel>"},
        // JUCE copies the value whole for every piece it appends.
        {"a 1 MB value of references", text("<Quorvel presetName=\"" + repeated("a&lt;", 200000) + "\"/>")},
    };
}

juce::MemoryBlock wrapStateText(const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const auto length = (uint32_t)std::strlen(bytes);
    juce::MemoryBlock blob;
    blob.append("\x56\x43\x32\x21", 4);
    const uint8_t size[4] = {(uint8_t)length, (uint8_t)(length >> 8), (uint8_t)(length >> 16),
                             (uint8_t)(length >> 24)};
    blob.append(size, 4);
    blob.append(bytes, length + 1);
    return blob;
}

void runOnSmallStack(const std::function<void()>& f)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_t thread;
    auto body = [](void* arg) -> void*
    {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&f)) == 0)
        pthread_join(thread, nullptr);
    else
        f();
    pthread_attr_destroy(&attributes);
}
} // namespace twtest
