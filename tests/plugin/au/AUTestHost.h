/*
 * A test host that opens a Quorvel audio unit through its entry point and drives it through the au
 * property, parameter and render calls. GuiCounter replaces the GUI layer with counters, so
 * opening and closing a unit counts starts and stops instead of running them. render builds output
 * buffers in one of four layouts and pulls audio from the unit. The unit then calls supplyInput,
 * which fills the input with a deterministic two-channel signal. The two functions share
 * currentLayout and outputList, and inputFrame carries the signal on across renders.
 */
#pragma once

#include "platform/au/ComponentManager.h"
#include "plugin/JuceAU.h"
#include "plugin/JuceAUInstances.h"
#include "plugin/TWPluginProcessor.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace autest
{
// Counts GUI-layer starts and stops in place of running them: the test runner owns JUCE's GUI layer.
struct GuiCounter
{
    // Static, so every Host adds to the same counts. Nothing here resets them, so tests compare
    // values taken before and after.
    static inline std::atomic<int> initialised{0};
    static inline std::atomic<int> shutDown{0};
    static void install()
    {
        JuceAUInstances::GuiLayer layer;
        layer.initialise = [] { ++initialised; };
        layer.shutdown = [] { ++shutDown; };
        JuceAUInstances::setGuiLayer(layer);
    }
};

// How a host lays out its buffers for one render.
enum class Layout
{
    split,             // one buffer per channel
    interleaved,       // one buffer holding both channels
    splitInPlace,      // split, the input handed over in the output buffers
    interleavedInPlace // interleaved, likewise
};

inline bool isInterleaved(Layout l) { return l == Layout::interleaved || l == Layout::interleavedInPlace; }
inline bool isInPlace(Layout l) { return l == Layout::splitInPlace || l == Layout::interleavedInPlace; }

// The test input: two different deterministic signals, continuous across renders.
inline float inputSample(int channel, int64_t frame)
{
    const double t = double(frame);
    // Each channel mixes sines at different frequencies, so swapped or dropped channels change the
    // output. The absolute frame index keeps the signal continuous from one render to the next.
    return channel == 0 ? float(0.5 * std::sin(t * 0.031) + 0.25 * std::sin(t * 0.37))
                        : float(0.4 * std::sin(t * 0.017 + 1.0) - 0.3 * std::sin(t * 0.53));
}

// One Quorvel unit, opened through its entry point and driven as a host would drive it.
class Host
{
public:
    Host()
    {
        // Installed before the unit opens, so a GUI start made while opening is counted rather
        // than run.
        GuiCounter::install();
        unit = au::OpenComponent(QuorvelEntry, JuceAU::componentDescription());
        if (unit != nullptr)
        {
            // The callback receives this Host as its refCon, which is why copying is deleted
            // below.
            au::AURenderCallbackStruct cb{&Host::supplyInput, this};
            au::AudioUnitSetProperty(unit, au::Property::setRenderCallback, au::Scope::input, 0, &cb,
                                     sizeof(cb));
        }
    }
    ~Host()
    {
        if (unit != nullptr)
            au::CloseComponent(unit);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    JuceAU& adapter()
    {
        // The instance storage holds an AUBase pointer, which is cast down to the JuceAU adapter.
        return *static_cast<JuceAU*>(static_cast<au::AUBase*>(au::GetComponentInstanceStorage(unit)));
    }
    TWPluginProcessor& processor() { return *dynamic_cast<TWPluginProcessor*>(adapter().getProcessor()); }

    au::OSStatus setFormat(au::AudioUnitScope scope, double rate, uint32_t channels, bool interleaved = false)
    {
        const auto f = au::StreamFormat::floatFormat(rate, channels, interleaved);
        return au::AudioUnitSetProperty(unit, au::Property::streamFormat, scope, 0, &f, sizeof(f));
    }
    au::OSStatus setMaxFrames(uint32_t frames)
    {
        return au::AudioUnitSetProperty(unit, au::Property::maximumFramesPerSlice, au::Scope::global, 0,
                                        &frames, sizeof(frames));
    }
    au::OSStatus initialise() { return au::AudioUnitInitialize(unit); }
    au::OSStatus setParameter(uint32_t id, float v)
    {
        return au::AudioUnitSetParameter(unit, id, au::Scope::global, 0, v, 0);
    }
    float getParameter(uint32_t id)
    {
        // If the call writes nothing, the caller gets -1.
        float v = -1.0f;
        au::AudioUnitGetParameter(unit, id, au::Scope::global, 0, &v);
        return v;
    }
    au::PlistValue classInfo()
    {
        au::PlistValue info;
        uint32_t size = sizeof(info);
        // Kept in lastResult because the function returns the info itself rather than the status.
        lastResult =
            au::AudioUnitGetProperty(unit, au::Property::classInfo, au::Scope::global, 0, &info, &size);
        return info;
    }
    au::OSStatus restore(const au::PlistValue& info)
    {
        return au::AudioUnitSetProperty(unit, au::Property::classInfo, au::Scope::global, 0, &info,
                                        sizeof(info));
    }

    // Renders n frames into left/right (de-interleaved for the caller) with the given layout.
    au::OSStatus render(uint32_t frames, Layout layout, std::vector<float>& left, std::vector<float>& right,
                        au::AudioTimeStamp timeStamp = {})
    {
        currentLayout = layout;
        // Holds two channels of frames. Split layouts put left at 0 to frames-1 and right after
        // it. With frames = 4, left uses 0 to 3 and right uses 4 to 7, while interleaved stores L0
        // R0 L1 R1.
        outputStorage.assign(size_t(frames) * 2, 0.0f);
        outputList = au::AudioBufferList();
        if (isInterleaved(layout))
        {
            outputList.numberBuffers = 1;
            // Holds 2 channels in frames × 8 bytes, so 4 frames take 32 bytes.
            outputList.buffers[0] = {2, uint32_t(frames * 2 * sizeof(float)), outputStorage.data()};
        }
        else
        {
            outputList.numberBuffers = 2;
            outputList.buffers[0] = {1, uint32_t(frames * sizeof(float)), outputStorage.data()};
            outputList.buffers[1] = {1, uint32_t(frames * sizeof(float)), outputStorage.data() + frames};
        }
        // Reset before every render, so a test can see whether the unit cleared the silence flag.
        flags = au::RenderAction::outputIsSilence;
        const auto result = au::AudioUnitRender(unit, &flags, &timeStamp, 0, frames, &outputList);
        left.resize(frames);
        right.resize(frames);
        // Copies the result back out of either layout into separate left and right vectors for the
        // caller.
        for (uint32_t i = 0; i < frames; ++i)
        {
            left[i] = isInterleaved(layout) ? outputStorage[2 * i] : outputStorage[i];
            right[i] = isInterleaved(layout) ? outputStorage[2 * i + 1] : outputStorage[frames + i];
        }
        return result;
    }

    au::ComponentInstance unit = nullptr;
    au::OSStatus lastResult = 0;
    au::AudioUnitRenderActionFlags flags = 0;
    // The running input position, advanced by supplyInput after each pull.
    int64_t inputFrame = 0;
    // Counts how many times the unit pulled input.
    int inputCalls = 0;

private:
    static au::OSStatus supplyInput(void* refCon, au::AudioUnitRenderActionFlags*, const au::AudioTimeStamp*,
                                    uint32_t, uint32_t frames, au::AudioBufferList* data)
    {
        auto& self = *static_cast<Host*>(refCon);
        ++self.inputCalls;
        const bool interleaved = isInterleaved(self.currentLayout);
        if (isInPlace(self.currentLayout))
            *data = self.outputList; // the host's input lives in its output buffers
        // An interleaved buffer gets both channels at even and odd slots. A split buffer b gets
        // channel b.
        for (uint32_t b = 0; b < data->numberBuffers; ++b)
        {
            auto* p = static_cast<float*>(data->buffers[b].data);
            for (uint32_t i = 0; i < frames; ++i)
            {
                if (interleaved)
                {
                    p[2 * i] = inputSample(0, self.inputFrame + i);
                    p[2 * i + 1] = inputSample(1, self.inputFrame + i);
                }
                else
                    p[i] = inputSample(int(b), self.inputFrame + i);
            }
        }
        self.inputFrame += frames;
        return 0;
    }

    Layout currentLayout = Layout::split;
    std::vector<float> outputStorage;
    au::AudioBufferList outputList;
};
} // namespace autest
