#pragma once

#include "dsp/engine/TWDSPEngine.h"
#include "dsp/procs/arith/TWProcMatrix.h"
#include "foundation/TWDiagnosticLog.h"
#include "foundation/TWMultiWriterRing.h"
#include "foundation/TWSymbol.h"
#include "plugin/TWAudioProcessorListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TWScale;
class TWSignal;

// The plug-in's audio processor. It parses the compiled-in DSP graph description at construction (so hosts
// see the parameters at once), has the engine build, compile and prepare the graph at the first
// prepare-to-play, runs host blocks through it, and keeps the parameters, the state, the scale and the
// processor-to-editor change queue. The editor and the host faces reach the DSP side only through it.
class TWPluginProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    static constexpr int changeQueueSize = 1024;
    static constexpr int maxChannels = 8;
    // The largest buffer prepared, whatever block size the host announces.
    static constexpr int maxBufferSize = 1 << 16;
    // The block a host that announces none (0 or less) is prepared for.
    static constexpr int defaultBlockSize = 512;
    // Change-queue codes besides parameter indices.
    static constexpr int codeNamesChanged = -2;
    static constexpr int codePatchChanged = -1;
    // A longer preset name is cut: the state writer escapes each character in at most ten bytes, and the
    // reader takes no more than its bounds.
    static constexpr int maxPresetNameChars = 1024;

    using PatcherList = std::vector<std::shared_ptr<TWProcMatrix>>;

    TWPluginProcessor();
    // A processor over another description (tests and tools); the product uses the compiled-in one.
    explicit TWPluginProcessor(const juce::String& descriptionText);
    ~TWPluginProcessor() override;

    // The compiled-in description of the product's graph.
    static juce::String productDescription();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;
    void reset() override;

    // The editor comes from a factory: the editor library installs the product's editor when it is linked
    // in, so this layer never depends on the one above it. Without a factory there is no editor.
    using EditorFactory = juce::AudioProcessorEditor* (*)(TWPluginProcessor* processor);
    static void setEditorFactory(EditorFactory factory);
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // JUCE's index-based parameter calls: its host wrappers reach a processor without parameter objects
    // through them.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    int getNumParameters() override;
    const juce::String getParameterName(int index) override;
    float getParameter(int index) override;
    const juce::String getParameterText(int index) override;
    void setParameter(int index, float value) override;
    float getParameterDefaultValue(int index) override;
    const juce::String getInputChannelName(int channelIndex) const override;
    const juce::String getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    //==============================================================================
    // Published parameters. Before the graph exists the names, ranges and defaults come from the description.
    std::shared_ptr<TWPublishedParam> getParameterPtr(int index);
    std::shared_ptr<TWPublishedParam> getParameterPtr(TWSymbol alias);
    int getParameterIndex(TWSymbol alias);
    TWSymbol getParameterAlias(int index);
    float getParameterDefault(int index);
    float getParameterMin(int index);
    float getParameterMax(int index);
    juce::String getParameterGroupName(int groupIndex);
    // The parameter as the description declares it (range, interval, log flag, zero threshold, default),
    // known from construction on, so widgets get the same range whether or not the graph exists yet;
    // null when no parameter has the alias.
    std::shared_ptr<const TWPublishedParam> getParameterDeclaration(TWSymbol alias) const;
    // Copies the newest samples of a published signal's taps into the signal; returns the voices read.
    int readPublishedSignal(TWSymbol alias, TWSignal& signal);
    // The patch-bay procs of the graph, collected when it was built (empty before).
    const PatcherList& getPatcherList() const { return patchers; }

    juce::String getPresetName() const;
    juce::String getScaleName() const;
    // The folder of the current scale, relative to the scales folder (empty at its top level).
    juce::String getScaleFolder() const;
    void setPresetName(const juce::String& name);

    //==============================================================================
    // Receivers of preset-file requests (a host face with preset files registers itself).
    void addListener(TWAudioProcessorListener* listener);
    void removeListener(TWAudioProcessorListener* listener);
    // Action 0 loads the file, 1 saves it; the most recently added listener is called first.
    void notifyListeners(int action, const juce::File& file);

    //==============================================================================
    // The processor-to-editor change queue: parameter indices, -2 (preset or scale name changed) and -1
    // (patch connections changed, also the end of a full refresh). Pushes may come from any thread; the
    // editor is the one reader.
    bool popParameterChange(int& code);
    // A code that finds the queue full is dropped and marks that changes were lost.
    void pushParameterChange(int code);
    // True once after codes were dropped: the reader then reads everything afresh. Lock-free.
    bool takeDroppedChanges();
    // -2, every parameter index, -1.
    void pushFullRefresh();
    // Pops and prints every queued code.
    void clearChangeQueue();

    //==============================================================================
    // State: one element "Quorvel".
    void getStateAsXML(juce::XmlElement& element);
    void setStateFromBlob(const juce::XmlElement* element);
    void setDefaultParameters();
    // The element as one line of XML without a header (the clipboard form), and back.
    void getStateAsText(juce::String& text);
    void setStateFromText(const juce::String& text);
    // JUCE's binary form; true when the state was applied, or parked for the first prepare.
    bool setStateFromBinary(const void* data, int sizeInBytes);

    // Parameter aliases may hold "#" and "*", which XML names cannot: they become ":" and a middle dot.
    static juce::String symbolToAttributeName(TWSymbol symbol);
    // The reverse; only symbols that already exist are found (text from outside is never interned), so an
    // unknown name gives the null symbol.
    static TWSymbol attributeNameToSymbol(const juce::String& name);

    //==============================================================================
    // Scales: the engine's scale (only a graph with MIDI input has one), reset to twelve-tone equal or
    // loaded from a Scala file.
    void setDefaultScale();
    // True when the file holds a scale (at least one pitch). The engine's scale, when there is one, takes
    // it, and the scale name and folder follow; a file without pitches changes nothing.
    bool loadScale(const juce::File& file);
    // The folder that scale files and the state's scale folder are relative to.
    void setScalesFolder(const juce::File& folder);
    juce::File getScalesFolder() const;
    static juce::File defaultScalesFolder();

    // Hands a block's MIDI events to the engine (only while MIDI is accepted).
    void processMIDI(juce::MidiBuffer& midi);

