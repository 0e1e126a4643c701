#include "foundation/TWSignal.h"
#include "plugin/TWPluginProcessor.h"
#include "tests/support/StdoutCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace
{
// Set by a thread around the calls whose yields are counted.
thread_local bool watching = false;
std::atomic<int> watchedYields{0};

// Two states, each as the writer writes it back.
const juce::String writtenStates[] = {
    R"(<Quorvel pluginVersion="65793" presetName="first" scaleName="12-equal" scaleDir="" dry_mix="0.25"/>)",
    R"(<Quorvel pluginVersion="65793" presetName="second" scaleName="b" scaleDir="Just" wet_mix="0.75" )"
    R"(brightness="0.25"/>)",
};

struct SavesDuringLoads
{
    int saves = 0;
    int torn = 0; // saves that are neither of the written states
    juce::String example;
};

// Saves on this thread while another makes the loads load(1) to load(loads).
SavesDuringLoads saveDuringLoads(TWPluginProcessor& p, int loads, const std::function<void(int)>& load)
{
    SavesDuringLoads result;
    std::atomic<bool> done{false};
    std::thread loader(
        [&]
        {
            for (int k = 1; k <= loads; ++k)
                load(k);
            done.store(true);
        });
    while (!done.load())
    {
        juce::String text;
        p.getStateAsText(text);
        ++result.saves;
        if (text != writtenStates[0] && text != writtenStates[1])
        {
            ++result.torn;
            result.example = text;
        }
    }
    loader.join();
    return result;
}
} // namespace

// This program's own sched_yield, found before the C library's: it counts the yields made inside watched
// calls. A lock that spins gives up its time slice this way when it finds the lock taken for long.
extern "C" int sched_yield() noexcept
{
    if (watching)
        watchedYields.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(syscall(SYS_sched_yield));
}

// Three writers (the audio thread setting parameters, the editor and a state restore pushing codes) and the
// editor reading on a fourth thread: every code arrives, in each writer's order, and the audio thread never
// waits for the others.
TEST(ChangeQueue, ConcurrentWritersAndReaderLoseNothingAndTheAudioThreadNeverWaits)
{
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
        p->prepareToPlay(44100.0, 512);
    }
    int leftover;
    while (p->popParameterChange(leftover))
    {
    }

    constexpr int perThread = 100000;
    constexpr int writers = 3;
    std::atomic<int> popped{0};
    std::atomic<int> pushed{0};
    std::atomic<bool> failed{false};
    // Keeps the writers within the queue's capacity of the reader, so nothing is dropped by design.
    const auto throttle = [&]
    {
        while (pushed.load() - popped.load() > 1000)
            std::this_thread::yield();
    };
    watchedYields = 0;
    std::thread audioThread(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                watching = true;
                p->setParameter(k % 2, 0.25f); // codes 0 and 1
                watching = false;
            }
        });
    std::thread editor(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                p->pushParameterChange(k % 2 == 0 ? 2 : -1);
            }
        });
    std::thread restore(
        [&]
        {
            for (int k = 0; k < perThread; ++k)
            {
                throttle();
                pushed.fetch_add(1);
                p->pushParameterChange(TWPluginProcessor::codeNamesChanged);
            }
        });
    int next01 = 0, next2m1 = 2, count = 0, names = 0;
    while (count < writers * perThread && !failed.load())
    {
        int code;
        if (!p->popParameterChange(code))
        {
            std::this_thread::yield();
            continue;
        }
        ++count;
        popped.fetch_add(1);
        if (code == 0 || code == 1)
        {
            failed = failed || code != next01;
            next01 ^= 1;
        }
        else if (code == TWPluginProcessor::codeNamesChanged)
            ++names;
        else
        {
            failed = failed || code != next2m1;
            next2m1 = next2m1 == 2 ? -1 : 2;
        }
    }
    audioThread.join();
    editor.join();
    restore.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(count, writers * perThread);
    EXPECT_EQ(names, perThread);
    EXPECT_FALSE(p->popParameterChange(leftover));
    EXPECT_EQ(watchedYields.load(), 0);
}

