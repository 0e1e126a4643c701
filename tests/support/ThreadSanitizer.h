#pragma once

namespace twtest
{
// ThreadSanitizer reports a racy access however rarely it goes wrong, and runs many times slower: stress
// tests that need many rounds to make a race bite run fewer under it.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool underThreadSanitizer = true;
#else
inline constexpr bool underThreadSanitizer = false;
#endif
} // namespace twtest
