// State text from outside (host chunk, preset file, clipboard): a restore at the bounds the processor
// accepts, and the check that refuses text beyond them, which never reaches the XML parser. Times are
// per restore or per check; each must stay a small fraction of a second whatever the text's shape.
// BM_AudioThreadDuringStateLoads measures what state loads cost a host's audio thread running beside them.
#include "plugin/TWPluginProcessor.h"
#include "plugin/TWScaleFile.h"
#include "plugin/TWXmlTextScanner.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace
{
// A state with n attributes besides its preset name and one parameter, each attribute value v.
juce::String stateWith(int n, const std::string& v)
{
    std::string s = "<Quorvel presetName=\"bench\" dry_mix=\"0.25\"";
    for (int i = 0; i < n; ++i)
        s += " u" + std::to_string(i) + "=\"" + v + "\"";
    return juce::String::fromUTF8((s + "/>").c_str());
}

TWPluginProcessor& prepared()
{
    static TWPluginProcessor* p = []
    {
        auto* processor = new TWPluginProcessor();
        processor->prepareToPlay(48000.0, 512);
        return processor;
    }();
    return *p;
}

std::string repeated(const std::string& piece, int n)
{
    std::string s;
    s.reserve(piece.size() * (size_t)n);
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// The state make(n) for the largest n the scanner takes.
juce::String largestTaken(const std::function<std::string(int)>& make)
{
    const auto taken = [&](int n)
    { return TWXmlTextScanner::findProblem(juce::String::fromUTF8(make(n).c_str())) == nullptr; };
    int lo = 0, hi = 1;
    while (taken(hi))
        lo = std::exchange(hi, hi * 2);
    while (hi - lo > 1)
    {
        const int mid = lo + (hi - lo) / 2;
        (taken(mid) ? lo : hi) = mid;
    }
    return juce::String::fromUTF8(make(lo).c_str());
}

// Arg 0: a thousand attributes; arg 1: one value of nearly the whole size. References, as many as are
// taken: arg 2 after 900 kB of text in one value; arg 3 in one value; arg 4 in each of a thousand values;
// arg 5 in character data.
void BM_RestoreAtTheBounds(benchmark::State& state)
{
    const auto reference = std::string("&lt;");
    juce::String text;
    switch (state.range(0))
    {
    case 0:
        text = stateWith(TWXmlTextScanner::maxAttributes - 10, "0.5");
        break;
    case 1:
        text = stateWith(1, std::string(TWXmlTextScanner::maxBytes - 100, 'x'));
        break;
    case 2:
        text = largestTaken(
            [&](int n) {
                return "<Quorvel presetName=\"" + std::string(900000, 'x') + repeated(reference, n) + "\"/>";
            });
        break;
    case 3:
        text =
            largestTaken([&](int n) { return "<Quorvel presetName=\"" + repeated(reference, n) + "\"/>"; });
        break;
    case 4:
        text = largestTaken(
            [&](int n)
            {
                std::string s = "<Quorvel";
                for (int i = 0; i < 1000; ++i)
                    s += " u" + std::to_string(i) + "=\"" + repeated(reference, n) + "\"";
                return s + "/>";
            });
        break;
    default:
        text = largestTaken(
            [&](int n) { return "<Quorvel presetName=\"bench\">" + repeated(reference, n) + "</Quorvel>"; });
        break;
    }
    auto& p = prepared();
    for (auto _ : state)
        p.setStateFromText(text);
    state.counters["bytes"] = (double)text.getNumBytesAsUTF8();
}
BENCHMARK(BM_RestoreAtTheBounds)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Arg 0: 40,000 attributes; arg 1: elements nested 50,000 deep; arg 2: a 2 MB value.
void BM_RefuseBeyondTheBounds(benchmark::State& state)
{
    std::string nested = "<Quorvel>";
    for (int i = 0; i < 50000; ++i)
        nested += "<a>";
    const juce::String texts[] = {stateWith(40000, "1"), juce::String::fromUTF8(nested.c_str()),
                                  stateWith(1, std::string(2 << 20, 'x'))};
    const auto& text = texts[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(TWXmlTextScanner::findProblem(text));
}
BENCHMARK(BM_RefuseBeyondTheBounds)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Standard output sent elsewhere while alive: to /dev/null, or to a pipe that nobody reads until drain().
class StdoutRedirect
{
public:
    explicit StdoutRedirect(bool undrainedPipe)
    {
        std::fflush(stdout);
        saved = ::dup(1);
        if (undrainedPipe && ::pipe(pipeEnds) == 0)
        {
            ::dup2(pipeEnds[1], 1);
            ::close(pipeEnds[1]);
        }
        else
        {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::close(null);
        }
    }
    // Reads the pipe until every writer has gone, so that a writer blocked on it goes on.
    void drain()
    {
        if (pipeEnds[0] < 0 || drainer.joinable())
            return;
        drainer = std::thread(
            [fd = pipeEnds[0]]
            {
                char bytes[4096];
                while (::read(fd, bytes, sizeof(bytes)) > 0)
                {
                }
            });
    }
    ~StdoutRedirect()
    {
        drain();
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        if (drainer.joinable())
            drainer.join();
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
    }

private:
    int saved = -1;
    int pipeEnds[2] = {-1, -1};
    std::thread drainer;
};

// The product's processor, or one whose graph takes MIDI and so has a scale.
class ScaleTakingProcessor : public TWPluginProcessor
{
public:
    explicit ScaleTakingProcessor(bool midi) : midi(midi) {}
    bool acceptsMidi() const override { return midi; }

private:
    const bool midi;
};

// A host's audio thread beside a thread that loads a state every millisecond (presets stepped through
// during playback), for 10 s. The audio thread calls processBlock every 512 frames at 48 kHz holding the
// callback lock, as JUCE's wrappers do; it takes the lock by trying, so that a wait is counted and a lock
// that never comes free cannot stop the run. Arg 0: the state names a scale file of 1 MB (the reader's
// limit), standard output is /dev/null; arg 1: the state names a missing scale (one line per load) and
// standard output is a pipe the host never reads; arg 2: as arg 0 in a graph that takes a scale (MIDI in),
// so that every load reads and parses the file. worst_ms: the longest call, lock wait included (one still
// waiting at the end counts until then); lock_waits: calls that found the lock taken; blocks_per_s: calls
// completed.
void BM_AudioThreadDuringStateLoads(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int frames = 512;
    constexpr double rate = 48000.0;
    constexpr auto runTime = std::chrono::seconds(10);
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / rate));
    const bool pipeCase = state.range(0) == 1;
    const bool scaleGraph = state.range(0) == 2;

    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tw_bench_scales", "", false);
    const auto scales = root.getChildFile("Scales");
    scales.getChildFile("Just").createDirectory();
    {
        std::string text = "large\n1\n";
        while (text.size() + 8 < (size_t)TWScaleFile::maxFileBytes)
            text += "701.955\n";
        scales.getChildFile("Just/large.scl")
            .replaceWithText(juce::String::fromUTF8(text.data(), (int)text.size()));
    }
    juce::XmlElement element("Quorvel");
    element.setAttribute("pluginVersion", 65793);
    element.setAttribute("presetName", "stepped");
    element.setAttribute("scaleName", pipeCase ? "missing" : "large");
    element.setAttribute("scaleDir", "Just");
    element.setAttribute("dry_mix", "0.25");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(element, blob);

    for (auto _ : state)
    {
        StdoutRedirect redirect(pipeCase);
        ScaleTakingProcessor p(scaleGraph);
        p.setScalesFolder(scales);
        p.prepareToPlay(rate, frames);
        juce::AudioBuffer<float> buffer(2, frames);
        juce::MidiBuffer midi;

        std::atomic<bool> stop{false};
        std::atomic<int> loads{0};
        std::thread loader(
            [&]
            {
                auto next = Clock::now();
                while (!stop.load())
                {
                    p.setStateInformation(blob.getData(), (int)blob.getSize());
                    loads.fetch_add(1);
                    next = std::max(next + std::chrono::milliseconds(1), Clock::now());
                    std::this_thread::sleep_until(next);
                }
            });

        Clock::duration worst{};
        int waits = 0, blocks = 0;
        const auto start = Clock::now();
        const auto end = start + runTime;
        auto next = start;
        for (;;)
        {
            const auto callStart = Clock::now();
            auto& lock = p.getCallbackLock();
            bool locked = lock.tryEnter();
            if (!locked)
            {
                ++waits;
                while (!(locked = lock.tryEnter()) && Clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            if (locked)
            {
                for (int c = 0; c < 2; ++c)
                    std::fill_n(buffer.getWritePointer(c), frames, 0.01f);
                p.processBlock(buffer, midi);
                lock.exit();
                ++blocks;
            }
            const auto now = Clock::now();
            worst = std::max(worst, now - callStart);
            if (now >= end)
                break;
            next = std::max(next + period, now);
            std::this_thread::sleep_until(next);
        }
        stop.store(true);
        redirect.drain();
        loader.join();

        state.counters["worst_ms"] = std::chrono::duration<double, std::milli>(worst).count();
        state.counters["lock_waits"] = waits;
        state.counters["blocks_per_s"] = blocks / std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["loads"] = loads.load();
    }
    root.deleteRecursively();
}
BENCHMARK(BM_AudioThreadDuringStateLoads)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