// A state load reads files and prints before it takes the callback lock, which it holds only to hand over
// what it prepared: while the audio thread is inside a block, a load gets as far as its last line, and it
// takes effect when the block ends. Printing under the lock would stop the audio thread for as long as
// standard output blocks.
TEST(StateLoad, FilesAndLinesComeBeforeTheCallbackLock)
{
    const auto scales = twtest::makeTempFolder("tw_scales");
    scales.getChildFile("Just").createDirectory();
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
        p->prepareToPlay(44100.0, 512);
    }
    p->setScalesFolder(scales);
    p->setParameter(0, 0.75f);

    const std::string lines = "TWPluginProcessor: scale Just/missing.scl not found!\n"
                              "TWPluginProcessor::setStateFromBlob: no such parameter! \n";
    twtest::StdoutCapture capture;
    std::thread loader;
    std::string printedDuringTheBlock;
    float valueDuringTheBlock;
    {
        const juce::ScopedLock block(p->getCallbackLock());
        loader = std::thread(
            [&]
            {
                p->setStateFromText(
                    R"(<Quorvel pluginVersion="65793" presetName="stepped" scaleName="missing" )"
                    R"(scaleDir="Just" seq_value3="1" dry_mix="0.25"/>)");
            });
        // Waits for the lines for long enough that only a load waiting for the lock fails to print them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((printedDuringTheBlock = capture.textSoFar()) != lines &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        valueDuringTheBlock = p->getParameter(0);
    }
    loader.join();
    EXPECT_EQ(capture.text(), lines);
    EXPECT_EQ(printedDuringTheBlock, lines);
    EXPECT_EQ(valueDuringTheBlock, 0.75f);
    EXPECT_EQ(p->getParameter(0), 0.25f);
    EXPECT_EQ(p->getPresetName(), "stepped");
    EXPECT_EQ(p->getScaleName(), "missing");
    scales.deleteRecursively();
}

// A save taken while another thread loads states names one whole state: never one state's names with
// another's parameters, nor a state half handed over. Hosts save projects on one thread while presets load on
// another.
TEST(StateLoad, ASaveDuringLoadsHoldsOneWholeState)
{
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
        p->prepareToPlay(44100.0, 512);
    }
    const int loads = twtest::underThreadSanitizer ? 200 : 4000;
    SavesDuringLoads result;
    {
        twtest::StdoutCapture quiet; // a load prints that the scales folder is missing
        p->setStateFromText(writtenStates[0]);
        result = saveDuringLoads(*p, loads, [&](int k) { p->setStateFromText(writtenStates[k % 2]); });
    }
    EXPECT_EQ(result.torn, 0) << "of " << result.saves << " saves, e.g. " << result.example;
}

// Saves taken while states wait for the first prepare (a host that autosaves while it restores a project,
// which gives the chunk before the first resume) are each one of the states given, never one state's names
// with another's values.
TEST(StateLoad, ASaveWhileStatesWaitForTheFirstPrepareIsOneOfThem)
{
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
    }
    juce::MemoryBlock blobs[2];
    for (int k = 0; k < 2; ++k)
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(writtenStates[k]), blobs[k]);
    const int loads = twtest::underThreadSanitizer ? 300 : 6000;
    p->setStateInformation(blobs[0].getData(), (int)blobs[0].getSize());
    const auto result = saveDuringLoads(
        *p, loads,
        [&](int k) { p->setStateInformation(blobs[k % 2].getData(), (int)blobs[k % 2].getSize()); });
    EXPECT_EQ(result.torn, 0) << "of " << result.saves << " saves, e.g. " << result.example;
}

