// quorvel-host: a headless VST 2.4 host for running the plug-in from the command line.

#include "TWAudioFileHeader.h"
#include "TWEscapedText.h"
#include "TWOutputFile.h"
#include "TWVstPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <locale>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const usageText =
    "usage: quorvel-host --make-test-sound OUT.wav\n"
    "       quorvel-host PLUGIN.so [--info] [--set NAME=VALUE]... [--load-state FILE]\n"
    "                    [--block N] [--tail SECONDS] [--render IN.wav OUT.wav]\n"
    "                    [--save-state FILE]\n"
    "Options act in the order given; --block and --tail apply to a later --render.\n";

int fail(const std::string& message)
{
    std::cerr << "quorvel-host: " << message << "\n";
    return 1;
}

// A command line the host cannot read: what is wrong, then the usage, on standard error.
int misuse(const std::string& message)
{
    std::cerr << "quorvel-host: " << message << "\n" << usageText;
    return 2;
}

// Whether all written to standard output so far reached it; a full, failed or closed output fails the run.
// The reason is known when the failed write is this one; an earlier one (the plug-in prints too) left
// only the stream's error mark.
bool outputReached(std::string& problem)
{
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && std::cout.good())
        return true;
    int code = errno;
    if (code == 0 && (::fcntl(1, F_GETFL) & O_ACCMODE) == O_RDONLY)
        code = EBADF; // closed, and held by a file that cannot be written
    problem = "cannot write to standard output";
    if (code != 0)
        problem += std::string(": ") + std::strerror(code);
    return false;
}

// For a number from_chars found out of range: whether it is too small to hold (so 0) rather than too
// large. The number is 0.d... times ten to the place of its first significant digit plus its exponent.
bool tooSmall(const std::string& text)
{
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    long long place = 0; // digits from the first significant one to the point, or minus zeros after it
    bool significant = false;
    for (; digit(i); ++i)
    {
        significant = significant || text[i] != '0';
        place += significant ? 1 : 0;
    }
    if (i < text.size() && text[i] == '.')
    {
        for (++i; digit(i); ++i)
        {
            significant = significant || text[i] != '0';
            place -= significant ? 0 : 1;
        }
    }
    long long exponent = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        negative = i + 1 < text.size() && text[i + 1] == '-';
        i += i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '+') ? 2 : 1;
        for (; digit(i); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000000000LL);
    }
    return place + (negative ? -exponent : exponent) <= 0;
}

// A whole argument read as a decimal number with '.' for the point, whatever the locale. A number too
// small to hold is 0; one too large, or no number, is refused.
bool readNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    if (result.ptr != end || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
        return false;
    if (result.ec == std::errc::result_out_of_range)
    {
        if (!tooSmall(text))
            return false;
        value = 0.0;
    }
    if (value == 0.0)
        value = 0.0; // no -0
    return std::isfinite(value);
}

bool readWholeNumber(const std::string& text, long long& value)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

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

// A 32-bit float WAV file written a block of frames at a time; its header is completed at commit.
class WavOutput
{
public:
    bool open(const std::string& path, double rate, int channels, std::string& error)
    {
        if (!file.open(path, error))
            return false;
        auto stream = std::make_unique<OutputFileStream>(file);
        juce::WavAudioFormat wav;
        writer.reset(wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(channels), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a WAV file at " + shown(path);
            return false;
        }
        stream.release(); // the writer owns it now
        return true;
    }

    // False once a write failed; the file keeps the failure and tells it at commit.
    bool write(const juce::AudioBuffer<float>& buffer, int frames)
    {
        return writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    }

