#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

#include <atomic>
#include <cstdint>

// The connections of a matrix as a fixed-size value (no allocation): count pairs of (input, output),
// both 1-based; every pair from count on is (0, 0) when filled by TWProcMatrix::getConnections.
struct TWMatrixConnectionList
{
    static constexpr unsigned maxPairs = 1024;

    uint32_t count = 0;
    uint8_t pairs[maxPairs][2] = {};

    bool operator==(const TWMatrixConnectionList& other) const;
    bool operator!=(const TWMatrixConnectionList& other) const { return !(*this == other); }
};

// "matrix": the patch bay. Routes any of up to 32 inputs to any of up to 32 outputs through an on/off
// table; each output is the sum of the inputs routed to it. The connection operations are called from
// other threads (the editor, the state reader) while the audio thread processes, so the table entries
// are relaxed atomics. Inputs and outputs numbered above 32 are never routed: the table has no room for
// them, and connection calls naming them do nothing.
class TWProcMatrix : public TWProc
{
public:
    static constexpr unsigned maxSize = 32;

    TWProcMatrix();
    ~TWProcMatrix() override;

    TWProcInfoBase& procInfo() override { return info; }
    int resize() override { return 0; }
    void process(int frames) override;
    // The routing is not state: it survives a clear.
    void clear() override {}

    // Every entry of inputs 1..32 by outputs 1..32 := off, whatever the current counts.
    void clearConnections();
    // Within the current counts (and 32), turns one entry on or off; otherwise nothing.
    void connect(unsigned input, unsigned output);
    void disconnect(unsigned input, unsigned output);
    bool isConnected(unsigned input, unsigned output) const;
    // Every connection, input-major, within the current counts.
    void getConnections(TWMatrixConnectionList& list) const;

private:
    // A non-zero "in" or "out" replaces the whole table by that one connection.
    void doParams();
    bool inRange(unsigned input, unsigned output) const;
    void setEntry(unsigned input, unsigned output, float value);

    TWProcInfo<TWProcMatrix> info;
    std::atomic<float> table[maxSize + 1][maxSize + 1];
};
