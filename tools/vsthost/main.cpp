// quorvel-host: a headless VST 2.4 host for running the plug-in from the command line.

#include "TWAudioFileHeader.h"
#include "TWOutputFile.h"
#include "TWVstPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <locale>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void usage()
{
    std::cout << "usage: quorvel-host --make-test-sound OUT.wav\n"
                 "       quorvel-host PLUGIN.so [--info] [--set NAME=VALUE]... [--load-state FILE]\n"
                 "                    [--block N] [--tail SECONDS] [--render IN.wav OUT.wav]\n"
                 "                    [--save-state FILE]\n"
                 "Options act in the order given; --block and --tail apply to a later --render.\n";
}

int fail(const std::string& message)
{
    std::cerr << "quorvel-host: " << message << "\n";
    return 1;
}

// A whole argument read as a decimal number with '.' for the point, whatever the locale.
bool readNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

bool readWholeNumber(const std::string& text, long long& value)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

juce::File fileArg(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

std::string fullPath(const std::string& path) { return fileArg(path).getFullPathName().toStdString(); }

// Opens a regular file for reading: a FIFO or a device would block or never end. -1 with a reason
// otherwise.
int openRegularFile(const std::string& path, std::uint64_t& size, std::string& problem)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        problem = errno == ENOENT ? "no such file" : std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        problem = "not a regular file";
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return fd;
}

// The WAV writer's stream onto an output file, which keeps the first failure for its commit.
class OutputFileStream : public juce::OutputStream
{
public:
    explicit OutputFileStream(TWOutputFile& file) : file(file) {}
    void flush() override {}
    bool setPosition(juce::int64 position) override
    {
        return position >= 0 && file.seek(static_cast<std::uint64_t>(position));
    }
    juce::int64 getPosition() override { return static_cast<juce::int64>(file.position()); }
    bool write(const void* data, size_t bytes) override { return file.write(data, bytes); }

private:
    TWOutputFile& file;
};

bool writeWav(const std::string& path, const juce::AudioBuffer<float>& buffer, double rate,
              std::string& error)
{
    TWOutputFile file;
    if (!file.open(path, error))
        return false;
    {
        auto stream = std::make_unique<OutputFileStream>(file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), rate, static_cast<unsigned>(buffer.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file at " + path;
            return false;
        }
        stream.release(); // the writer owns it now
        // A failed write is kept by the file; the writer completes the header as it closes.
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    return file.commit(error);
}

// A short stereo sound: a click, a decaying noise burst and a plucked tone, then silence.
int makeTestSound(const std::string& path)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> buffer(2, static_cast<int>(rate * 1.5));
    buffer.clear();
    juce::Random random(1);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / rate;
        float s = 0.0f;
        if (i == 0)
            s = 0.9f;
        if (t >= 0.25 && t < 0.45)
            s += static_cast<float>((random.nextFloat() * 2.0f - 1.0f) * 0.5 * std::exp(-(t - 0.25) * 20.0));
        if (t >= 0.6 && t < 1.0)
            s += static_cast<float>(0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * t) *
                                    std::exp(-(t - 0.6) * 8.0));
        buffer.setSample(0, i, s);
        buffer.setSample(1, i, s * 0.8f);
    }
    std::string error;
    if (!writeWav(fullPath(path), buffer, rate, error))
        return fail(error);
    std::cout << "wrote test sound " << fullPath(path) << "\n";
    return 0;
}

