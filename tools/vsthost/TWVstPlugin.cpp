/*
 * Wraps one VST 2 effect instance. create runs the module's entry point with hostCallback, checks
 * the magic number, stores the instance in the effect's user field and sends effOpen; the
 * destructor closes the editor, suspends and sends effClose. Calls from the plug-in return through
 * hostCallback, which answers from the stored sample rate, block size and time info. Automation,
 * edit and window-size calls are queued under a mutex for hostEvents to read.
 */
#include "TWVstPlugin.h"

#include <cstring>

namespace twvst
{
namespace
{
// The instance being created: the plug-in may call the host before its effect pointer is known.
thread_local TWVstPlugin* pluginBeingCreated = nullptr;

// Strings read from the plug-in are capped at 255 characters plus the terminator.
constexpr int stringBufferSize = 256;
} // namespace

std::unique_ptr<TWVstPlugin> TWVstPlugin::create(std::shared_ptr<TWVstModule> module, std::string& error)
{
    if (module == nullptr)
    {
        error = "no module";
        return nullptr;
    }
    std::unique_ptr<TWVstPlugin> plugin(new TWVstPlugin());
    plugin->module = module;
    plugin->time.sampleRate = plugin->sampleRate;
    plugin->time.tempo = 120.0;
    plugin->time.timeSigNumerator = 4;
    plugin->time.timeSigDenominator = 4;
    plugin->time.flags = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid;

    // This is set only around the entry call, because a plug-in may call the host from inside it
    // while effect->user is still unset; hostCallback falls back to this pointer.
    pluginBeingCreated = plugin.get();
    AEffect* fx = module->entryPoint()(&TWVstPlugin::hostCallback);
    pluginBeingCreated = nullptr;
    // On failure the unique_ptr deletes the instance with fx still null, so the destructor sends
    // nothing to the plug-in.
    if (fx == nullptr)
    {
        error = "the module's entry point returned no effect";
        return nullptr;
    }
    if (fx->magic != kEffectMagic)
    {
        error = "the module's effect has a wrong magic number";
        return nullptr;
    }
    // user must be set before effOpen so that host calls made during and after opening resolve to
    // this instance.
    fx->user = plugin.get();
    plugin->fx = fx;
    plugin->dispatch(effOpen);
    return plugin;
}

TWVstPlugin::~TWVstPlugin()
{
    if (fx == nullptr)
        return;
    // The editor is closed and processing is stopped before effClose is sent.
    closeEditor();
    suspend();
    dispatch(effClose);
}

VstIntPtr TWVstPlugin::dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return fx->dispatcher(fx, opcode, index, value, ptr, opt);
}

VstIntPtr TWVstPlugin::hostCallback(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr,
                                    float opt)
{
    TWVstPlugin* self = effect != nullptr ? static_cast<TWVstPlugin*>(effect->user) : nullptr;
    if (self == nullptr)
        self = pluginBeingCreated;
    // The version is answered even without an instance; with no instance, every other call returns
    // 0.
    if (opcode == audioMasterVersion)
        return kVstVersion;
    return self != nullptr ? self->handleHostCall(opcode, index, value, ptr, opt) : 0;
}

VstIntPtr TWVstPlugin::handleHostCall(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    {
        // The lock pairs with hostEvents and clearHostEvents, which read and empty the same queue.
        const std::lock_guard<std::mutex> lock(eventsLock);
        events.push_back({opcode, index, opt});
        return 0;
    }
    case audioMasterSizeWindow:
    {
        const std::lock_guard<std::mutex> lock(eventsLock);
        // The width arrives in index and the height in value, which is stored as a float in the
        // event; returning 1 reports the resize as accepted.
        events.push_back({opcode, index, static_cast<float>(value)});
        return 1;
    }
    case audioMasterCurrentId:
        return fx != nullptr ? fx->uniqueID : 0;
    case audioMasterGetTime:
        // The rate is refreshed on each request, and the returned pointer is to a member, so it
        // stays valid while the instance lives.
        time.sampleRate = sampleRate;
        return reinterpret_cast<VstIntPtr>(&time);
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize:
        return blockSize;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelOffline;
    case audioMasterGetVendorString:
        std::strncpy(static_cast<char*>(ptr), "Tessaro Works", kVstMaxVendorStrLen - 1);
        return 1;
    case audioMasterGetProductString:
        std::strncpy(static_cast<char*>(ptr), "quorvel-host", kVstMaxProductStrLen - 1);
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterCanDo:
    {
        const char* what = static_cast<const char*>(ptr);
        // Only "sizeWindow" is claimed; every other capability query answers 0.
        return what != nullptr && (std::strcmp(what, "sizeWindow") == 0) ? 1 : 0;
    }
    default:
        return 0;
    }
}

std::string TWVstPlugin::readString(int opcode, int index)
{
    // The buffer is zero-filled so that a plug-in that writes nothing yields "". The last byte is
    // forced to 0 afterwards so that an overlong write still ends inside the buffer.
    char buffer[stringBufferSize] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[stringBufferSize - 1] = 0;
    return buffer;
}

