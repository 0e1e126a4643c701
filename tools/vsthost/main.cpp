// quorvel-host: a headless VST 2.4 host for running the plug-in from the command line.

#include "TWVstPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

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

juce::File fileArg(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, std::string& error)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream().release());
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName().toStdString();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned>(buffer.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write a WAV file at " + file.getFullPathName().toStdString();
        return false;
    }
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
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
    if (!writeWav(fileArg(path), buffer, rate, error))
        return fail(error);
    std::cout << "wrote test sound " << fileArg(path).getFullPathName() << "\n";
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

bool readFile(const std::string& path, std::vector<uint8_t>& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int render(twvst::TWVstPlugin& plugin, const std::string& inPath, const std::string& outPath, int block,
           double tail)
{
    const juce::File inFile = fileArg(inPath);
    if (!inFile.existsAsFile())
        return fail("no such file: " + inPath);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(inFile));
    if (reader == nullptr)
        return fail("not an audio file this host reads: " + inPath);
    if (reader->numChannels < 1 || reader->sampleRate <= 0 || reader->lengthInSamples > (1 << 28))
        return fail("unsupported audio file: " + inPath);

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
    if (!writeWav(fileArg(outPath), output, rate, error))
        return fail(error);
    std::cout << "rendered " << total << " frames at " << rate << " Hz in blocks of " << block << " to "
              << fileArg(outPath).getFullPathName() << "\n";
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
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
            block = std::atoi(args[++i].c_str());
            if (block < 1 || block > 65536)
                return fail("block size must be 1 to 65536");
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
            if (!readNumber(assignment.substr(eq + 1), value))
                return fail("--set takes NAME=VALUE with a number for VALUE");
            plugin->setParameter(index, static_cast<float>(value));
        }
        else if (a == "--load-state" && hasValue)
        {
            std::vector<uint8_t> data;
            if (!readFile(args[++i], data))
                return fail("cannot read state file " + args[i]);
            plugin->setChunk(data);
        }
        else if (a == "--save-state" && hasValue)
        {
            const auto data = plugin->getChunk();
            std::ofstream out(args[++i], std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            if (!out)
                return fail("cannot write state file " + args[i]);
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