    bool commit(std::string& error)
    {
        writer.reset(); // completes the header
        return file.commit(error);
    }

private:
    TWOutputFile file; // outlives the writer, which writes to it as it goes
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

bool writeWav(const std::string& path, const juce::AudioBuffer<float>& buffer, double rate,
              std::string& error)
{
    WavOutput output;
    if (!output.open(path, rate, buffer.getNumChannels(), error))
        return false;
    output.write(buffer, buffer.getNumSamples());
    return output.commit(error);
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
    if (!writeWav(path, buffer, rate, error))
        return fail(error);
    std::cout << "wrote test sound " << shown(path) << "\n";
    return 0;
}

void printInfo(twvst::TWVstPlugin& plugin)
{
    std::cout << "name:       " << plugin.effectName() << "\n"
              << "product:    " << plugin.productString() << "\n"
              << "vendor:     " << plugin.vendorString() << "\n";
    char ids[96];
    std::snprintf(ids, sizeof(ids), "unique id:  0x%08x\nversion:    0x%x (vendor version 0x%x)\n",
                  static_cast<unsigned>(plugin.uniqueId()), static_cast<unsigned>(plugin.version()),
                  static_cast<unsigned>(plugin.vendorVersion()));
    std::cout << ids << "channels:   " << plugin.numInputs() << " in, " << plugin.numOutputs() << " out\n"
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

// The frames a tail of seconds lasts at rate, to the nearest frame. A half rounds up, also where the
// seconds' nearest double lies just below the decimal given (0.015 s at 44.1 kHz is 662 frames).
int tailFrames(double seconds, double rate)
{
    const double frames = seconds * rate;
    const double whole = std::floor(frames);
    return static_cast<int>(frames - whole >= 0.5 - frames * 1e-15 ? whole + 1 : whole);
}

int render(twvst::TWVstPlugin& plugin, const std::string& inPath, const std::string& outPath, int block,
           double tail)
{
    const auto refuse = [&](const std::string& why)
    { return fail("cannot render " + shown(inPath) + ": " + why); };
    std::string problem;
    std::uint64_t size = 0;
    const int fd = openRegularFile(inPath, size, problem);
    if (fd < 0)
        return refuse(problem);
    const auto closeInput = [&]() { ::close(fd); };
    TWAudioFileHeader header;
    if (!TWAudioFileHeader::read(fd, size, header, problem))
    {
        closeInput();
        return refuse(problem);
    }
    // Counted in an int with its tail, and written as a WAV file of less than 4 GiB.
    constexpr std::uint64_t maxFrames = 1 << 28;
    if (header.frames > maxFrames)
    {
        closeInput();
        return refuse("it is longer than " + std::to_string(maxFrames) + " frames");
    }

    // The output file holds a whole number of frames a second, as does the processing.
    const double rate = std::floor(header.sampleRate);
    const int inFrames = static_cast<int>(header.frames);
    const int total = inFrames + tailFrames(tail, rate);
    WavOutput output;
    std::string error;
    if (!output.open(outPath, rate, 2, error))
    {
        closeInput();
        return fail(error);
    }

    plugin.setSampleRate(rate);
    plugin.setBlockSize(block);
    plugin.setStereoArrangement();
    plugin.resume();
    // Frames are read, played and written a whole number of host blocks at a time, so memory does not
    // grow with the input.
    const int chunk = block * std::max(1, (1 << 16) / block);
    juce::AudioBuffer<float> in(2, chunk);
    juce::AudioBuffer<float> out(2, chunk);
    for (int pos = 0; pos < total; pos += chunk)
    {
        const int n = std::min(chunk, total - pos);
        const int fromFile = std::clamp(inFrames - pos, 0, n);
        in.clear();
        if (fromFile > 0 &&
            !header.readSamples(fd, static_cast<std::uint64_t>(pos), static_cast<std::size_t>(fromFile),
                                in.getWritePointer(0), in.getWritePointer(1), problem))
        {
            plugin.suspend();
            closeInput();
            return refuse(problem);
        }
        for (int at = 0; at < n; at += block)
        {
            float* ins[2] = {in.getWritePointer(0, at), in.getWritePointer(1, at)};
            float* outs[2] = {out.getWritePointer(0, at), out.getWritePointer(1, at)};
            plugin.timeInfo().samplePos = pos + at;
            plugin.processReplacing(ins, outs, std::min(block, n - at));
        }
        // The rest would be played for nothing: the commit tells the failure.
        if (!output.write(out, n))
            break;
    }
    plugin.suspend();
    closeInput();

    if (!output.commit(error))
        return fail(error);
    std::cout << "rendered " << total << " frames at " << static_cast<long>(rate) << " Hz in blocks of "
              << block << " to " << shown(outPath) << "\n";
    return 0;
}

// One option of a plug-in's command line and its values, read and checked before anything is done.
struct Step
{
    std::string option;
    std::vector<std::string> values;
    long long frames = 0;
    double number = 0.0;
};

struct OptionForm
{
    const char* name;
    std::size_t values;
    const char* needs;
};

constexpr OptionForm optionForms[] = {
    {"--info", 0, ""},           {"--set", 1, "NAME=VALUE"}, {"--load-state", 1, "FILE"},
    {"--block", 1, "N"},         {"--tail", 1, "SECONDS"},   {"--render", 2, "IN.wav and OUT.wav"},
    {"--save-state", 1, "FILE"},
};

const OptionForm* findOption(const std::string& name)
{
    for (const auto& form : optionForms)
        if (name == form.name)
            return &form;
    return nullptr;
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Whether --help stands first, or where an option may stand before any argument that cannot be read.
bool asksForHelp(const std::vector<std::string>& args)
{
    if (isHelp(args[0]))
        return true;
    if (args[0] == "--make-test-sound" || (!args[0].empty() && args[0][0] == '-'))
        return false;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        if (isHelp(args[i]))
            return true;
        const OptionForm* form = findOption(args[i]);
        if (form == nullptr)
            return false; // named as it is read
        i += form->values;
    }
    return false;
}

// Reads the options after the plug-in into steps; on a fault, the exit code of the run (2 for a command
// line that cannot be read, 1 for a value out of range), else 0.
int readSteps(const std::vector<std::string>& args, std::vector<Step>& steps)
{
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        const OptionForm* form = findOption(a);
        if (form == nullptr)
            return misuse((!a.empty() && a[0] == '-' ? "unknown option " : "unexpected argument ") +
                          shown(a));
        if (args.size() - i - 1 < form->values)
            return misuse(a + " needs " + form->needs);
        Step step{a,
                  std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                           args.begin() + static_cast<std::ptrdiff_t>(i + 1 + form->values))};
        i += form->values;
        if (a == "--block" &&
            (!readWholeNumber(step.values[0], step.frames) || step.frames < 1 || step.frames > 65536))
            return fail("--block takes a whole number of frames from 1 to 65536");
        // A minute of tail is more than the reverb rings.
        if (a == "--tail" &&
            (!readNumber(step.values[0], step.number) || step.number < 0.0 || step.number > 60.0))
            return fail("--tail takes a number of seconds from 0 to 60");
        if (a == "--set")
        {
            const auto eq = step.values[0].find('=');
            if (eq == std::string::npos)
                return fail("--set takes NAME=VALUE");
            if (!readNumber(step.values[0].substr(eq + 1), step.number) || step.number < 0.0 ||
                step.number > 1.0)
                return fail("--set takes NAME=VALUE with a number from 0 to 1 for VALUE");
        }
        steps.push_back(std::move(step));
    }
    return 0;
}

