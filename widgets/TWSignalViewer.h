#pragma once

class TWSignal;

// Widgets that animate a published signal take each freshly read block through this interface. voices
// is the number of voices interleaved sample by sample in the block (1 to 4), or 0 when nothing was read.
class TWSignalViewer
{
public:
    virtual ~TWSignalViewer() = default;
    virtual void viewSignal(const TWSignal& signal, int voices) = 0;
};
