/*
 * Tests how TWScaleFile turns scale text into Contents, applies Contents to a TWScale, reads files
 * from disk and decodes raw bytes into text. The parse tests build their input with joinLines from
 * line fragments, so each case changes only the line ending or one pitch line. applyTo is checked
 * through the ratios and note mapping of the resulting scale. readFile is tried on missing,
 * oversized, non-regular and byte-order-marked files, and inotify confirms that FIFOs and devices
 * are never opened. decodeText gets bytes that end exactly at an inaccessible page, so reading
 * past them would fault.
 */
#include "plugin/TWScaleFile.h"
#include "foundation/TWScale.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Puts the ending between lines, and after the last one only when finalEnding is set: {"a","b"}
// with "\r" and false gives "a\rb". An empty list gives empty text either way.
juce::String joinLines(const std::vector<const char*>& lines, const char* ending, bool finalEnding)
{
    juce::String text;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        text << lines[i];
        if (i + 1 < lines.size() || finalEnding)
            text << ending;
    }
    return text;
}

// The two lines starting with "!" are comments, so "Test scale" is the description and " 3" the
// count. The last three lines are a ratio, a cents value and the octave.
const std::vector<const char*> exampleLines = {"! a.scl", "!", "Test scale", " 3", "3/2", "701.955", "2/1"};

void expectExamplePitches(const TWScaleFile::Contents& c)
{
    EXPECT_EQ(c.description, "Test scale");
    ASSERT_EQ(c.pitches.size(), 3u);
    EXPECT_FALSE(c.pitches[0].isCents);
    EXPECT_EQ(c.pitches[0].numerator, 3u);
    EXPECT_EQ(c.pitches[0].denominator, 2u);
    EXPECT_TRUE(c.pitches[1].isCents);
    EXPECT_DOUBLE_EQ(c.pitches[1].cents, 701.955);
    EXPECT_FALSE(c.pitches[2].isCents);
    EXPECT_EQ(c.pitches[2].numerator, 2u);
    EXPECT_EQ(c.pitches[2].denominator, 1u);
}
} // namespace

TEST(ScaleFile, ExampleParsesAlikeUnderEveryLineEnding)
{
    // Six runs: three endings, each with and without a trailing one. A lone "\r" must split lines
    // just as "\n" does.
    for (const char* ending : {"\n", "\r", "\r\n"})
        for (bool finalEnding : {true, false})
        {
            // The ending is printed as the code of its first character, so "\r" and "\r\n" both
            // show 13.
            SCOPED_TRACE(testing::Message() << "ending " << (int)ending[0] << " final " << finalEnding);
            TWScaleFile::Contents c;
            EXPECT_TRUE(TWScaleFile::parse(joinLines(exampleLines, ending, finalEnding), c));
            expectExamplePitches(c);
        }
}