// Loads the plug-in and takes the steps in order; the exit code of the run.
int runSteps(const std::string& pluginPath, const std::vector<Step>& steps)
{
    std::string error;
    // A name without a '/' is a file in the working directory, as for every other file argument, not a
    // library for the loader to search for.
    const bool bare = !pluginPath.empty() && pluginPath.find('/') == std::string::npos;
    const std::string modulePath = bare ? "./" + pluginPath : pluginPath;
    // The loader would wait on a FIFO for a writer.
    std::uint64_t size = 0;
    const int fd = openRegularFile(modulePath, size, error);
    if (fd < 0)
        return fail("cannot load module " + shown(pluginPath) + ": " + error);
    ::close(fd);
    auto module = twvst::TWVstModule::load(modulePath, error);
    if (module == nullptr)
        return fail(error);
    auto plugin = twvst::TWVstPlugin::create(module, error);
    if (plugin == nullptr)
        return fail(error);
    if (!outputReached(error)) // what the plug-in printed as it loaded
        return fail(error);

    int block = 512;
    double tail = 2.0;
    for (const auto& step : steps)
    {
        const std::string& a = step.option;
        if (a == "--info")
            printInfo(*plugin);
        else if (a == "--block")
            block = static_cast<int>(step.frames);
        else if (a == "--tail")
            tail = step.number;
        else if (a == "--set")
        {
            const std::string name = step.values[0].substr(0, step.values[0].find('='));
            const int index = plugin->findParameter(name);
            if (index < 0)
                return fail("no parameter named " + shown(name));
            plugin->setParameter(index, static_cast<float>(step.number));
        }
        else if (a == "--load-state")
        {
            const std::string& path = step.values[0];
            std::vector<uint8_t> data;
            if (!readStateFile(path, data, error))
                return fail("cannot read state file " + shown(path) + ": " + error);
            if (!loadChunk(*plugin, data))
                return fail("the plug-in refused the state in " + shown(path));
        }
        else if (a == "--save-state")
        {
            const auto data = plugin->getChunk();
            if (!TWOutputFile::writeWhole(step.values[0], data.data(), data.size(), error))
                return fail(error);
        }
        else if (a == "--render")
        {
            if (const int rc = render(*plugin, step.values[0], step.values[1], block, tail); rc != 0)
                return rc;
        }
        if (!outputReached(error))
            return fail(error);
    }
    return 0;
}

