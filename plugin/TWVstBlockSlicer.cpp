#include "plugin/TWVstBlockSlicer.h"

#include "plugin/TWPluginProcessor.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::is_same_v<TWVstBlockSlicer::HostCallback, audioMasterCallback>);

namespace
{
constexpr int maxChannels = TWPluginProcessor::maxChannels;

// Opcode numbers. The interface header numbers each opcode it has not confirmed as 100000 plus its own line,
// and the effect is compiled against those numbers; hosts use the standard ones.
struct Renumbering
{
    int standard;
    int header;
};

#pragma GCC diagnostic push
// The header marks the opcodes it has no number for as deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Opcodes to the effect that the header leaves unnumbered, with their standard numbers. (effEditKey, 18, the
// header does not name at all, so the effect knows nothing of it.)
constexpr Renumbering effectOpcodes[] = {
    {16, effEditDraw},
    {17, effEditMouse},
    {20, effEditTop},
    {21, effEditSleep},
    {31, effConnectInput},
    {32, effConnectOutput},
    {44, effSetBypass},
    {52, effGetTailSize},
    {53, effIdle},
    {57, effKeysRequired},
    {67, effBeginSetProgram},
    {68, effEndSetProgram},
    {78, effGetNumMidiInputChannels},
    {79, effGetNumMidiOutputChannels},
};

// Opcodes to the host that the header leaves unnumbered.
constexpr Renumbering hostOpcodes[] = {
    {3, audioMasterIdle},
    {4, audioMasterPinConnected},
    {9, audioMasterSetTime},
    {11, audioMasterGetNumAutomatableParameters},
    {12, audioMasterGetParameterQuantization},
    {13, audioMasterIOChanged},
    {14, audioMasterNeedIdle},
    {18, audioMasterGetInputLatency},
    {19, audioMasterGetOutputLatency},
    {20, audioMasterGetPreviousPlug},
    {21, audioMasterGetNextPlug},
    {22, audioMasterWillReplaceOrAccumulate},
    {24, audioMasterGetAutomationState},
    {25, audioMasterOfflineStart},
    {26, audioMasterOfflineRead},
    {27, audioMasterOfflineWrite},
    {28, audioMasterOfflineGetCurrentPass},
    {29, audioMasterOfflineGetCurrentMetaPass},
    {30, audioMasterSetOutputSampleRate},
    {31, audioMasterGetOutputSpeakerArrangement},
    {35, audioMasterVendorSpecific},
    {36, audioMasterSetIcon},
    {38, audioMasterGetLanguage},
    {39, audioMasterOpenWindow},
    {40, audioMasterCloseWindow},
    {41, audioMasterGetDirectory},
    {42, audioMasterUpdateDisplay},
    {45, audioMasterOpenFileSelector},
    {46, audioMasterCloseFileSelector},
    {47, audioMasterEditFile},
    {48, audioMasterGetChunkFile},
    {49, audioMasterGetInputSpeakerArrangement},
};

// The opcodes the header numbers: no standard number above may be one of these, unless it is its own.
constexpr int numberedEffectOpcodes[] = {
    effOpen,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditIdle,
    effIdentify,
    effGetChunk,
    effSetChunk,
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetProgramNameIndexed,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effSetSpeakerArrangement,
    effGetEffectName,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetVstVersion,
    effGetCurrentMidiProgram,
    fst_effGetMidiNoteName,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetProcessPrecision,
};
constexpr int numberedHostOpcodes[] = {
    audioMasterAutomate,
    audioMasterVersion,
    audioMasterCurrentId,
    audioMasterWantMidi,
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterTempoAt,
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetCurrentProcessLevel,
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterCanDo,
    audioMasterBeginEdit,
    audioMasterEndEdit,
};
#pragma GCC diagnostic pop

template <size_t renumbered, size_t numbered>
constexpr bool standardNumbersAreFree(const Renumbering (&renumberings)[renumbered],
                                      const int (&numberedOpcodes)[numbered])
{
    for (const Renumbering& r : renumberings)
        for (const int opcode : numberedOpcodes)
            if (r.standard == opcode && r.header != opcode)
                return false;
    return true;
}
static_assert(standardNumbersAreFree(effectOpcodes, numberedEffectOpcodes));
static_assert(standardNumbersAreFree(hostOpcodes, numberedHostOpcodes));

// The effect's number for each number a host may send below the highest one renumbered.
constexpr size_t effectOpcodeLimit = []
{
    int highest = 0;
    for (const Renumbering& r : effectOpcodes)
        highest = std::max(highest, r.standard);
    return static_cast<size_t>(highest) + 1;
}();
constexpr auto effectOpcodeTable = []
{
    std::array<int, effectOpcodeLimit> table{};
    for (size_t opcode = 0; opcode < table.size(); ++opcode)
        table[opcode] = static_cast<int>(opcode);
    for (const Renumbering& r : effectOpcodes)
        table[static_cast<size_t>(r.standard)] = r.header;
    return table;
}();

int effectOpcode(int opcode)
{
    return opcode >= 0 && static_cast<size_t>(opcode) < effectOpcodeTable.size()
               ? effectOpcodeTable[static_cast<size_t>(opcode)]
               : opcode;
}

constexpr int lowestRenumberedHostOpcode = []
{
    int lowest = hostOpcodes[0].header;
    for (const Renumbering& r : hostOpcodes)
        lowest = std::min(lowest, r.header);
    return lowest;
}();

int hostOpcode(int opcode)
{
    if (opcode < lowestRenumberedHostOpcode)
        return opcode;
    for (const Renumbering& r : hostOpcodes)
        if (r.header == opcode)
            return r.standard;
    return opcode;
}

// What the host asked from inside a process call, on that call's thread (from a callback the effect made):
// the effect is in the middle of the call, so it is done as the call returns, in this order.
struct Asked
{
    bool suspend = false;
    bool resume = false; // only when asked last: the effect was running
    bool close = false;
    // A rate or block size asked while another thread's change was under way, which may wait for the call.
    std::optional<float> rate;
    std::optional<VstIntPtr> blockSize;
};

// One fronted effect. Records are freed only when the module goes, so the audio thread walks the list
// without a lock; a closed effect's record serves the next effect.
struct Front
{
    std::atomic<AEffect*> effect{nullptr};
    audioMasterCallback host = nullptr;
    AEffectDispatcherProc dispatcher = nullptr;
    AEffectProcessProc processReplacing = nullptr;
    AEffectProcessDoubleProc processDoubleReplacing = nullptr;
    AEffectSetParameterProc setParameter = nullptr;
    AEffectGetParameterProc getParameter = nullptr;
    // The effect's output count, which the silence written once it may be gone needs.
    int numOutputs = 0;
    // From the moment the host closes the effect: no call reaches it any more.
    std::atomic<bool> closed{false};
    // Counts the effects the record has served, so that a call for an earlier one is told apart.
    std::atomic<unsigned> generation{0};
    // Process calls inside the record. A closed effect's record serves the next effect only once none is.
    std::atomic<int> calls{0};
    // Parameter calls and opcodes that stay inside the effect, inside the record. The close waits for them
    // before the wrapper's close.
    std::atomic<int> briefCalls{0};
    // Whether the effect is resumed, by the host or, before the host's first resume, by the wrapper itself
    // at its first process call: set on the host's thread and on the audio thread, and read on either.
    std::atomic<bool> resumed{false};
    // The block size and the rate last passed on (host thread, or a callback inside a process call).
    int passedOn = 0;
    std::optional<float> rate;
    // The longest slice: the size the effect was last resumed with. Before the host's first resume the
    // wrapper resumes itself at its first process call, at the size it holds then, so until then it is the
    // smallest size passed on.
    std::atomic<int> slice{0};
    // Whether process calls reach the effect: not from a suspend to the next resume.
    std::atomic<bool> open{false};
    // The thread whose process call is under way, if any. One call at a time goes in: the wrapper keeps
    // state of its own outside the processor's lock, and the scratch outputs serve one call.
    std::atomic<std::thread::id> processing{};
    // What the host asked from inside that call (its thread only).
    Asked asked;
    // Scratch outputs, one per output channel of scratchFrames samples of either precision. Changed on the
    // host's thread while no process call is under way.
    std::unique_ptr<double[]> scratch;
    size_t scratchCapacity = 0;
    int scratchFrames = 0;
    // Whether the host has the effect's editor open (set on the host's thread, read on any).
    std::atomic<bool> editorOpen{false};
    // One save, restore, suspend, resume or change of rate or block size at a time (the close waits for the
    // one under way), and each saving thread's last chunk, kept until that thread saves again. A closed
    // effect's chunks are kept until the record's next effect closes: a save that the close waited for is
    // read by its thread after the close.
    std::recursive_mutex changing;
    std::vector<std::pair<std::thread::id, std::vector<char>>> chunks;
    std::vector<std::pair<std::thread::id, std::vector<char>>> closedChunks;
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

// What a record holds while it is being set up for a new effect: matches no effect.
char claimedMark;
AEffect* const claimed = reinterpret_cast<AEffect*>(&claimedMark);

Front* frontOf(AEffect* effect)
{
    for (Front* f = fronts.load(std::memory_order_acquire); f != nullptr; f = f->next)
        if (f->effect.load(std::memory_order_acquire) == effect)
            return f;
    return nullptr;
}

// The host of the effect being made on this thread, which may call it before its effect is known. Only
// read for an effect not known yet: a thread's first use of a module's thread-local may allocate.
thread_local audioMasterCallback hostOfEffectBeingMade = nullptr;

VstIntPtr callHost(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    const Front* front = effect != nullptr ? frontOf(effect) : nullptr;
    const audioMasterCallback host = front != nullptr ? front->host : hostOfEffectBeingMade;
    return host != nullptr ? host(effect, hostOpcode(opcode), index, value, ptr, opt) : 0;
}

// The block size an effect is told for what a host announces.
int blockSizeFor(VstIntPtr announced)
{
    if (announced <= 0)
        return TWPluginProcessor::defaultBlockSize;
    return static_cast<int>(std::min<VstIntPtr>(announced, TWPluginProcessor::maxBufferSize));
}

static_assert(std::atomic<std::thread::id>::is_always_lock_free);

// Stops process calls from reaching the effect and waits for the one under way to end. Not from inside it.
// A call that takes the effect as the gate closes either is waited for or finds the gate closed: both sides
// write, then read the other's flag, in one order for all threads.
void closeGate(Front& front)
{
    front.open.store(false);
    while (front.processing.load() != std::thread::id())
        std::this_thread::yield();
}

void openGate(Front& front) { front.open.store(true); }

// Whether the host calls from inside the effect's process call under way on this thread.
bool insideProcessing(const Front& front)
{
    return front.processing.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

// Makes room for the effect's scratch outputs at the current slice. Only while the gate is closed, or
// before the host sees the effect.
void prepareScratch(Front& front, const AEffect& effect)
{
    const int frames = front.slice.load(std::memory_order_relaxed);
    const size_t size =
        static_cast<size_t>(std::clamp(effect.numOutputs, 0, maxChannels)) * static_cast<size_t>(frames);
    if (size > front.scratchCapacity)
    {
        front.scratch.reset(new double[size]);
        front.scratchCapacity = size;
    }
    front.scratchFrames = frames;
}

template <typename Sample>
Sample* scratchOutput(const Front& front, int channel)
{
    return reinterpret_cast<Sample*>(front.scratch.get() +
                                     static_cast<size_t>(channel) * static_cast<size_t>(front.scratchFrames));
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
    const int numIn = std::clamp(effect->numInputs, 0, maxChannels);
    const int numOut = std::clamp(effect->numOutputs, 0, maxChannels);
    // The effect writes each output the host gave that is no earlier channel's output nor a later channel's
    // input (which the wrapper would overwrite before reading it). The others get scratch outputs, whose
    // samples the host's buffer takes afterwards, as the wrapper would do with its own.
    Sample* hostOutputs[maxChannels] = {};
    bool ownsOutput[maxChannels] = {};
    for (int c = 0; c < numOut; ++c)
    {
        Sample* const output = outputs != nullptr ? outputs[c] : nullptr;
        const bool earlierOutput = std::find(hostOutputs, hostOutputs + c, output) != hostOutputs + c;
        const bool laterInput = inputs != nullptr && c + 1 < numIn &&
                                std::find(inputs + c + 1, inputs + numIn, output) != inputs + numIn;
        hostOutputs[c] = output;
        ownsOutput[c] = output != nullptr && !earlierOutput && !laterInput;
    }
    Sample* ins[maxChannels] = {};
    Sample* outs[maxChannels] = {};
    const int slice = front.slice.load(std::memory_order_acquire);
    frames = std::max(frames, 0);
    int offset = 0;
    do
    {
        const int n = std::min(slice, frames - offset);
        for (int c = 0; c < numIn; ++c)
            ins[c] = inputs != nullptr && inputs[c] != nullptr ? inputs[c] + offset : silence<Sample>();
        for (int c = 0; c < numOut; ++c)
            outs[c] = ownsOutput[c] ? hostOutputs[c] + offset : scratchOutput<Sample>(front, c);
        process(effect, ins, outs, n);
        for (int c = 0; c < numOut; ++c)
            if (!ownsOutput[c] && hostOutputs[c] != nullptr)
                std::copy_n(outs[c], n, hostOutputs[c] + offset);
        offset += n;
    } while (offset < frames);
}

template <typename Sample>
void writeSilence(const Front& front, Sample** outputs, int frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int c = 0; c < front.numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::fill_n(outputs[c], frames, Sample(0));
}

VstIntPtr dispatch(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt);

// Notes a suspend, resume or close asked from inside the process call under way on this thread. After a
// suspend or close no other call goes into the effect.
VstIntPtr askFromProcessing(Front& front, int opcode, VstIntPtr value)
{
    Asked& asked = front.asked;
    if (opcode == effClose)
        asked.close = true;
    else if (value == 0)
        asked.suspend = true;
    asked.resume = opcode == effMainsChanged && value != 0;
    if (!asked.resume)
        front.open.store(false);
    front.resumed.store(asked.resume);
    return 0;
}

// Does what the host asked from inside a process call, now that the call has returned.
void doAsked(AEffect* effect, const Asked& asked)
{
    if (asked.suspend)
        dispatch(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    if (asked.rate.has_value())
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, *asked.rate);
    if (asked.blockSize.has_value())
        dispatch(effect, effSetBlockSize, 0, *asked.blockSize, nullptr, 0.0f);
    if (asked.resume)
        dispatch(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    if (asked.close)
        dispatch(effect, effClose, 0, 0, nullptr, 0.0f);
}

template <typename Sample>
void processThroughGate(AEffect* effect, Sample** inputs, Sample** outputs, int frames,
                        void (*Front::*process)(AEffect*, Sample**, Sample**, int))
{
    Front* front = frontOf(effect);
    if (front == nullptr)
        return;
    // Counted in, the call either finds the record still the effect's, and keeps it so until it leaves, or
    // leaves at once: both sides write, then read the other's word, in one order for all threads.
    Asked asked;
    front->calls.fetch_add(1);
    if (front->effect.load() == effect)
    {
        // A call that overlaps the one under way, on another thread or from inside it, writes silence.
        std::thread::id none;
        if (!front->processing.compare_exchange_strong(none, std::this_thread::get_id()))
            writeSilence(*front, outputs, frames);
        else
        {
            if (front->open.load())
            {
                // Before the host's first resume the wrapper resumes itself at its first process call.
                if (!front->resumed.load(std::memory_order_relaxed))
                    front->resumed.store(true);
                processInSlices(effect, inputs, outputs, frames, *front, front->*process);
            }
            else
                writeSilence(*front, outputs, frames);
            asked = std::exchange(front->asked, Asked());
            front->processing.store(std::thread::id(), std::memory_order_release);
        }
    }
    front->calls.fetch_sub(1, std::memory_order_release);
    doAsked(effect, asked);
}

void processReplacing(AEffect* effect, float** inputs, float** outputs, int frames)
{
    processThroughGate(effect, inputs, outputs, frames, &Front::processReplacing);
}

void processDoubleReplacing(AEffect* effect, double** inputs, double** outputs, int frames)
{
    processThroughGate(effect, inputs, outputs, frames, &Front::processDoubleReplacing);
}

// Parameter calls, and opcodes that stay inside the effect, reach it on any thread (the audio thread's
// automation too), but none from the moment its close begins: the close waits for those inside. Counted in,
// a call either finds the effect open or leaves: both sides write, then read the other's word, in one order
// for all threads.
void setParameter(AEffect* effect, int index, float value)
{
    Front* front = frontOf(effect);
    if (front == nullptr)
        return;
    front->briefCalls.fetch_add(1);
    if (front->effect.load() == effect && !front->closed.load())
        front->setParameter(effect, index, value);
    front->briefCalls.fetch_sub(1, std::memory_order_release);
}

float getParameter(AEffect* effect, int index)
{
    Front* front = frontOf(effect);
    if (front == nullptr)
        return 0.0f;
    float value = 0.0f;
    front->briefCalls.fetch_add(1);
    if (front->effect.load() == effect && !front->closed.load())
        value = front->getParameter(effect, index);
    front->briefCalls.fetch_sub(1, std::memory_order_release);
    return value;
}

// Opcodes that only read or set values inside the effect, and neither call the host nor wait for the
// wrapper's message thread, so that no close can be asked from inside them. Hosts make some on the audio
// thread.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool staysInside(int opcode)
{
    switch (opcode)
    {
    case effGetProgram:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effIdentify:
    case effProcessEvents:
    case effCanBeAutomated:
    case effString2Parameter:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetPlugCategory:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effGetVendorVersion:
    case effCanDo:
    case effGetTailSize:
    case effIdle:
    case effKeysRequired:
    case effGetVstVersion:
    case effGetCurrentMidiProgram:
    case effGetSpeakerArrangement:
    case effStartProcess:
    case effStopProcess:
    case effSetTotalSampleToProcess:
    case effSetProcessPrecision:
    case effGetNumMidiInputChannels:
    case effGetNumMidiOutputChannels:
        return true;
    default:
        return false;
    }
}
#pragma GCC diagnostic pop

// Passes an opcode on; one that stays inside the effect is counted in as a parameter call.
VstIntPtr passOn(Front& front, AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    if (!staysInside(opcode))
        return front.dispatcher(effect, opcode, index, value, ptr, opt);
    VstIntPtr result = 0;
    front.briefCalls.fetch_add(1);
    if (front.effect.load() == effect && !front.closed.load())
        result = front.dispatcher(effect, opcode, index, value, ptr, opt);
    front.briefCalls.fetch_sub(1, std::memory_order_release);
    return result;
}

// The effect's record goes to the next effect once no process call is in it. The effect is closed.
void releaseFront(Front& front)
{
    front.effect.store(claimed);
    while (front.calls.load() != 0)
        std::this_thread::yield();
    front.effect.store(nullptr, std::memory_order_release);
}

bool sameRate(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Passes on a rate or block size. The wrapper takes either only at its next resume: one that changes while
// the host has the effect resumed reaches it as a suspend, the setting and a resume, so that it counts
// before the next process call. Asked from inside a process call, the suspend and resume are done as the
// call returns.
VstIntPtr setRateOrBlockSize(Front& front, AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr,
                             float opt)
{
    if (opcode == effSetBlockSize)
        value = blockSizeFor(value);
    const bool changes = opcode == effSetBlockSize ? value != front.passedOn
                                                   : !front.rate.has_value() || !sameRate(*front.rate, opt);
    const bool inside = insideProcessing(front);
    bool reprepare = changes && front.resumed.load();
    // Before the host's first resume a process call on another thread may resume the wrapper meanwhile, at
    // the setting it holds: none runs while the setting is passed on, and one that resumed it is reprepared.
    bool reopen = false;
    if (changes && !reprepare && !inside)
    {
        reopen = front.open.exchange(false);
        closeGate(front);
        reprepare = front.resumed.load();
    }
    if (reprepare && inside)
    {
        askFromProcessing(front, effMainsChanged, 0);
        askFromProcessing(front, effMainsChanged, 1);
    }
    else if (reprepare)
        dispatch(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    if (opcode == effSetBlockSize)
    {
        front.passedOn = static_cast<int>(value);
        // Smaller at once, larger from the next resume: before its first resume the wrapper runs at the size
        // it resumed itself with. A change while resumed is set by the resume that follows it.
        front.slice.store(std::min(front.slice.load(std::memory_order_relaxed), front.passedOn),
                          std::memory_order_release);
    }
    else
        front.rate = opt;
    const VstIntPtr result = front.dispatcher(effect, opcode, index, value, ptr, opt);
    if (reprepare && !inside)
        dispatch(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    else if (reopen)
        openGate(front);
    return result;
}

// Saves the effect's state. The wrapper keeps one chunk per effect, replaced at every save and freed at a
// restore: one save or restore at a time reaches it, and each thread is handed a copy of its own.
VstIntPtr saveChunk(Front& front, AEffect* effect, int index, VstIntPtr value, void* ptr, float opt)
{
    void* data = nullptr;
    const VstIntPtr size = front.dispatcher(effect, effGetChunk, index, value, &data, opt);
    const std::thread::id thread = std::this_thread::get_id();
    auto mine = std::find_if(front.chunks.begin(), front.chunks.end(),
                             [thread](const auto& chunk) { return chunk.first == thread; });
    if (mine == front.chunks.end())
        mine = front.chunks.insert(mine, {thread, {}});
    if (size > 0 && data != nullptr)
    {
        const auto* bytes = static_cast<const char*>(data);
        mine->second.assign(bytes, bytes + size);
        data = mine->second.data();
    }
    *static_cast<void**>(ptr) = data;
    return size;
}

// Suspends or resumes the effect. The wrapper frees and makes its channel arrays here: no process call may be
// inside it.
VstIntPtr suspendOrResume(Front& front, AEffect* effect, int index, VstIntPtr value, void* ptr, float opt)
{
    // After the gate closes: a process call under way may still find the effect resumed.
    closeGate(front);
    front.resumed.store(value != 0);
    const VstIntPtr result = front.dispatcher(effect, effMainsChanged, index, value, ptr, opt);
    if (value != 0)
    {
        front.slice.store(front.passedOn, std::memory_order_relaxed);
        prepareScratch(front, *effect);
        openGate(front);
    }
    return result;
}

// Does a save, restore, suspend, resume or change of rate or block size, one at a time, unless the effect's
// close has begun (the close waits for the one under way) or the record serves another effect by now. A save
// or restore asked from inside a process call answers 0: the call holds the effect's callback lock, which a
// change under way here, or a restore the effect's own editor made, may be waiting for while it holds what
// the save or restore needs.
template <typename Change>
VstIntPtr changeAlone(Front& front, unsigned generation, Change change)
{
    if (insideProcessing(front))
        return 0;
    const std::lock_guard<std::recursive_mutex> lock(front.changing);
    if (front.closed.load() || front.generation.load() != generation)
        return 0;
    return change();
}

VstIntPtr dispatch(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    Front* front = frontOf(effect);
    if (front == nullptr)
        return 0;
    const unsigned generation = front->generation.load();
    if (front->effect.load() != effect || front->closed.load())
        return 0;
    const AEffectDispatcherProc dispatcher = front->dispatcher;
    opcode = effectOpcode(opcode);
    if ((opcode == effMainsChanged || opcode == effClose) && insideProcessing(*front))
        return askFromProcessing(*front, opcode, value);
    switch (opcode)
    {
    case effSetSampleRate:
    case effSetBlockSize:
        if (insideProcessing(*front))
        {
            // Passed on at once, unless another thread's change is under way: that one may wait for this
            // call to end, and the setting is passed on as the call returns.
            const std::unique_lock<std::recursive_mutex> lock(front->changing, std::try_to_lock);
            if (lock.owns_lock())
            {
                // An older one asked during this call is not passed on after it.
                if (opcode == effSetSampleRate)
                    front->asked.rate.reset();
                else
                    front->asked.blockSize.reset();
                return setRateOrBlockSize(*front, effect, opcode, index, value, ptr, opt);
            }
            if (opcode == effSetSampleRate)
                front->asked.rate = opt;
            else
                front->asked.blockSize = value;
            return 0;
        }
        return changeAlone(*front, generation,
                           [&]
                           { return setRateOrBlockSize(*front, effect, opcode, index, value, ptr, opt); });
    case effMainsChanged:
        return changeAlone(*front, generation,
                           [&] { return suspendOrResume(*front, effect, index, value, ptr, opt); });
    case effEditOpen:
    {
        // JUCE's wrapper would hand X a null parent window, and Xlib ends the process on the error.
        if (ptr == nullptr)
            return 0;
        const VstIntPtr result = dispatcher(effect, opcode, index, value, ptr, opt);
        front->editorOpen = result != 0;
        return result;
    }
    case effEditClose:
        front->editorOpen = false;
        break;
    case effEditIdle:
        // Without an editor the wrapper's message thread runs: the wrapper would stop it to run its loop on
        // the host's thread and start it again, which a close on another thread waits for in vain.
        if (!front->editorOpen.load())
            return 0;
        break;
    case effClose:
    {
        // The wrapper frees the effect inside its close: from here on, calls answer 0 and process calls
        // write silence without it.
        if (front->closed.exchange(true))
            return 0;
        {
            // A change under way ends first; a later one finds the effect closed. The lock is not held
            // through the wrapper's close, which waits for the message thread.
            const std::lock_guard<std::recursive_mutex> changing(front->changing);
            front->closedChunks = std::exchange(front->chunks, {});
        }
        while (front->briefCalls.load() != 0)
            std::this_thread::yield();
        closeGate(*front);
        // Left to the wrapper's close, the editor goes while the wrapper's message thread already runs
        // again and may be painting it.
        if (front->editorOpen)
            dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
        front->editorOpen = false;
        const VstIntPtr result = dispatcher(effect, opcode, index, value, ptr, opt);
        releaseFront(*front);
        return result;
    }
    case effGetChunk:
        if (ptr == nullptr)
            return 0;
        return changeAlone(*front, generation,
                           [&] { return saveChunk(*front, effect, index, value, ptr, opt); });
    case effSetChunk:
        return changeAlone(*front, generation,
                           [&] { return dispatcher(effect, opcode, index, value, ptr, opt); });
    case effCanDo:
    case effEditGetRect:
    case effGetInputProperties:
    case effGetOutputProperties:
        if (ptr == nullptr)
            return 0;
        break;
    case effGetSpeakerArrangement:
        if (ptr == nullptr || value == 0)
            return 0;
        break;
    case effGetProgramName:
    case effGetProgramNameIndexed:
        // The wrapper writes a name only for a processor with programs.
        if (ptr == nullptr)
            return 0;
        *static_cast<char*>(ptr) = '\0';
        break;
    default:
        break;
    }
    return passOn(*front, effect, opcode, index, value, ptr, opt);
}

// A record for a new effect, marked as claimed: a free one, else a new one put in the list.
Front* claimFront()
{
    for (Front* f = fronts.load(std::memory_order_acquire); f != nullptr; f = f->next)
    {
        AEffect* none = nullptr;
        if (f->effect.compare_exchange_strong(none, claimed, std::memory_order_acq_rel))
            return f;
    }
    Front* front = new Front();
    front->effect.store(claimed, std::memory_order_relaxed);
    Front* head = fronts.load(std::memory_order_relaxed);
    do
        front->next = head;
    while (!fronts.compare_exchange_weak(head, front, std::memory_order_release, std::memory_order_relaxed));
    return front;
}
} // namespace

AEffect* TWVstBlockSlicer::makeEffect(HostCallback host, EntryPoint entryPoint)
{
    hostOfEffectBeingMade = host;
    AEffect* effect = entryPoint(callHost);
    hostOfEffectBeingMade = nullptr;
    if (effect == nullptr || effect->dispatcher == nullptr)
        return effect;

    Front* front = claimFront();
    front->host = host;
    front->dispatcher = effect->dispatcher;
    front->processReplacing = effect->processReplacing;
    front->processDoubleReplacing = effect->processDoubleReplacing;
    front->setParameter = effect->setParameter;
    front->getParameter = effect->getParameter;
    front->numOutputs = effect->numOutputs;
    front->closed.store(false, std::memory_order_relaxed);
    front->generation.fetch_add(1, std::memory_order_relaxed);
    front->resumed.store(false, std::memory_order_relaxed);
    front->rate.reset();
    front->passedOn = TWPluginProcessor::maxBufferSize;
    front->slice.store(TWPluginProcessor::maxBufferSize, std::memory_order_relaxed);
    // Until its first resume the effect processes: the wrapper resumes itself then.
    front->open.store(true, std::memory_order_relaxed);
    front->asked = Asked();
    front->editorOpen.store(false, std::memory_order_relaxed);
    front->effect.store(effect, std::memory_order_release);

    effect->dispatcher = dispatch;
    if (effect->setParameter != nullptr)
        effect->setParameter = setParameter;
    if (effect->getParameter != nullptr)
        effect->getParameter = getParameter;
    // Blocks are sliced for an effect whose channels fit the slicer's arrays.
    if (effect->numInputs <= effect->numOutputs && effect->numOutputs <= maxChannels)
    {
        if (effect->processReplacing != nullptr)
            effect->processReplacing = processReplacing;
        if (effect->processDoubleReplacing != nullptr)
            effect->processDoubleReplacing = processDoubleReplacing;
    }
    // The wrapper declares an effect without a tail length silent in stop, and a host that honours that
    // cuts a reverb's tail at the transport's stop. A tail length of 0 only means it is not known.
    effect->flags &= ~effFlagsNoSoundInStop;
    // Until the host says otherwise, the effect is set for the default host block.
    dispatch(effect, effSetBlockSize, 0, 0, nullptr, 0.0f);
    prepareScratch(*front, *effect);
    return effect;
}
