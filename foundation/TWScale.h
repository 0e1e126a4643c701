#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A tuning scale: the ratios of one period's steps (first 1.0, last the period), a 256-entry table of
// pitch ratios for the steps -69 .. 186 around step 0, and a key map from the 128 MIDI keys into it.
// Twelve-tone equal when new.
class TWScale
{
public:
    static constexpr int tableSize = 256;
    static constexpr int numKeys = 128;

    TWScale();

    // Ratio list := {1.0}.
    void clear();
    // Appends n / d (ignored when d is 0).
    void addRatio(unsigned n, unsigned d);
    void addCents(double cents);
    void setTwelveEqual();
    void setDefaultKeyMap();
    void recalcRatios();
    // The pitch ratio of a key relative to key 69; keys outside 0..127 are clamped.
    double noteToRatio(int key);

    void setName(const char* text) { name = text != nullptr ? text : ""; }
    void setDescription(const char* text) { description = text != nullptr ? text : ""; }
    const std::string& getName() const { return name; }
    const std::string& getDescription() const { return description; }

    bool isDirty() const { return dirty; }
    const std::vector<double>& getRatios() const { return ratios; }

private:
    bool dirty = true;
    std::string name;
    std::string description;
    int32_t referenceKey = 69;
    std::vector<double> ratios;
    double pitchTable[tableSize] = {};
    int32_t keyMap[numKeys] = {};
};
