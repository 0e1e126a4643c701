#include "plugin/TWVstBlockSlicer.h"

#include "plugin/TWPluginProcessor.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace
{
constexpr int maxChannels = TWPluginProcessor::maxChannels;

// One fronted effect. Records are freed only when the module goes, so the audio thread walks the list
// without a lock; a closed effect's record serves the next effect.
struct Front
{
    std::atomic<AEffect*> effect{nullptr};
    AEffectDispatcherProc dispatcher = nullptr;
    AEffectProcessProc processReplacing = nullptr;
    AEffectProcessDoubleProc processDoubleReplacing = nullptr;
    // The block size last passed on (host thread only).
    int passedOn = 0;
    // The longest slice: the smallest size passed on since the effect was last resumed, because the
    // wrapper sizes its scratch channels from the size it holds when it first needs them after a resume.
    std::atomic<int> slice{0};
    Front* next = nullptr;
};

std::atomic<Front*> fronts{nullptr};

struct FreeFrontsAtUnload
{
    ~FreeFrontsAtUnload()
    {
        for (Front* f = fronts.exchange(nullptr); f != nullptr;)
            delete std::exchange(f, f->next);
    }
} freeFrontsAtUnload;

Front* frontOf(AEffect* effect)
{
    for (Front* f = fronts.load(std::memory_order_acquire); f != nullptr; f = f->next)
        if (f->effect.load(std::memory_order_acquire) == effect)
            return f;
    return nullptr;
}

// The block size an effect is told for what a host announces.
int blockSizeFor(VstIntPtr announced)
{
    if (announced <= 0)
        return TWPluginProcessor::defaultBlockSize;
    return static_cast<int>(std::min<VstIntPtr>(announced, TWPluginProcessor::maxBufferSize));
}

// What a null input reads, as long as the longest slice. The effect only reads its inputs: it has no more
// of them than outputs, and the wrapper copies each input into its output before processing.
float silentFloats[TWPluginProcessor::maxBufferSize];
double silentDoubles[TWPluginProcessor::maxBufferSize];

template <typename Sample>
Sample* silence();
template <>
float* silence<float>()
{
    return silentFloats;
}
template <>
double* silence<double>()
{
    return silentDoubles;
}

template <typename Sample>
void processInSlices(AEffect* effect, Sample** inputs, Sample** outputs, int frames, const Front& front,
                     void (*process)(AEffect*, Sample**, Sample**, int))
{
    Sample* ins[maxChannels] = {};
    Sample* outs[maxChannels] = {};
    const int numIn = std::clamp(effect->numInputs, 0, maxChannels);
    const int numOut = std::clamp(effect->numOutputs, 0, maxChannels);
    const int slice = front.slice.load(std::memory_order_acquire);
    frames = std::max(frames, 0);
    int offset = 0;
    do
    {
        const int n = std::min(slice, frames - offset);
        for (int c = 0; c < numIn; ++c)
            ins[c] = inputs != nullptr && inputs[c] != nullptr ? inputs[c] + offset : silence<Sample>();
        for (int c = 0; c < numOut; ++c)
            outs[c] = outputs != nullptr && outputs[c] != nullptr ? outputs[c] + offset : nullptr;
        process(effect, ins, outs, n);
        offset += n;
    } while (offset < frames);
}

void processReplacing(AEffect* effect, float** inputs, float** outputs, int frames)
{
    if (const Front* front = frontOf(effect))
        processInSlices(effect, inputs, outputs, frames, *front, front->processReplacing);
}

void processDoubleReplacing(AEffect* effect, double** inputs, double** outputs, int frames)
{
    if (const Front* front = frontOf(effect))
        processInSlices(effect, inputs, outputs, frames, *front, front->processDoubleReplacing);
}

VstIntPtr dispatch(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    Front* front = frontOf(effect);
    if (front == nullptr)
        return 0;
    const AEffectDispatcherProc dispatcher = front->dispatcher;
    switch (opcode)
    {
    case effSetBlockSize:
        value = blockSizeFor(value);
        front->passedOn = static_cast<int>(value);
        // Smaller at once; larger only from the next resume, when the wrapper's scratch channels go.
        front->slice.store(std::min(front->slice.load(std::memory_order_relaxed), front->passedOn),
                           std::memory_order_release);
        break;
    case effMainsChanged:
        if (value != 0)
            front->slice.store(front->passedOn, std::memory_order_release);
        break;
    case effClose:
    {
        const VstIntPtr result = dispatcher(effect, opcode, index, value, ptr, opt);
        // The effect is gone; its record serves the next one.
        front->effect.store(nullptr, std::memory_order_release);
        return result;
    }
    default:
        break;
    }
    return dispatcher(effect, opcode, index, value, ptr, opt);
}
} // namespace

AEffect* TWVstBlockSlicer::install(AEffect* effect)
{
    if (effect == nullptr || effect->dispatcher == nullptr || effect->numOutputs > maxChannels ||
        effect->numInputs > effect->numOutputs)
        return effect;

    Front* front = nullptr;
    for (Front* f = fronts.load(std::memory_order_acquire); f != nullptr && front == nullptr; f = f->next)
    {
        AEffect* none = nullptr;
        if (f->effect.compare_exchange_strong(none, effect, std::memory_order_acq_rel))
            front = f;
    }
    const bool made = front == nullptr;
    if (made)
    {
        front = new Front();
        front->effect.store(effect, std::memory_order_relaxed);
    }
    front->dispatcher = effect->dispatcher;
    front->processReplacing = effect->processReplacing;
    front->processDoubleReplacing = effect->processDoubleReplacing;
    front->passedOn = TWPluginProcessor::maxBufferSize;
    front->slice.store(TWPluginProcessor::maxBufferSize, std::memory_order_relaxed);
    if (made)
    {
        Front* head = fronts.load(std::memory_order_relaxed);
        do
            front->next = head;
        while (
            !fronts.compare_exchange_weak(head, front, std::memory_order_release, std::memory_order_relaxed));
    }

    effect->dispatcher = dispatch;
    if (effect->processReplacing != nullptr)
        effect->processReplacing = processReplacing;
    if (effect->processDoubleReplacing != nullptr)
        effect->processDoubleReplacing = processDoubleReplacing;
    // Until the host says otherwise, the effect is set for the default host block.
    dispatch(effect, effSetBlockSize, 0, 0, nullptr, 0.0f);
    return effect;
}
