#pragma once

#include "platform/au/PlistValue.h"

#include <juce_core/juce_core.h>

// Audio Unit preset files (".aupreset"): a unit's class-info dictionary as an XML property list.
namespace TWAUPresetFile
{
// Reads a regular file of at most au::PlistValue::maxXmlBytes and parses it; false (out invalid) when the
// file cannot be read or is not a property list.
bool read(const juce::File& file, au::PlistValue& out);

// Writes the value to a temporary file beside the target and renames it over the target, so the old
// file stays whole unless the new one was written completely. False when anything failed.
bool write(const juce::File& file, const au::PlistValue& value);
} // namespace TWAUPresetFile
