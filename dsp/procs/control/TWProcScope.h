#pragma once

#include "dsp/engine/TWProc.h"
#include "foundation/TWSignal.h"

#include <cstdint>

// "scope": renders one block of its input into an 8-bit, one-channel image kept in its output signal
// (pixel (x, y) is byte x + (y << widthBits) of the output's data). Time runs along x (layout 0),
// along y (layout 1) or inward along the radius of a circle (layout 2). A block equal to the previous
// one leaves the image alone; otherwise every slice is redrawn over the union of its old and new trace
// and the changed rectangle is reported.
//
// Scope procs run on the message thread only: they share one static column buffer.
class TWProcScope : public TWProc
{
public:
    // Inclusive pixel bounds; (255, 0, 255, 0) is empty.
    struct Rect
    {
        uint8_t left = 0;
        uint8_t right = 0;
        uint8_t top = 0;
        uint8_t bottom = 0;
    };

    TWProcScope();

    TWProcInfoBase& procInfo() override { return info; }
    int resize() override;
    int prepareToProcess() override;
    void process(int frames) override;
    void clear() override {}

    // Number of voices interleaved sample by sample in the input, read by the next process.
    void setVoiceCount(int voices);
    bool imageChanged() const { return changed; }
    // The rectangle the last process changed; an empty one reads x = y = 255, width = height = -254.
    void getDirtyRect(int& x, int& y, int& width, int& height) const;

    uint32_t getSliceCount() const { return sliceCount; }
    uint32_t getValueSpan() const { return valueSpan; }

    using SliceWriter = Rect (*)(const uint8_t* column, TWSignal& image, const TWSignal& table, uint32_t k,
                                 uint32_t low, uint32_t high);

private:
    struct Extent
    {
        uint8_t low;
        uint8_t high;
    };

    void doParams();
    void makeCircleTable();
    void drawSlices(int frames, float thickness);
    void renderSingleVoice(float s, float e, int frames, int& low, int& high) const;
    void renderVoices(float s, float e, int frames, int& low, int& high) const;
    void drawSpan(float y0, float y1, float amount, int& low, int& high) const;

    static Rect writeVerticalSlice(const uint8_t* column, TWSignal& image, const TWSignal& table, uint32_t k,
                                   uint32_t low, uint32_t high);
    static Rect writeHorizontalSlice(const uint8_t* column, TWSignal& image, const TWSignal& table,
                                     uint32_t k, uint32_t low, uint32_t high);
    static Rect writeCircleSlice(const uint8_t* column, TWSignal& image, const TWSignal& table, uint32_t k,
                                 uint32_t low, uint32_t high);

    TWSignal circleTable; // N rows by S columns of (x, y) byte pairs
    TWSignal lastInput;   // the previous block's samples
    Extent sliceExtents[255];
    Rect previousRect;
    Rect currentRect;
    Rect dirtyRect;
    bool changed = false;
    uint32_t sliceCount = 0; // N
    uint32_t valueSpan = 0;  // S
    uint32_t lastFrames = 0;
    uint32_t voiceCount = 1;
    TWProcInfo<TWProcScope> info;
    SliceWriter sliceWriter = nullptr;
    TWSignal positions; // value-axis pixel position of every sample of the block
};
