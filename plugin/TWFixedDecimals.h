#pragma once

#include <juce_core/juce_core.h>

// The value with a fixed number of decimals and '.' for the point, whatever the process locale (as
// printf's "%.Nf" in the C locale); a negative value that shows as zero shows as zero.
juce::String fixedDecimals(double value, int decimals);
