#pragma once

// What the tests that take every registered proc class one by one share: a root container for the procs,
// and which classes are plain procs of a graph.

#include "dsp/engine/TWProcContainer.h"

#include <set>
#include <string>

namespace plainprocs
{
constexpr int vector = 16;

// The context the procs are made in, at 44.1 kHz and the vector above.
class Root : public TWProcContainer
{
public:
    Root()
    {
        makeRoot();
        setSampleRate(44100);
        setVectorSize(vector);
    }
};

// Not containers and copies (tests of whole graphs run them), not taps without outputs, nor the scope,
// whose output is an image of its own shape.
inline bool isPlain(TWSymbol key)
{
    static const std::set<std::string> others{"container",  "multiple", "multiproc",   "multicontainer",
                                              "ringbuffer", "debug",    "delay_input", "scope"};
    return others.count(key.toString()) == 0;
}
} // namespace plainprocs