TEST(ScaleFile, ExampleAppliedToScaleGivesItsRatios)
{
    TWScaleFile::Contents c;
    ASSERT_TRUE(TWScaleFile::parse(joinLines(exampleLines, "\n", true), c));
    TWScale scale;
    TWScaleFile::applyTo(c, "a", scale);
    EXPECT_EQ(scale.getName(), "a");
    EXPECT_EQ(scale.getDescription(), "Test scale");
    EXPECT_FALSE(scale.isDirty());
    // Three pitches give four ratios because 1.0 stands as step 0 ahead of them. A cents value c
    // becomes 2^(c/1200).
    const std::vector<double> expected = {1.0, 1.5, std::pow(2.0, 701.955 / 1200.0), 2.0};
    ASSERT_EQ(scale.getRatios().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(scale.getRatios()[i], expected[i], 1e-15);
    // Ratios 1, 3/2, 2^(701.955/1200), 2/1: key 69 is step 0 and each key one step up.
    EXPECT_DOUBLE_EQ(scale.noteToRatio(69), 1.0);
    EXPECT_DOUBLE_EQ(scale.noteToRatio(70), 1.5);
    EXPECT_NEAR(scale.noteToRatio(71), std::pow(2.0, 701.955 / 1200.0), 1e-12);
    EXPECT_DOUBLE_EQ(scale.noteToRatio(72), 2.0);
    // The last ratio, 2.0, acts as the period. Key 73 is step 4, one step past the period, so it
    // gives 2 × 1.5 = 3.
    EXPECT_DOUBLE_EQ(scale.noteToRatio(73), 3.0);
    // Key 68 is step -1, which is step 2 of the period below: 2^(701.955/1200) / 2.
    EXPECT_DOUBLE_EQ(scale.noteToRatio(68), 0.5 * std::pow(2.0, 701.955 / 1200.0));
}

TEST(ScaleFile, PitchLineRules)
{
    struct Case
    {
        const char* line;
        bool counts;
        bool isCents;
        double cents;
        uint32_t num, den;
    };
    // A "." makes the line cents; otherwise a "/" makes a ratio, and a bare integer n means n/1.
    // Spaces around "/" and trailing text are allowed. Zero or negative values, numbers past 32
    // bits, non-finite cents and cents past the bound are refused.
    const Case cases[] = {
        {"3/2.", true, true, 3.0, 0, 0}, // "." is tested before "/"
        {"  -50.5 cents", true, true, -50.5, 0, 0},
        {"0.0", true, true, 0.0, 0, 0},
        {"5/4 major third", true, false, 0, 5, 4},
        {" 7 / 4", true, false, 0, 7, 4},
        {"3", true, false, 0, 3, 1},
        {"0/1", false, false, 0, 0, 0},
        {"3/0", false, false, 0, 0, 0},
        {"-2", false, false, 0, 0, 0},
        {"", false, false, 0, 0, 0},
        {"abc", false, false, 0, 0, 0},
        {"99999999999/2", false, false, 0, 0, 0}, // beyond 32 bits: refused, no overflow
        {"1e400.", false, false, 0, 0, 0},        // not finite
        {"nan.", false, false, 0, 0, 0},
        {"2000000.", false, false, 0, 0, 0}, // beyond the cents bound
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.line);
        TWScaleFile::Contents c;
        // Each line follows "d\n1\n", so it is the only pitch line. parse returns false when no
        // pitch was taken, so the return value tells whether the line counted.
        const bool any = TWScaleFile::parse(juce::String("d\n1\n") + k.line, c);
        EXPECT_EQ(any, k.counts);
        if (!k.counts)
            continue;
        ASSERT_EQ(c.pitches.size(), 1u);
        EXPECT_EQ(c.pitches[0].isCents, k.isCents);
        if (k.isCents)
        {
            EXPECT_DOUBLE_EQ(c.pitches[0].cents, k.cents);
        }
        else
        {
            EXPECT_EQ(c.pitches[0].numerator, k.num);
            EXPECT_EQ(c.pitches[0].denominator, k.den);
        }
    }
}

TEST(ScaleFile, CommentsCountLineAndLimits)
{
    TWScaleFile::Contents c;
    // Only the first character marks a comment; an empty line counts (as the description here).
    EXPECT_TRUE(TWScaleFile::parse("!x\n\n 3\n  !5/4\n2/1", c));
    EXPECT_EQ(c.description, "");
    ASSERT_EQ(c.pitches.size(), 1u);
    // The indented "!5/4" is no comment, yet it adds no pitch. Only 2/1 is kept, although the
    // count said 3.
    EXPECT_EQ(c.pitches[0].numerator, 2u);

    // Description and count but no pitch: nothing to apply.
    EXPECT_FALSE(TWScaleFile::parse("! only\nname\n3\n", c));
    EXPECT_FALSE(TWScaleFile::parse("! only comments\n!\n", c));
    EXPECT_FALSE(TWScaleFile::parse("", c));

    juce::String many = "many\n2000\n";
    for (int i = 0; i < 2000; ++i)
        many << "3/2\n";
    EXPECT_TRUE(TWScaleFile::parse(many, c));
    // parse still succeeds but keeps no more than maxPitches pitches, so this expects maxPitches
    // to be at most 2000.
    EXPECT_EQ(c.pitches.size(), TWScaleFile::maxPitches);
}