// A save taken while the first prepare builds the graph and applies the state that waited for it is that
// state, names included: never the processor's own names ("none") beside the state's values.
TEST(StateLoad, ASaveDuringTheFirstPrepareIsTheStateThatWaited)
{
    const juce::String state = R"(<Quorvel pluginVersion="65793" presetName="Cathedral" scaleName="a" )"
                               R"(scaleDir="Just" dry_mix="0.25" brightness="0.75"/>)";
    const int rounds = twtest::underThreadSanitizer ? 10 : 100;
    int saves = 0, torn = 0;
    juce::String example;
    for (int round = 0; round < rounds; ++round)
    {
        std::unique_ptr<TWPluginProcessor> p;
        {
            twtest::StdoutCapture quiet;
            p = std::make_unique<TWPluginProcessor>();
        }
        p->setStateFromText(state);
        std::atomic<bool> started{false}, done{false};
        std::thread saver(
            [&]
            {
                while (!done.load())
                {
                    juce::String text;
                    p->getStateAsText(text);
                    started.store(true);
                    ++saves;
                    if (text != state)
                    {
                        ++torn;
                        example = text;
                    }
                }
            });
        while (!started.load())
            std::this_thread::yield();
        {
            twtest::StdoutCapture quiet; // the scales folder is missing
            p->prepareToPlay(44100.0, 512);
        }
        done.store(true);
        saver.join();
        juce::String text;
        p->getStateAsText(text);
        EXPECT_EQ(text, state);
    }
    EXPECT_EQ(torn, 0) << "of " << saves << " saves, e.g. " << example;
}

// A state given while the first prepare makes the graph is applied, by that prepare or at once, never left
// waiting for a prepare that already took the waiting state: the names it gives are saved, and a later
// prepare brings back nothing.
TEST(StateLoad, AStateGivenDuringTheFirstPrepareIsApplied)
{
    const juce::String description =
        R"(<rootproc><proc class="param_to_sig" name="a"/><param proc="a" param="in" alias="level"/></rootproc>)";
    // Many attributes that name nothing make the reading of the state last.
    juce::String state = R"(<Quorvel pluginVersion="65793" presetName="given" level="0.25")";
    for (int i = 0; i < 1000; ++i)
        state << " unknown" << i << "=\"1\"";
    state << "/>";

    std::mt19937 random(7);
    const int rounds = twtest::underThreadSanitizer ? 20 : 200;
    int lost = 0;
    juce::String example;
    for (int round = 0; round < rounds; ++round)
    {
        twtest::StdoutCapture quiet;
        TWPluginProcessor p(description);
        std::atomic<bool> go{false};
        const int delay = (int)(random() % 1500);
        std::thread host(
            [&]
            {
                while (!go.load())
                {
                }
                p.setStateFromText(state);
            });
        go.store(true);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        p.prepareToPlay(44100.0, 512);
        host.join();
        juce::String text;
        p.getStateAsText(text);
        const bool applied = p.getPresetName() == "given" && text.contains(R"(presetName="given")");
        p.setPresetName("later");
        p.prepareToPlay(48000.0, 512);
        if (!applied || p.getPresetName() != "later" || p.getParameter(0) != 0.25f)
        {
            ++lost;
            if (example.isEmpty())
                example = "saved " + text + ", then " + p.getPresetName();
        }
    }
    EXPECT_EQ(lost, 0) << "of " << rounds << " " << example;
}