void printInfo(twvst::TWVstPlugin& plugin)
{
    std::cout << "name:       " << plugin.effectName() << "\n"
              << "product:    " << plugin.productString() << "\n"
              << "vendor:     " << plugin.vendorString() << "\n";
    std::printf("unique id:  0x%08x\nversion:    0x%x (vendor version 0x%x)\n",
                static_cast<unsigned>(plugin.uniqueId()), static_cast<unsigned>(plugin.version()),
                static_cast<unsigned>(plugin.vendorVersion()));
    std::fflush(stdout);
    std::cout << "channels:   " << plugin.numInputs() << " in, " << plugin.numOutputs() << " out\n"
              << "synth:      " << (plugin.hasFlag(effFlagsIsSynth) ? "yes" : "no") << "\n"
              << "editor:     " << (plugin.hasFlag(effFlagsHasEditor) ? "yes" : "no") << "\n"
              << "programs:   " << plugin.numPrograms() << "\n"
              << "parameters: " << plugin.numParams() << "\n";
    for (int i = 0; i < plugin.numParams(); ++i)
        std::cout << "  " << i << " " << plugin.paramName(i) << " = " << plugin.getParameter(i) << " ("
                  << plugin.paramDisplay(i) << plugin.paramLabel(i) << ")\n";
}

// Far more than any state the plug-in writes; a larger file is not read into memory.
constexpr std::uint64_t maxStateFileBytes = 16 << 20;

bool readStateFile(const std::string& path, std::vector<uint8_t>& data, std::string& problem)
{
    std::uint64_t size = 0;
    const int fd = openRegularFile(path, size, problem);
    if (fd < 0)
        return false;
    if (size > maxStateFileBytes)
    {
        problem = "larger than any state";
        ::close(fd);
        return false;
    }
    data.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < data.size())
    {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            problem = n < 0 ? std::strerror(errno) : "it changed while it was read";
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

// Whether the plug-in took the chunk. The protocol answers nothing: a refused chunk leaves the state as
// it was, a taken one sets every parameter (to the chunk's value or its default). When the state did not
// change, the chunk is offered again over a moved parameter: taken, it moves the parameter back.
bool loadChunk(twvst::TWVstPlugin& plugin, const std::vector<uint8_t>& data)
{
    const auto before = plugin.getChunk();
    plugin.setChunk(data);
    if (plugin.getChunk() != before || plugin.numParams() == 0)
        return true;
    const float value = plugin.getParameter(0);
    plugin.setParameter(0, value < 0.5f ? 1.0f : 0.0f);
    if (plugin.getChunk() == before)
        return true; // the state does not show the parameter: nothing to tell by
    plugin.setChunk(data);
    if (plugin.getChunk() == before)
        return true;
    plugin.setParameter(0, value);
    return false;
}

int render(twvst::TWVstPlugin& plugin, const std::string& inPath, const std::string& outPath, int block,
           double tail)
{
    const auto refuse = [&](const std::string& why) { return fail("cannot render " + inPath + ": " + why); };
    const juce::File inFile = fileArg(inPath);
    std::string problem;
    std::uint64_t size = 0;
    const int fd = openRegularFile(inFile.getFullPathName().toStdString(), size, problem);
    if (fd < 0)
        return refuse(problem);
    TWAudioFileHeader header;
    const bool readable = TWAudioFileHeader::read(fd, size, header, problem);
    ::close(fd);
    if (!readable)
        return refuse(problem);
    // Held in memory with its tail as 32-bit float frames counted in an int.
    constexpr std::uint64_t maxFrames = 1 << 28;
    if (header.frames > maxFrames)
        return refuse("it is longer than " + std::to_string(maxFrames) + " frames");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    if (formats.findFormatForFileExtension(inFile.getFileExtension()) == nullptr)
        return refuse("its name matches none of " + formats.getWildcardForAllFormats().toStdString());
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(inFile));
    // The decoder must read the header as it was checked.
    if (reader == nullptr || reader->numChannels != header.channels || reader->bitsPerSample != header.bits ||
        reader->usesFloatingPointData != header.isFloat ||
        reader->lengthInSamples != static_cast<juce::int64>(header.frames) ||
        reader->sampleRate != std::floor(header.sampleRate))
        return refuse("its layout is not one this host reads");

    const double rate = reader->sampleRate;
    const int inFrames = static_cast<int>(reader->lengthInSamples);
    const int total = inFrames + static_cast<int>(std::max(0.0, tail) * rate);
    juce::AudioBuffer<float> input(2, total);
    input.clear();
    reader->read(&input, 0, inFrames, 0, true, reader->numChannels > 1);
    if (reader->numChannels == 1)
        input.copyFrom(1, 0, input, 0, 0, inFrames);

    juce::AudioBuffer<float> output(2, total);
    plugin.setSampleRate(rate);
    plugin.setBlockSize(block);
    plugin.setStereoArrangement();
    plugin.resume();
    std::vector<float> inL(static_cast<size_t>(block)), inR(static_cast<size_t>(block));
    std::vector<float> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min(block, total - pos);
        std::copy_n(input.getReadPointer(0, pos), n, inL.begin());
        std::copy_n(input.getReadPointer(1, pos), n, inR.begin());
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        plugin.timeInfo().samplePos = pos;
        plugin.processReplacing(ins, outs, n);
        output.copyFrom(0, pos, outL.data(), n);
        output.copyFrom(1, pos, outR.data(), n);
    }
    plugin.suspend();

    std::string error;
    if (!writeWav(fullPath(outPath), output, rate, error))
        return fail(error);
    std::cout << "rendered " << total << " frames at " << rate << " Hz in blocks of " << block << " to "
              << fullPath(outPath) << "\n";
    return 0;
}

