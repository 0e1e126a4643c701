#pragma once

#include "foundation/TWSignal.h"

#include <cstdint>

// Value changes at frame offsets within a vector, rendered as a signal that glides linearly from the
// old to the new value over a fixed number of samples; a constant signal while nothing moves. The glide
// only ever holds finite values (see addChange).
class TWChangeList
{
public:
    TWChangeList() = default;

    // Sizes both queues for n changes; 1 when an allocation failed (the list then holds none), else 0.
    int setDims(int n);
    void setSampleRate(int sr);
    void setGlideTime(float seconds);
    // NaN is ignored; an infinity is taken as the largest finite value of its sign.
    void addChange(float value, int frameOffset);
    void clearChanges() { count = 0; }
    // Drops the pending changes and queues a change to 0 at offset 0.
    void zero();
    // Drops the pending changes and any glide: the value stands at 0, as a new list's does. The size, rate
    // and glide time stay.
    void restart();
    // Renders the pending changes and the glide into frames 0 .. n-1 of output and empties the queue.
    void writeToSignal(TWSignal& output, unsigned startOffset, unsigned frames, bool skipZero);

    uint32_t getCapacity() const { return capacity; }
    uint32_t getCount() const { return count; }
    float getGlideTime() const { return glideTime; }
    int32_t getGlideSamples() const { return glideSamples; }
    float getInverseGlideSamples() const { return inverseGlideSamples; }
    int32_t getGlideCounter() const { return glideCounter; }
    float getLastValue() const { return lastValue; }
    float getCurrentValue() const { return currentValue; }
    float getTargetValue() const { return targetValue; }

private:
    void recalcGlide();
    // Glide steps into out[from .. to - 1].
    void renderGlide(float* out, uint32_t from, uint32_t to);
    void startGlide(float target);

    uint32_t capacity = 0;
    uint32_t count = 0;
    float glideTime = 0.0f;
    int32_t sampleRate = 44100;
    int32_t glideSamples = 1;
    float inverseGlideSamples = 1.0f;
    int32_t glideCounter = 0;
    float lastValue = 0.0f;
    float currentValue = 0.0f;
    float startValue = 0.0f;
    float targetValue = 0.0f;
    bool wide = false; // the glide's ends are beyond 1e30 in size: blended, ending on the target
    TWSignal values;
    TWSignal times;
};