// A state applied at once while the first prepare is still to take the state that waited for it is newer:
// the waiting one never comes after it.
TEST(StateLoad, AStateGivenOnceTheGraphExistsWinsOverTheOneThatWaited)
{
    const int rounds = twtest::underThreadSanitizer ? 5 : 40;
    int lost = 0;
    for (int round = 0; round < rounds; ++round)
    {
        twtest::StdoutCapture quiet;
        TWPluginProcessor p;
        p.setStateFromText(R"(<Quorvel pluginVersion="65793" presetName="waited" dry_mix="0.25"/>)");
        std::thread host(
            [&]
            {
                // The graph exists from here on: this state is applied at once.
                while (p.getParameterPtr(0) == nullptr)
                    std::this_thread::yield();
                p.setStateFromText(R"(<Quorvel pluginVersion="65793" presetName="newer" wet_mix="0.75"/>)");
            });
        p.prepareToPlay(44100.0, 512);
        host.join();
        if (p.getPresetName() != "newer" || p.getParameter(0) != 0.5f || p.getParameter(1) != 0.75f)
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << rounds;
}

// Every thread a host may call from, at once, from before the first prepare: loads, parameter changes and
// saves, beside blocks under the callback lock and prepares with releases, which the host never runs at the
// same time (a prepare rebuilds what blocks use). ThreadSanitizer finds what touches the state or the graph
// unsynchronised; afterwards a load and a save still agree.
TEST(StateLoad, EveryHostThreadAtOnce)
{
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
    }
    const juce::String states[] = {
        R"(<Quorvel pluginVersion="65793" presetName="first" scaleName="" scaleDir="" dry_mix="0.25"/>)",
        R"(<Quorvel pluginVersion="65793" presetName="second" scaleName="" scaleDir="" wet_mix="0.75"/>)",
    };
    juce::MemoryBlock blobs[2];
    for (int k = 0; k < 2; ++k)
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(states[k]), blobs[k]);

    twtest::StdoutCapture quiet;
    std::atomic<bool> stop{false};
    std::mutex audioOrPrepare;
    const auto loop = [&](auto body)
    {
        return std::thread(
            [&stop, body]() mutable
            {
                for (int k = 0; !stop.load(); ++k)
                    body(k);
            });
    };
    std::thread threads[] = {
        loop([&](int k) { p->setStateInformation(blobs[k % 2].getData(), (int)blobs[k % 2].getSize()); }),
        loop([&](int k) { p->setParameter(k % 3, (float)(k % 100) / 100.0f); }),
        loop(
            [&](int)
            {
                juce::MemoryBlock saved;
                p->getStateInformation(saved);
            }),
        loop(
            [&, buffer = juce::AudioBuffer<float>(2, 512), midi = juce::MidiBuffer()](int) mutable
            {
                buffer.clear();
                const std::lock_guard<std::mutex> host(audioOrPrepare);
                const juce::ScopedLock block(p->getCallbackLock());
                p->processBlock(buffer, midi);
            }),
        loop(
            [&](int k)
            {
                {
                    const std::lock_guard<std::mutex> host(audioOrPrepare);
                    p->prepareToPlay(k % 2 == 0 ? 44100.0 : 48000.0, 512);
                    p->releaseResources();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }),
    };
    std::this_thread::sleep_for(std::chrono::seconds(twtest::underThreadSanitizer ? 3 : 1));
    stop.store(true);
    for (auto& thread : threads)
        thread.join();

    p->setStateFromText(states[1]);
    juce::String saved;
    p->getStateAsText(saved);
    EXPECT_EQ(saved, states[1]);
}

// A scale file that another program replaces by a FIFO (a rename) while it is being loaded is refused, never
// waited on: a load that blocked would stop the editor's thread, or a state load, for good. A load that
// makes no progress for seconds fails the test, and the FIFO is then opened for writing so that the load
// gets its end of file and the test ends.
TEST(ScaleLoad, AFileReplacedByAFifoIsRefusedWithoutBlocking)
{
    const auto folder = twtest::makeTempFolder("tw_fifo_swap");
    const auto path = [&](const char* name)
    { return folder.getChildFile(name).getFullPathName().toStdString(); };
    const std::string regular = path("regular"), fifo = path("fifo"), staged = path("staged"),
                      scale = path("swapped.scl");
    ASSERT_TRUE(folder.getChildFile("regular").replaceWithText("swapped\n1\n2/1\n"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::link(regular.c_str(), scale.c_str()), 0);

    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
    }
    std::atomic<bool> stop{false}, done{false};
    std::atomic<int> loads{0}, loaded{0};
    std::thread swapper(
        [&]
        {
            // The file and the FIFO take the name in turn, each in one rename.
            for (int k = 0; !stop.load(); ++k)
            {
                ::link(k % 2 == 0 ? fifo.c_str() : regular.c_str(), staged.c_str());
                ::rename(staged.c_str(), scale.c_str());
                ::unlink(staged.c_str());
            }
        });
    const int rounds = twtest::underThreadSanitizer ? 500 : 5000;
    std::thread loader(
        [&]
        {
            for (int k = 0; k < rounds && !stop.load(); ++k)
            {
                if (p->loadScale(juce::File(juce::String(scale))))
                    loaded.fetch_add(1);
                loads.fetch_add(1);
            }
            done.store(true);
        });
    bool blocked = false;
    auto progress = std::chrono::steady_clock::now();
    for (int seen = 0; !done.load() && !blocked;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        if (loads.load() != seen)
        {
            seen = loads.load();
            progress = now;
        }
        blocked = now - progress > std::chrono::seconds(5);
    }
    stop.store(true);
    swapper.join();
    while (!done.load())
    {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loader.join();
    EXPECT_FALSE(blocked) << "a load blocked after " << loads.load() << " loads";
    EXPECT_GT(loaded.load(), 0);
    EXPECT_LT(loaded.load(), loads.load());
    folder.deleteRecursively();
}

// A host that sets a parameter on its own thread while the first prepare applies the state that waited for it
// (the prepare is held here where it waits for the callback lock, after the state's names went in) sets the
// newest value: the prepare never puts back the one the state gave.
TEST(StateLoad, AValueSetWhileTheFirstPrepareAppliesTheWaitingStateStays)
{
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<TWPluginProcessor>();
    }
    p->setStateFromText(R"(<Quorvel pluginVersion="65793" presetName="waited" dry_mix="0.25"/>)");
    {
        twtest::StdoutCapture quiet;
        std::thread prepare;
        {
            const juce::ScopedLock block(p->getCallbackLock());
            prepare = std::thread([&] { p->prepareToPlay(44100.0, 512); });
            while (p->getPresetName() != "waited")
                std::this_thread::yield();
            p->setParameter(0, 0.75f);
        }
        prepare.join();
    }
    EXPECT_EQ(p->getParameter(0), 0.75f);
    juce::String saved;
    p->getStateAsText(saved);
    EXPECT_TRUE(saved.contains(R"(dry_mix="0.75")")) << saved;
}

