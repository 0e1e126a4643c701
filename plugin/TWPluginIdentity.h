#pragma once

#include <cstdint>

// The plug-in's identity, reported alike by every host face. Kept here rather than in build-system macros so
// the processor, its tests and each face read the same values.
namespace TWPluginIdentity
{
inline constexpr const char* name = "Quorvel";
inline constexpr const char* manufacturer = "Tessaro Works";
inline constexpr uint32_t pluginCode = 0x5172766c;       // 'Qrvl'
inline constexpr uint32_t manufacturerCode = 0x54576b73; // 'TWks'
inline constexpr int versionCode = 0x10101;              // 1.1.1
inline constexpr const char* versionString = "1.1.1";
inline constexpr int numInputChannels = 2;
inline constexpr int numOutputChannels = 2;
} // namespace TWPluginIdentity
