/*
 * Holds the fixed coefficient sets for the half-band filter and loads one into its two branches.
 * design scans the table for an entry matching both order and steepness, or takes a
 * one-section-per-branch pair when none matches. It hands each branch its list through
 * TWAllpassCascade::load, which clamps the count and zeroes every section's history. Clearing
 * previousB as well makes the whole filter restart from silence.
 */
#include "dsp/procs/filters/TWHalfBandFilter.h"

#include <algorithm>

namespace
{
// One table entry: order is the section count over both branches, so each entry's count is order /
// 2; slots in a and b past count are zero from aggregate initialisation.
struct Design
{
    uint32_t order;
    bool steep;
    int count; // sections per branch
    float a[TWAllpassCascade::maxSections];
    float b[TWAllpassCascade::maxSections];
};

const Design designs[] = {
    {12,
     true,
     6,
     {0.0366815031f, 0.274631768f, 0.561098993f, 0.769741833f, 0.89226079f, 0.962094545f},
     {0.136547625f, 0.423138618f, 0.677540064f, 0.839889646f, 0.931541979f, 0.987816393f}},
    {10,
     true,
     5,
     {0.0514576174f, 0.35978657f, 0.672547579f, 0.85908848f, 0.954020977f},
     {0.186219066f, 0.529951394f, 0.781025767f, 0.91418159f, 0.985475004f}},
    {8,
     true,
     4,
     {0.0771150813f, 0.482070625f, 0.796820462f, 0.941251457f},
     {0.265968531f, 0.665104151f, 0.88410151f, 0.982005417f}},
    {6, true, 3, {0.127141416f, 0.652824581f, 0.917694271f}, {0.400567889f, 0.820416391f, 0.976311445f}},
    {4, true, 2, {0.120732121f, 0.663202047f}, {0.390362173f, 0.890786827f}},
    {12,
     false,
     6,
     {0.0167746674f, 0.139021486f, 0.332501113f, 0.537661076f, 0.721418381f, 0.882185817f},
     {0.0650131926f, 0.230941296f, 0.436494231f, 0.632960975f, 0.803780854f, 0.959968746f}},
    {10,
     false,
     5,
     {0.0236683134f, 0.189894766f, 0.431573182f, 0.663202047f, 0.860015571f},
     {0.0905655622f, 0.307857573f, 0.55167824f, 0.765214682f, 0.952477276f}},
    {8,
     false,
     4,
     {0.0358327888f, 0.272040129f, 0.572057188f, 0.827124774f},
     {0.13409014f, 0.42432487f, 0.706292152f, 0.941503108f}},
    {6, false, 3, {0.0602973923f, 0.412590712f, 0.772715628f}, {0.21597144f, 0.604358613f, 0.92388612f}},
    {4, false, 2, {0.0798664242f, 0.545353651f}, {0.283829331f, 0.834411919f}},
};

// Chosen when no entry matches order and steep together; one section per branch.
const Design fallback = {0, false, 1, {0.236471027f}, {0.71454215f}};
} // namespace

void TWAllpassCascade::load(const float* coefficients, int n)
{
    // The clamp keeps process and the loop below inside sections. coefficients is read only for k
    // < count, so the caller must supply at least that many. Every slot, used or not, is rebuilt
    // so no old history survives.
    count = std::clamp(n, 0, maxSections);
    for (int k = 0; k < maxSections; ++k)
        sections[static_cast<size_t>(k)] = TWAllpassSection{k < count ? coefficients[k] : 0.0f};
}

TWHalfBandFilter::TWHalfBandFilter() { design(0, false); }

TWHalfBandFilter::TWHalfBandFilter(uint32_t order, bool steep) { design(order, steep); }

void TWHalfBandFilter::design(uint32_t order, bool steep)
{
    const Design* d = &fallback;
    // The scan has no break, so the last matching entry wins. The table has no duplicate pairs, so
    // design(8, false) takes the gentle order-8 entry with four sections per branch.
    for (const Design& candidate : designs)
        if (candidate.order == order && candidate.steep == steep)
            d = &candidate;
    branchA.load(d->a, d->count);
    branchB.load(d->b, d->count);
    previousB = 0.0f;
}
