/*
 * Reads and writes Audio Unit preset files as XML property lists, sized by stat before reading,
 * and replaced through a hidden temporary file when writing.
 */
#include "plugin/TWAUPresetFile.h"

#include <sys/stat.h>

namespace TWAUPresetFile
{
bool read(const juce::File& file, au::PlistValue& out)
{
    // Cleared first, so every false return leaves out invalid.
    out = au::PlistValue();
    // Only regular files: a device or a pipe named like a preset would block or never end.
    struct stat info;
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > au::PlistValue::maxXmlBytes)
        return false;

    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    juce::MemoryBlock bytes;
    const auto size = static_cast<size_t>(info.st_size);
    bytes.setSize(size);
    // A short read, as when the file shrank after stat, fails rather than parsing a partial
    // buffer.
    if (in.read(bytes.getData(), static_cast<int>(size)) != static_cast<int>(size))
        return false;
    return au::PlistValue::fromXml(bytes.getData(), bytes.getSize(), out);
}

bool write(const juce::File& file, const au::PlistValue& value)
{
    const auto xml = value.toXml();
    // An empty serialisation, or a directory in the target's place, is refused before any
    // temporary file exists.
    if (xml.getSize() == 0 || file.isDirectory())
        return false;
    juce::TemporaryFile temp(file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !out.write(xml.getData(), xml.getSize()))
            return false;
        // The stream closes at the end of this scope, before the rename on the last line.
        out.flush();
        if (!out.getStatus().wasOk())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace TWAUPresetFile