std::string TWVstPlugin::effectName() { return readString(effGetEffectName, 0); }
std::string TWVstPlugin::vendorString() { return readString(effGetVendorString, 0); }
std::string TWVstPlugin::productString() { return readString(effGetProductString, 0); }
int TWVstPlugin::vendorVersion() { return static_cast<int>(dispatch(effGetVendorVersion)); }
int TWVstPlugin::category() { return static_cast<int>(dispatch(effGetPlugCategory)); }

int TWVstPlugin::canDo(const std::string& what)
{
    // The text is copied into a NUL-terminated mutable buffer because the dispatcher takes a
    // non-const pointer.
    std::vector<char> text(what.begin(), what.end());
    text.push_back(0);
    return static_cast<int>(dispatch(effCanDo, 0, 0, text.data()));
}

std::string TWVstPlugin::paramName(int index) { return readString(effGetParamName, index); }
std::string TWVstPlugin::paramDisplay(int index) { return readString(effGetParamDisplay, index); }
std::string TWVstPlugin::paramLabel(int index) { return readString(effGetParamLabel, index); }
float TWVstPlugin::getParameter(int index) { return fx->getParameter(fx, index); }
void TWVstPlugin::setParameter(int index, float value) { fx->setParameter(fx, index, value); }

int TWVstPlugin::findParameter(const std::string& name)
{
    // This is a linear search costing one dispatch per parameter. With duplicate names the first
    // match wins, and -1 is returned when nothing matches.
    for (int i = 0; i < numParams(); ++i)
        if (paramName(i) == name)
            return i;
    return -1;
}

void TWVstPlugin::setSampleRate(double rate)
{
    sampleRate = rate;
    // The rate is also copied into the time info so that audioMasterGetTime reports the same rate.
    time.sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void TWVstPlugin::setBlockSize(int frames)
{
    blockSize = frames;
    dispatch(effSetBlockSize, 0, frames);
}

void TWVstPlugin::resume()
{
    // The resumed flag makes both calls idempotent. suspend undoes resume in the reverse order: it
    // stops processing before switching mains off.
    if (resumed)
        return;
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    resumed = true;
}

void TWVstPlugin::suspend()
{
    if (!resumed)
        return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    resumed = false;
}

bool TWVstPlugin::setStereoArrangement()
{
    // The speaker array is a flexible member: allocate room for the two entries it carries.
    const std::size_t bytes = sizeof(VstSpeakerArrangement) + 2 * sizeof(VstSpeakerProperties);
    // The extra element covers the remainder of the division, and uint64_t elements give the
    // struct 8-byte alignment. Zero fill leaves the unset speaker fields at 0.
    std::vector<std::uint64_t> inStore(bytes / sizeof(std::uint64_t) + 1, 0);
    std::vector<std::uint64_t> outStore(bytes / sizeof(std::uint64_t) + 1, 0);
    auto* in = reinterpret_cast<VstSpeakerArrangement*>(inStore.data());
    auto* out = reinterpret_cast<VstSpeakerArrangement*>(outStore.data());
    for (auto* arr : {in, out})
    {
        arr->type = kSpeakerArrStereo;
        arr->numChannels = 2;
        arr->speakers[0].type = kSpeakerL;
        arr->speakers[1].type = kSpeakerR;
    }
    // The same stereo layout is offered for input and output; a nonzero reply means the plug-in
    // accepted it.
    return dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in), out) != 0;
}

void TWVstPlugin::processReplacing(float** in, float** out, int frames)
{
    fx->processReplacing(fx, in, out, frames);
}

std::vector<uint8_t> TWVstPlugin::getChunk()
{
    void* data = nullptr;
    // The plug-in returns the size and points data at memory it owns, which is copied out at once.
    // A size of zero or less, or a null pointer, gives an empty vector.
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool TWVstPlugin::setChunk(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> copy(data);
    // An empty chunk still passes a valid one-byte buffer while the size sent stays 0. The reply
    // is not inspected, so the result is always true.
    if (copy.empty())
        copy.push_back(0);
    dispatch(effSetChunk, 0, static_cast<VstIntPtr>(data.size()), copy.data());
    return true;
}

bool TWVstPlugin::editorRect(int& width, int& height)
{
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    // When the plug-in leaves rect null, width and height are left untouched.
    if (rect == nullptr)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

bool TWVstPlugin::openEditor(void* parentWindow)
{
    // This refuses when the effect has no editor flag or an editor is already open, so effEditOpen
    // is never sent twice without a close in between.
    if (!hasFlag(effFlagsHasEditor) || editorOpen)
        return false;
    dispatch(effEditOpen, 0, 0, parentWindow);
    editorOpen = true;
    return true;
}

void TWVstPlugin::closeEditor()
{
    if (!editorOpen)
        return;
    dispatch(effEditClose);
    editorOpen = false;
}

void TWVstPlugin::idleEditor() { dispatch(effEditIdle); }

std::vector<TWVstHostEvent> TWVstPlugin::hostEvents() const
{
    const std::lock_guard<std::mutex> lock(eventsLock);
    // A copy is returned, taken under the lock, so the caller can walk it while the plug-in keeps
    // queueing.
    return events;
}

void TWVstPlugin::clearHostEvents()
{
    const std::lock_guard<std::mutex> lock(eventsLock);
    events.clear();
}
} // namespace twvst