int run(const std::vector<std::string>& args)
{
    if (args.empty())
    {
        std::cerr << usageText;
        return 2;
    }
    std::string problem;
    if (asksForHelp(args))
    {
        std::cout << usageText;
        return outputReached(problem) ? 0 : fail(problem);
    }
    if (args[0] == "--make-test-sound")
    {
        if (args.size() < 2)
            return misuse("--make-test-sound needs OUT.wav");
        if (args.size() > 2)
            return misuse("unexpected argument " + shown(args[2]));
        const int rc = makeTestSound(args[1]);
        return rc != 0 || outputReached(problem) ? rc : fail(problem);
    }
    if (!args[0].empty() && args[0][0] == '-')
    {
        if (findOption(args[0]) != nullptr)
            return misuse("PLUGIN.so comes first, before " + args[0]);
        return misuse("unknown option " + shown(args[0]));
    }

    std::vector<Step> steps;
    if (const int rc = readSteps(args, steps); rc != 0)
        return rc;

    if (const int rc = runSteps(args[0], steps); rc != 0)
        return rc;
    // Once the plug-in is gone, with all it printed.
    return outputReached(problem) ? 0 : fail(problem);
}
} // namespace

int main(int argc, char** argv)
{
    // A closed standard stream's number would go to the next file opened, and what is meant for the
    // stream into that file: each closed one is held by /dev/null opened the other way, so writes to it
    // fail as they would have.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    // A standard output whose reader has gone fails its write like any other, and is reported the same
    // way, rather than ending the run silently.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past the file size limit fails (EFBIG) rather than ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // An interrupt leaves no temporary file behind.
    TWOutputFile::removeOnInterrupt();
    // Numbers on the screen read the same whatever the locale.
    std::cout.imbue(std::locale::classic());
    std::cerr.imbue(std::locale::classic());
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
        return fail(escapedText(e.what()));
    }
}