private:
    // A parameter as the description declares it, known before the graph exists.
    struct ParamDecl
    {
        TWSymbol alias;
        // The element read as the engine reads it when it publishes the parameter: the one source of
        // its range and default for the processor, the editor and the hosts.
        std::shared_ptr<const TWPublishedParam> declaration;
    };

    void init(const juce::String& descriptionText);
    void readParamDecls(const juce::XmlElement& root);
    bool graphIsReady() const { return graphReady.load(); }
    // A value as setParameter keeps it.
    float heldValue(int index, float value) const;
    // The parameter's kept value to the engine, as the graph's, and a change code.
    void handValueToGraph(int index);
    bool applyStateOrPark(std::unique_ptr<juce::XmlElement> element);
    // The parameter a state attribute sets, or -1; states of legacy versions have old names, and one that
    // names no parameter here is reported when asked.
    int paramIndexForAttribute(const juce::String& name, bool legacy, bool reportUnknown);
    // Walks a state element's attributes in their order: each parameter value goes to value, every other
    // attribute to other.
    using ValueVisitor = std::function<void(int index, float value)>;
    using AttributeVisitor = std::function<void(const juce::Identifier& name, const juce::String& value)>;
    void readStateAttributes(const juce::XmlElement& element, bool reportUnknown, const ValueVisitor& value,
                             const AttributeVisitor& other);
    // A restore of a state whose tag is checked, with the graph ready; without values the parameters stay.
    void applyState(const juce::XmlElement& element, bool withValues);
    // What a restore sets, made ready with no lock held that the audio thread takes.
    struct Restore;
    void prepareRestore(const juce::XmlElement& element, Restore& restore);
    // Under the callback lock: no allocation, no system call.
    void handOver(Restore& restore);
    // One attribute per parameter that differs from its default.
    void writeParameters(juce::XmlElement& element);
    juce::File resolveSavedScale(const juce::String& folder, const juce::String& name) const;
    juce::String relativeScaleFolder(const juce::File& file) const;
    void nameInWaitingState(const char* attribute, const juce::String& value);
    TWScale* engineScale();
    void runEngine(juce::AudioBuffer<float>& buffer, int offset, int frames, double seconds, double ppq,
                   double tempo, bool playing);

    juce::AudioPlayHead::PositionInfo lastPosition;
    TWDSPEngine engine;
    std::unique_ptr<juce::XmlDocument> description;
    std::vector<ParamDecl> paramDecls;
    // Parameter values kept while the graph does not exist; handed to it when it is built.
    std::unique_ptr<std::atomic<float>[]> paramValues;
    std::atomic<bool> graphReady{false};
    bool valuesHandedToGraph = false;

    juce::CriticalSection listenerLock;
    juce::Array<TWAudioProcessorListener*> listeners;
    int numParameters = 0;

    // Held while a restore or a name or scale choice hands over what it prepared, while a state is parked,
    // for a whole prepare (the first one makes the graph and applies the waiting state) and while a save
    // reads, so that each is whole to the others; the audio thread never takes it.
    juce::CriticalSection restoreLock;
    // A state given before the graph exists: what the reader uses of it, within what the writer writes,
    // without its parameters (they are in paramValues). Under the restore lock.
    std::unique_ptr<juce::XmlElement> pendingState;
    mutable juce::CriticalSection nameLock;
    juce::String presetName{"none"};
    juce::String scaleName;
    juce::String scaleFolder;
    juce::File scalesFolder;

    // The audio thread pushes a code for every parameter it sets: no push ever waits for another.
    TWMultiWriterRing<int32_t, changeQueueSize> changeQueue;
    std::atomic<bool> changesDropped{false};
    // Prints what the audio thread has to report, which it only queues.
    TWDiagnosticLog::Printer diagnosticsPrinter;

    PatcherList patchers;
    int bufferSize = 0;
    double currentSampleRate = 44100.0;
    std::atomic<bool> oversizeReported{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TWPluginProcessor)
};

// The plug-in factory: every call makes a new, independent processor owned by the caller.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
