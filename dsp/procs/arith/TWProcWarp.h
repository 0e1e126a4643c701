#pragma once

#include "dsp/engine/TWProc.h"
#include "dsp/engine/TWProcInfo.h"

#include <cstdint>
#include <vector>

// Re-maps an 8-bit image carried in a signal into polar form (mode 4, the only one): output element
// (row i, column j) is a pixel of a circle sector around ("e", "f"); its angle picks the source column
// and its distance from the centre the source row, and that source byte is added, modulo 256, to the
// element's highest byte. The geometry is kept in a map rebuilt only when params change.
//
// The sums build up in an image of warp's own (zeroed by prepare and clear), copied to the output
// every vector: the output is a pool buffer that other signals write too. A one-row output gets the
// frames of the vector, an image all of it. Likewise the source pixels are the bytes of the samples the
// input holds: all of an image, the frames of a one-row input, a constant's element 0 for every sample;
// any other pixel reads 0. Any other mode outputs silence.
//
// Params: "mode"; "a" source row at the centre (the outer radius reaches row 0); "b" angles "g".."h"
// (radians) reach source columns 1..b-2; "c", "d" map rows and columns; "e", "f" centre column, row.
class TWProcWarp : public TWProc
{
public:
    TWProcWarp();
    ~TWProcWarp() override;

    TWProcInfoBase& procInfo() override { return info; }
    int resize() override;
    void process(int frames) override;
    void clear() override;

private:
    // The image into the output: the first frames elements of one row, or the whole of an image.
    void writeImage(TWSignal& out, int frames) const;
    void doParams(const TWSignal& out);
    // Builds the map over the part of the "c" x "d" area that the output covers.
    void calcMap(const TWSignal& out);

    TWProcInfo<TWProcWarp> info;
    // Element (i, j) at j + i * mapCols: source column in bits 0-7, source row in bits 16-23;
    // 0 (source pixel (0, 0)) outside the sector.
    std::vector<uint32_t> map;
    std::vector<uint32_t> image; // the output's elements as warp has summed them, the output's size
    unsigned mapRows = 0;
    unsigned mapCols = 0;
    int builtHeight = -1; // output dims the map was built for
    int builtWidth = -1;
    bool modeKnown = false;
};