// While the first prepare hands the kept values to the graph, a host reads each parameter as it was set
// (never the graph's declared default) and a value it sets meanwhile is the one kept. Many parameters make
// the hand-over last.
TEST(StateLoad, TheFirstPrepareHandsValuesOverWithoutLosingOrHidingOne)
{
    constexpr int numParams = 400;
    juce::String description = "<rootproc>";
    for (int i = 0; i < numParams; ++i)
        description << "<proc class=\"param_to_sig\" name=\"a" << i << "\"/><param proc=\"a" << i
                    << "\" param=\"in\" alias=\"p" << i << "\"><default value=\"0.5\"/></param>";
    description << "</rootproc>";
    const int rounds = twtest::underThreadSanitizer ? 10 : 200;
    int hidden = 0, lost = 0;
    for (int round = 0; round < rounds; ++round)
    {
        twtest::StdoutCapture quiet;
        TWPluginProcessor p(description);
        for (int i = 0; i < numParams; ++i)
            p.setParameter(i, 0.25f);
        std::atomic<bool> go{false}, done{false};
        // Reads the last parameters, which are handed over last, and sets the first ones from the end down
        // while the hand-over goes up: the two meet somewhere in between.
        std::thread host(
            [&]
            {
                while (!go.load())
                {
                }
                while (p.getParameterPtr(0) == nullptr)
                    if (p.getParameter(numParams - 1) != 0.25f)
                        ++hidden;
                for (int i = numParams / 2; i >= 0; --i)
                    p.setParameter(i, 0.75f);
                while (!done.load())
                    if (p.getParameter(numParams - 1) != 0.25f)
                        ++hidden;
            });
        go.store(true);
        p.prepareToPlay(44100.0, 512);
        done.store(true);
        host.join();
        for (int i = 0; i <= numParams / 2; ++i)
            if (p.getParameter(i) != 0.75f)
                ++lost;
    }
    EXPECT_EQ(hidden, 0) << "reads of a declared default";
    EXPECT_EQ(lost, 0) << "values set by the host lost";
}

namespace
{
// A graph with the MIDI proc (so a scale choice reaches the engine's scale), a glide and a monitor signal.
class ScaleTakingProcessor : public TWPluginProcessor
{
public:
    ScaleTakingProcessor()
        : TWPluginProcessor(
              R"(<rootproc><proc class="param_to_sig" name="level"/><proc class="multiply" name="m"/>)"
              R"(<proc class="add" name="p"/>)"
              R"(<connect from="the_midi_inputs" output="pitch#1" to="p" input="in1"/>)"
              R"(<connect from="level" output="out" to="m" input="in1"/>)"
              R"(<connect from="p" output="out" to="m" input="in2"/>)"
              R"(<input proc="p" input="in2" alias="1"/><output proc="m" output="out" alias="1"/>)"
              R"(<param proc="level" param="in" alias="level"><default value="0.5"/></param>)"
              R"(<signal proc="m" output="out" alias="mon"/></rootproc>)")
    {
    }
    bool acceptsMidi() const override { return true; }
};
} // namespace

