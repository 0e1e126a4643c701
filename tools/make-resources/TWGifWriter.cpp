#include "tools/make-resources/TWGifWriter.h"

#include <unordered_map>

namespace
{
// Packs variable-width codes least significant bit first into 255-byte data sub-blocks.
class CodePacker
{
public:
    explicit CodePacker(juce::MemoryOutputStream& s) : out(s) {}

    void put(int code, int width)
    {
        bits |= (juce::uint32)code << bitCount;
        bitCount += width;
        while (bitCount >= 8)
        {
            pushByte((juce::uint8)(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    }

    void finish()
    {
        if (bitCount > 0)
            pushByte((juce::uint8)(bits & 0xff));
        flushBlock();
        out.writeByte(0); // block terminator
    }

private:
    void pushByte(juce::uint8 b)
    {
        block[blockSize++] = b;
        if (blockSize == 255)
            flushBlock();
    }

    void flushBlock()
    {
        if (blockSize == 0)
            return;
        out.writeByte((char)blockSize);
        out.write(block, (size_t)blockSize);
        blockSize = 0;
    }

    juce::MemoryOutputStream& out;
    juce::uint32 bits = 0;
    int bitCount = 0;
    juce::uint8 block[255] = {};
    int blockSize = 0;
};

constexpr int minCodeSize = 8;
constexpr int clearCode = 1 << minCodeSize;
constexpr int endCode = clearCode + 1;
constexpr int maxCodes = 4096;

// Smallest code width the decoder uses once it knows of codes below `limit`.
int widthFor(int limit)
{
    int w = minCodeSize + 1;
    while ((1 << w) < limit && w < 12)
        ++w;
    return w;
}

void writeShort(juce::MemoryOutputStream& out, int v)
{
    out.writeByte((char)(v & 0xff));
    out.writeByte((char)((v >> 8) & 0xff));
}
} // namespace

juce::MemoryBlock TWGifWriter::writeGreyImage(const juce::Image& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<int> pixels;
    pixels.reserve((size_t)(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto c = image.getPixelAt(x, y);
            pixels.push_back((c.getRed() + c.getGreen() + c.getBlue()) / 3);
        }

    juce::MemoryOutputStream out;
    out.write("GIF89a", 6);
    writeShort(out, w);
    writeShort(out, h);
    out.writeByte((char)0xf7); // global colour table of 256 entries, 8 bits per primary
    out.writeByte(0);          // background colour index
    out.writeByte(0);          // no aspect ratio
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            out.writeByte((char)i);

    out.writeByte(',');
    writeShort(out, 0);
    writeShort(out, 0);
    writeShort(out, w);
    writeShort(out, h);
    out.writeByte(0); // no local table, not interlaced
    out.writeByte((char)minCodeSize);

    // LZW: the dictionary maps (prefix code, next index) to a code. When it is full a clear code restarts
    // it, which every decoder understands without any tuning of when to do so.
    CodePacker packer(out);
    std::unordered_map<juce::uint32, int> dict;
    int nextCode = endCode + 1;
    packer.put(clearCode, widthFor(nextCode));

    if (!pixels.empty())
    {
        int prefix = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i)
        {
            const int c = pixels[i];
            const auto key = ((juce::uint32)prefix << 8) | (juce::uint32)c;
            auto found = dict.find(key);
            if (found != dict.end())
            {
                prefix = found->second;
                continue;
            }
            packer.put(prefix, widthFor(nextCode));
            if (nextCode < maxCodes)
            {
                dict.emplace(key, nextCode++);
            }
            else
            {
                packer.put(clearCode, widthFor(nextCode));
                dict.clear();
                nextCode = endCode + 1;
            }
            prefix = c;
        }
        packer.put(prefix, widthFor(nextCode));
        // The decoder adds one more entry for the code just read before it reads the end code.
        packer.put(endCode, widthFor(nextCode + 1));
    }
    else
    {
        packer.put(endCode, widthFor(nextCode));
    }
    packer.finish();
    out.writeByte(';');
    return out.getMemoryBlock();
}