int run(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
        usage();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--make-test-sound")
    {
        if (args.size() != 2)
            return usage(), 2;
        return makeTestSound(args[1]);
    }

    std::string error;
    auto module = twvst::TWVstModule::load(args[0], error);
    if (module == nullptr)
        return fail(error);
    auto plugin = twvst::TWVstPlugin::create(module, error);
    if (plugin == nullptr)
        return fail(error);

    int block = 512;
    double tail = 2.0;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--info")
            printInfo(*plugin);
        else if (a == "--block" && hasValue)
        {
            long long frames = 0;
            if (!readWholeNumber(args[++i], frames) || frames < 1 || frames > 65536)
                return fail("--block takes a whole number of frames from 1 to 65536");
            block = static_cast<int>(frames);
        }
        else if (a == "--tail" && hasValue)
        {
            // The whole render is held in memory: a minute of tail is more than the reverb rings.
            if (!readNumber(args[++i], tail) || tail < 0.0 || tail > 60.0)
                return fail("--tail takes a number of seconds from 0 to 60");
        }
        else if (a == "--set" && hasValue)
        {
            const std::string assignment = args[++i];
            const auto eq = assignment.find('=');
            if (eq == std::string::npos)
                return fail("--set takes NAME=VALUE");
            const int index = plugin->findParameter(assignment.substr(0, eq));
            if (index < 0)
                return fail("no parameter named " + assignment.substr(0, eq));
            double value = 0.0;
            if (!readNumber(assignment.substr(eq + 1), value) || value < 0.0 || value > 1.0)
                return fail("--set takes NAME=VALUE with a number from 0 to 1 for VALUE");
            plugin->setParameter(index, static_cast<float>(value));
        }
        else if (a == "--load-state" && hasValue)
        {
            const std::string& path = args[++i];
            std::vector<uint8_t> data;
            std::string problem;
            if (!readStateFile(fullPath(path), data, problem))
                return fail("cannot read state file " + path + ": " + problem);
            if (!loadChunk(*plugin, data))
                return fail("the plug-in refused the state in " + path);
        }
        else if (a == "--save-state" && hasValue)
        {
            const auto data = plugin->getChunk();
            if (!TWOutputFile::writeWhole(fullPath(args[++i]), data.data(), data.size(), error))
                return fail(error);
        }
        else if (a == "--render" && i + 2 < args.size())
        {
            const int rc = render(*plugin, args[i + 1], args[i + 2], block, tail);
            if (rc != 0)
                return rc;
            i += 2;
        }
        else
        {
            usage();
            return 2;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Numbers on the screen read the same whatever the locale.
    std::cout.imbue(std::locale::classic());
    try
    {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    }
    catch (const std::bad_alloc&)
    {
        return fail("not enough memory");
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }
}