// What an editor does (names, values, the change queue and the monitor signal read on its timer; scale
// choices) beside what hosts do (loads with scale names, saves, automation, prepares at odd rates and block
// sizes with blocks between them), all at once from before the first prepare. ThreadSanitizer finds what
// is touched unsynchronised; afterwards a load and a save still agree.
TEST(StateLoad, EditorAndHostThreadsAtOnce)
{
    const auto scales = twtest::makeTempFolder("tw_scales");
    ASSERT_TRUE(scales.getChildFile("fifths.scl").replaceWithText("fifths\n2\n3/2\n2/1\n"));
    std::unique_ptr<TWPluginProcessor> p;
    {
        twtest::StdoutCapture quiet;
        p = std::make_unique<ScaleTakingProcessor>();
    }
    p->setScalesFolder(scales);
    const juce::String states[] = {
        R"(<Quorvel pluginVersion="65793" presetName="first" scaleName="fifths" scaleDir="" level="0.25"/>)",
        R"(<Quorvel pluginVersion="65793" presetName="second" scaleName="12-equal" scaleDir="" level="0.75"/>)",
    };
    juce::MemoryBlock blobs[2];
    for (int k = 0; k < 2; ++k)
        juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(states[k]), blobs[k]);

    twtest::StdoutCapture quiet;
    std::atomic<bool> stop{false};
    std::mutex audioOrPrepare;
    const auto loop = [&](auto body)
    {
        return std::thread(
            [&stop, body]() mutable
            {
                for (int k = 0; !stop.load(); ++k)
                    body(k);
            });
    };
    const double rates[] = {44100.0, 8000.0, 192000.0, 22050.0, 96000.0};
    const int blocks[] = {512, 1, 0, 8192, 100, -5, 1 << 20};
    std::thread threads[] = {
        loop([&](int k) { p->setStateInformation(blobs[k % 2].getData(), (int)blobs[k % 2].getSize()); }),
        loop([&](int k) { p->setParameter(0, (float)(k % 100) / 100.0f); }),
        loop(
            [&](int)
            {
                juce::MemoryBlock saved;
                p->getStateInformation(saved);
            }),
        loop(
            [&](int k)
            {
                if (k % 3 == 0)
                    p->setDefaultScale();
                else
                    p->loadScale(scales.getChildFile("fifths.scl"));
                p->setPresetName(k % 2 == 0 ? "chosen" : "other");
            }),
        loop(
            [&, signal = std::make_shared<TWSignal>(256)](int)
            {
                int code;
                while (p->popParameterChange(code))
                {
                }
                p->takeDroppedChanges();
                (void)p->getPresetName();
                (void)p->getScaleName();
                (void)p->getScaleFolder();
                (void)p->getParameter(0);
                (void)p->getParameterText(0);
                p->readPublishedSignal(TWSymbol("mon"), *signal);
            }),
        loop(
            [&, buffer = juce::AudioBuffer<float>(2, 700), midi = juce::MidiBuffer()](int k) mutable
            {
                buffer.clear();
                midi.clear();
                midi.addEvent(juce::MidiMessage::noteOn(1, 60 + k % 12, (juce::uint8)100), 0);
                const std::lock_guard<std::mutex> host(audioOrPrepare);
                const juce::ScopedLock block(p->getCallbackLock());
                p->processBlock(buffer, midi);
            }),
        loop(
            [&](int k)
            {
                {
                    const std::lock_guard<std::mutex> host(audioOrPrepare);
                    p->prepareToPlay(rates[k % 5], blocks[k % 7]);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }),
    };
    std::this_thread::sleep_for(std::chrono::seconds(twtest::underThreadSanitizer ? 3 : 1));
    stop.store(true);
    for (auto& thread : threads)
        thread.join();

    p->setStateFromText(states[0]);
    juce::String saved;
    p->getStateAsText(saved);
    EXPECT_EQ(saved, states[0]);
    EXPECT_EQ(p->getScaleName(), "fifths");
    scales.deleteRecursively();
}
