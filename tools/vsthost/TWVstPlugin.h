#pragma once

// A small VST 2.4 host: opens an effect from a loaded module and drives it through the
// dispatcher. Used by the command-line host and by the module's integration tests.

#include "TWVstModule.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace twvst
{
// One host-side record of what the plug-in told the host.
struct TWVstHostEvent
{
    int opcode;
    int index;
    float value;
};

// One effect instance made from a module.
class TWVstPlugin
{
public:
    // Creates and opens an effect; on failure returns null and sets error.
    static std::unique_ptr<TWVstPlugin> create(std::shared_ptr<TWVstModule> module, std::string& error);
    ~TWVstPlugin();

    TWVstPlugin(const TWVstPlugin&) = delete;
    TWVstPlugin& operator=(const TWVstPlugin&) = delete;

    AEffect* effect() const { return fx; }
    VstIntPtr dispatch(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    // Identity
    std::string effectName();
    std::string vendorString();
    std::string productString();
    int vendorVersion();
    int uniqueId() const { return fx->uniqueID; }
    int version() const { return fx->version; }
    int numInputs() const { return fx->numInputs; }
    int numOutputs() const { return fx->numOutputs; }
    int numParams() const { return fx->numParams; }
    int numPrograms() const { return fx->numPrograms; }
    bool hasFlag(int flag) const { return (fx->flags & flag) != 0; }
    int category();
    int canDo(const std::string& what);

    // Parameters
    std::string paramName(int index);
    std::string paramDisplay(int index);
    std::string paramLabel(int index);
    float getParameter(int index);
    void setParameter(int index, float value);
    // Index of the parameter with this name, or -1.
    int findParameter(const std::string& name);

    // Processing set-up and running
    void setSampleRate(double rate);
    void setBlockSize(int frames);
    void resume();
    void suspend();
    bool setStereoArrangement();
    void processReplacing(float** in, float** out, int frames);

    // State as one chunk
    std::vector<uint8_t> getChunk();
    bool setChunk(const std::vector<uint8_t>& data);

    // Editor
    bool editorRect(int& width, int& height);
    bool openEditor(void* parentWindow);
    void closeEditor();
    void idleEditor();

    // Host transport reported through audioMasterGetTime.
    VstTimeInfo& timeInfo() { return time; }

    // What the plug-in sent to the host (automation, edit begin/end, window size). An open editor calls
    // from the module's own message thread, so these take a copy under a lock.
    std::vector<TWVstHostEvent> hostEvents() const;
    void clearHostEvents();

private:
    TWVstPlugin() = default;
    static VstIntPtr hostCallback(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr,
                                  float opt);
    VstIntPtr handleHostCall(int opcode, int index, VstIntPtr value, void* ptr, float opt);
    std::string readString(int opcode, int index);

    std::shared_ptr<TWVstModule> module;
    AEffect* fx = nullptr;
    bool resumed = false;
    bool editorOpen = false;
    double sampleRate = 44100.0;
    int blockSize = 512;
    VstTimeInfo time{};
    mutable std::mutex eventsLock;
    std::vector<TWVstHostEvent> events;
};

// Opcodes the host records from the plug-in, named for readability.
enum : int
{
    hostAutomate = audioMasterAutomate,
    hostBeginEdit = audioMasterBeginEdit,
    hostEndEdit = audioMasterEndEdit,
    hostSizeWindow = audioMasterSizeWindow
};
} // namespace twvst