TEST(ScaleFile, ReadFileRefusesMissingHugeAndNonRegular)
{
    juce::TemporaryFile tmp(".scl");
    const juce::File f = tmp.getFile();
    TWScaleFile::Contents c;
    EXPECT_FALSE(TWScaleFile::readFile(f, c)); // not there yet

    ASSERT_TRUE(f.replaceWithText("desc\n1\n5/4\n"));
    EXPECT_TRUE(TWScaleFile::readFile(f, c));
    EXPECT_EQ(c.description, "desc");

    // A directory is refused.
    EXPECT_FALSE(TWScaleFile::readFile(f.getParentDirectory(), c));

    // A file ten bytes past maxFileBytes must be refused.
    juce::MemoryBlock big((size_t)TWScaleFile::maxFileBytes + 10, true);
    ASSERT_TRUE(f.replaceWithData(big.getData(), big.getSize()));
    EXPECT_FALSE(TWScaleFile::readFile(f, c));

    // A UTF-8 byte-order mark with nothing after it, or before a scale.
    for (const std::string bytes : {"\xef\xbb\xbf", "\xef\xbb\xbf"
                                                    "bom\n1\n2/1"})
    {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(f.replaceWithData(bytes.data(), bytes.size()));
        const bool loads = bytes.size() > 3;
        EXPECT_EQ(TWScaleFile::readFile(f, c), loads);
        // Only the second entry has bytes after the three-byte mark, which is dropped, so "bom"
        // becomes the description. A mark alone fails, and the empty description shows that c does
        // not keep "desc" from the earlier read.
        EXPECT_EQ(c.description, loads ? "bom" : "");
    }
}

// What is no regular file is refused without being opened: opening a FIFO lets a writer waiting for a reader
// go on, and opening a device may do something of its own (a terminal may become the host's). inotify sees
// every open of the FIFO and of the device a link names.
TEST(ScaleFile, ReadFileOpensNoFifoNorDevice)
{
    const auto folderFile = twtest::makeTempFolder("tw_scale_open");
    ASSERT_TRUE(folderFile.isDirectory());
    const std::string folder = folderFile.getFullPathName().toStdString();
    const std::string fifo = folder + "/fifo.scl", device = folder + "/null.scl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    // Non-blocking, so draining and checking stop when no event is queued instead of waiting.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    // The link's target is watched, since opening the link opens /dev/null itself.
    ASSERT_GE(::inotify_add_watch(watch, "/dev/null", IN_OPEN), 0);
    char events[4096];
    // Drains events already queued, such as opens by other programs, so only later opens are seen.
    while (::read(watch, events, sizeof(events)) > 0)
    {
    }

    for (const auto& path : {fifo, device})
    {
        SCOPED_TRACE(path);
        TWScaleFile::Contents c;
        EXPECT_FALSE(TWScaleFile::readFile(juce::File(juce::String(path)), c));
        // Other programs may open /dev/null meanwhile: only an open seen after every read counts.
        bool opened = false;
        // After each event the read is repeated. An open caused by readFile recurs every time, so
        // opened ends false only if some read is followed by no event, and 20 tries bound the
        // loop.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            opened = ::read(watch, events, sizeof(events)) > 0;
            if (!opened)
                break;
            TWScaleFile::readFile(juce::File(juce::String(path)), c);
        }
        EXPECT_FALSE(opened);
    }
    ::close(watch);
    folderFile.deleteRecursively();
}

// The text of a file's bytes is read from those bytes alone: here they end where readable memory ends.
TEST(ScaleFile, DecodingReadsNothingPastTheBytes)
{
    const auto page = (size_t)::sysconf(_SC_PAGESIZE);
    auto* memory = static_cast<char*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    // The second page is made inaccessible, so bytes copied to the end of the first page stop at
    // the boundary, and any read past them faults.
    ASSERT_EQ(::mprotect(memory + page, page, PROT_NONE), 0);
    struct Case
    {
        std::string bytes;
        juce::String text;
    };
    // A mark of EF BB BF is dropped from the text, while an FF FE start yields empty text.
    const Case cases[] = {
        {"\xef\xbb\xbf", ""},
        {"\xef\xbb\xbf"
         "a",
         "a"},
        {"a", "a"},
        {"\xff\xfe"
         "a",
         ""},
        {"ab", "ab"},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.bytes.size());
        // Places each case so that its last byte is the last readable one.
        char* at = memory + page - k.bytes.size();
        std::memcpy(at, k.bytes.data(), k.bytes.size());
        EXPECT_EQ(TWScaleFile::decodeText(at, k.bytes.size()), k.text);
    }
    ::munmap(memory, 2 * page);
}
