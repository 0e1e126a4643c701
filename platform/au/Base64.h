#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace au
{
// Standard base64 (the RFC 4648 alphabet, "=" padding), as property lists carry binary data.
namespace Base64
{
juce::String encode(const void* data, size_t size);
// Whitespace anywhere is skipped; anything else outside the alphabet, a length that is not a whole number
// of 4-character groups or misplaced padding fails. On failure out is left empty.
bool decode(const char* text, size_t length, juce::MemoryBlock& out);
} // namespace Base64
} // namespace au
