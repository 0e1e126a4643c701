#include "plugin/TWPluginProcessor.h"

#include "dsp/engine/TWDescriptionReader.h"
#include "dsp/procs/arith/TWProcMatrix.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWScale.h"
#include "foundation/TWSignal.h"
#include "foundation/TWSymbolTable.h"
#include "plugin/TWFixedDecimals.h"
#include "plugin/TWPluginIdentity.h"
#include "plugin/TWScaleFile.h"
#include "plugin/TWXmlTextScanner.h"

#include <TWResources.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <unordered_set>

namespace
{
const char* const stateTag = TWPluginIdentity::name;
const char* const patcherRowPrefix = "patcher_input_";
const char* const twelveEqualName = "12-equal";
// States up to this version stored numbered sequencer values without "#" ("seq_value3").
constexpr int lastLegacyVersion = 0x10120;
constexpr int maxScaleNameChars = 255;
constexpr int maxScaleFolderChars = 1024;

bool isScaleNameInBounds(const juce::String& name, const juce::String& folder)
{
    return name.length() <= maxScaleNameChars && folder.length() <= maxScaleFolderChars;
}

// Patch-bay rows made by the defaults: input 1 to output 13, input 11 to output 16.
const char* const defaultPatchRow1 = "000000000000100000000000000";
const char* const defaultPatchRow11 = "000000000000000100000000000";

const juce::String middleDot = juce::String::charToString((juce::juce_wchar)0xb7);

// An integer attribute read without overflow: blanks, optional sign, digits, saturating.
int64_t readInteger(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    int64_t v = 0;
    while (*p >= '0' && *p <= '9')
    {
        if (v < (int64_t{1} << 40))
            v = v * 10 + (int64_t)(p.getAndAdvance() - '0');
        else
            ++p;
    }
    return negative ? -v : v;
}

// Of a state that waits for the graph the processor keeps what the reader will use, within what the writer
// writes (it saves the state again when asked before the graph exists); false drops the attribute.
bool keepParkedAttribute(const juce::String& name, juce::String& value)
{
    if (name == "pluginVersion")
        value = juce::String(readInteger(value));
    else if (name == "presetName")
        value = value.substring(0, TWPluginProcessor::maxPresetNameChars);
    else if (name.startsWith(patcherRowPrefix))
    {
        // Rows and columns beyond a patch bay's largest size connect nothing.
        const auto row = name.substring((int)std::strlen(patcherRowPrefix));
        const int i = row.getIntValue();
        if (i < 1 || i > (int)TWProcMatrix::maxSize || juce::String(i) != row)
            return false;
        value = value.substring(0, (int)TWProcMatrix::maxSize);
    }
    else
        return name == "scaleName" || name == "scaleDir";
    return true;
}

// A parameter value. Writers that formatted with the C library's locale wrote a comma for the point
// ("0,300000012"): a value with exactly one ',' and no '.' can only be theirs. Otherwise it reads as JUCE's
// reader reads it, "nan" and "inf" included (no parameter takes them), but without that reader's int
// overflow on a long exponent.
double readStateNumber(juce::String text)
{
    const int comma = text.indexOfChar(',');
    if (comma >= 0 && comma == text.lastIndexOfChar(',') && !text.containsChar('.'))
        text = text.replaceCharacter(',', '.');
    auto number = text.trimStart();
    if (number.startsWithChar('-') || number.startsWithChar('+'))
        number = number.substring(1);
    if (number.startsWithIgnoreCase("nan") || number.startsWithIgnoreCase("inf"))
        return std::numeric_limits<double>::quiet_NaN();
    return TWDescriptionReader::readNumber(text);
}

// Identifiers are pooled: one name, one text.
struct IdentifierHash
{
    size_t operator()(const juce::Identifier& name) const
    {
        return std::hash<const void*>()(name.getCharPointer().getAddress());
    }
};

// Lines the audio thread queued earlier go first.
void printLine(std::string_view text) { TWDiagnosticLog::print(text); }

// State text from outside is bounded before JUCE's parser sees it; a refusal says why in one line.
std::unique_ptr<juce::XmlElement> parseStateText(const juce::String& text)
{
    if (const char* problem = TWXmlTextScanner::findProblem(text))
    {
        printLine(std::string("TWPluginProcessor: state refused: ") + problem + "!\n");
        return nullptr;
    }
    return juce::parseXML(text);
}

// JUCE's binary state wrapper: a magic number, the text's length and the text, read as JUCE's own
// reader does, except that no more text is copied than may be parsed.
std::unique_ptr<juce::XmlElement> parseStateBlob(const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != magic)
        return nullptr;
    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return nullptr;
    const int size = std::min({sizeInBytes - 8, length, TWXmlTextScanner::maxBytes + 1});
    return parseStateText(juce::String::fromUTF8(static_cast<const char*>(data) + 8, size));
}
} // namespace

//==============================================================================
TWPluginProcessor::TWPluginProcessor() : TWPluginProcessor(productDescription()) {}

TWPluginProcessor::TWPluginProcessor(const juce::String& descriptionText)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      scalesFolder(defaultScalesFolder())
{
    init(descriptionText);
}

TWPluginProcessor::~TWPluginProcessor() = default;

juce::String TWPluginProcessor::productDescription()
{
    return juce::String::fromUTF8(TWResources::quorvel_graph_xml, TWResources::quorvel_graph_xmlSize);
}

juce::File TWPluginProcessor::defaultScalesFolder()
{
    return juce::File("/Library/Audio/Presets/Tessaro Works/Scales");
}

void TWPluginProcessor::init(const juce::String& descriptionText)
{
    setPresetName("none");

    // Text that would send JUCE's parser round for ever or past its end never reaches it, nor the engine,
    // which parses the document again to build the graph: such a description reads as none at all.
    const bool refused =
        TWXmlTextScanner::findProblem(descriptionText, TWXmlTextScanner::descriptionLimits) != nullptr;
    description = std::make_unique<juce::XmlDocument>(refused ? juce::String() : descriptionText);
    if (auto outer = description->getDocumentElement(true); outer == nullptr)
    {
        printLine("TWPluginProcessor: error loading plugin description!\n");
        return;
    }

    int count = 0;
    TWProcContainer::scanDoc(*description, count);
    numParameters = std::max(count, 0);

    if (auto root = description->getDocumentElement())
        readParamDecls(*root);
    paramDecls.resize((size_t)numParameters);
    paramValues = std::make_unique<std::atomic<float>[]>((size_t)std::max(numParameters, 1));
    for (int i = 0; i < numParameters; ++i)
    {
        auto& decl = paramDecls[(size_t)i];
        if (decl.declaration == nullptr)
            decl.declaration = std::make_shared<TWPublishedParam>(TWPath(), TWSymbol(), TWSymbol(), i);
        paramValues[(size_t)i].store(decl.declaration->getDefault());
    }

    std::ostringstream line;
    line << "loaded " << TWPluginIdentity::name << " plugin description, " << numParameters
         << " parameters.\n";
    printLine(line.str());
}

// The "param" elements in the order the engine publishes them: children of the root, and of "rootproc" and
// "paramgroup" elements below it.
void TWPluginProcessor::readParamDecls(const juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
    {
        const auto tag = child->getTagName();
        if (tag.equalsIgnoreCase("rootproc") || tag.equalsIgnoreCase("paramgroup"))
        {
            readParamDecls(*child);
            continue;
        }
        if (!tag.equalsIgnoreCase("param"))
            continue;
        ParamDecl decl;
        if (const auto* alias = TWDescriptionReader::findAttribute(*child, "alias");
            alias != nullptr && alias->isNotEmpty())
            decl.alias = TWSymbol(alias->toStdString());
        auto declaration =
            std::make_shared<TWPublishedParam>(TWPath(), TWSymbol(), decl.alias, (int)paramDecls.size());
        TWProcContainer::readParamRange(*declaration, *child);
        decl.declaration = std::move(declaration);
        paramDecls.push_back(decl);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TWPluginProcessor(); }

//==============================================================================
const juce::String TWPluginProcessor::getName() const { return TWPluginIdentity::name; }

void TWPluginProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // Some hosts announce absurd block sizes, and some none (0 or less): those get the default host block.
    // Blocks larger than the buffer run in slices.
    const int n = samplesPerBlock > 0 ? std::min(samplesPerBlock, maxBufferSize) : defaultBlockSize;
    const int bufSize = 1 << bitsToContain((unsigned)n);
    int vecSize = 128;
    while (vecSize > n)
        vecSize >>= 1;

    {
        std::ostringstream line;
        line.imbue(std::locale::classic()); // the host may have set a global locale with digit grouping
        line << "TWPluginProcessor: prepareToPlay: rate " << sampleRate << ", buffer size " << bufSize
             << ", vector size " << vecSize << ". \n";
        printLine(line.str());
    }

    // A restore, a name or scale choice and a save come wholly before or after a prepare: a save during the
    // first prepare is the state that waited for it, names included. The audio thread never takes this lock.
    const juce::ScopedLock serialised(restoreLock);
    engine.setInputChannels((unsigned)juce::jlimit(0, maxChannels, getTotalNumInputChannels()));
    engine.setOutputChannels((unsigned)juce::jlimit(0, maxChannels, getTotalNumOutputChannels()));

    if (engine.getGraphStatus() != 0)
    {
        const bool midi = acceptsMidi();
        printLine("building TWPluginProcessor graph... \n");
        engine.buildGraphAndInputs(*description, getTotalNumInputChannels() > 0, midi, true);
        printLine(std::to_string(numParameters) + " parameters in description.\n");
    }
    else
    {
        printLine("TWPluginProcessor graph OK.\n");
    }

    if (engine.getCompileStatus() != 0)
    {
        printLine("TWPluginProcessor: compiling... \n");
        engine.compileEngine();
    }
    else
    {
        printLine("compile OK.\n");
    }

    if (!valuesHandedToGraph && engine.getGraphStatus() == 0 && engine.getCompileStatus() == 0)
    {
        patchers.clear();
        for (const auto& proc : engine.getPatcherList())
            if (auto matrix = std::dynamic_pointer_cast<TWProcMatrix>(proc))
                patchers.push_back(matrix);

        // The values kept so far (the declared defaults, or what the host set before) become the graph's
        // starting values before parameter calls go to the engine, so that a host reads them throughout; a
        // value the host sets meanwhile goes to the kept values only and is handed over by the second pass.
        for (int i = 0; i < numParameters; ++i)
            engine.setPublishedParam(i, heldValue(i, paramValues[(size_t)i].load()));
        graphReady.store(true);
        valuesHandedToGraph = true;
        for (int i = 0; i < numParameters; ++i)
            handValueToGraph(i);
    }

    currentSampleRate = sampleRate;
    bufferSize = bufSize;
    oversizeReported.store(false);
    // Every prepare is a host's resume (Audacity suspends and resumes between the tracks it applies an effect
    // to): the engine starts the graph as a new one, which a fresh processor with the same state would be.
    engine.prepareToPlay(sampleRate, bufSize, vecSize);
    setLatencySamples(0);
    theSymbolTable()->audit();

    std::unique_ptr<juce::XmlElement> pending;
    if (graphIsReady())
        pending = std::move(pendingState);
    // The parked state holds no parameters: its values became the processor's when it was parked and went to
    // the graph above, and a value a host sets on its own thread meanwhile is newer. Neither is touched.
    if (pending != nullptr)
        applyState(*pending, false);
}

void TWPluginProcessor::releaseResources() {}

bool TWPluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.inputBuses.size() == 1 && layouts.outputBuses.size() == 1 &&
           layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TWPluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (!engine.isReady())
        return;

    const int n = buffer.getNumSamples();

    lastPosition = juce::AudioPlayHead::PositionInfo();
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            lastPosition = *position;

    const bool playing = lastPosition.getIsPlaying();
    const double bpm = lastPosition.getBpm().orFallback(120.0);
    const double tempo = playing ? bpm : 0.0;
    const double ppq = lastPosition.getPpqPosition().orFallback(0.0);
    const double seconds = lastPosition.getTimeInSeconds().orFallback(0.0);

    if (acceptsMidi())
        processMIDI(midi);

    if (n <= bufferSize)
    {
        runEngine(buffer, 0, n, seconds, ppq, tempo, playing);
    }
    else
    {
        // Some hosts send more than they announced: run the block in slices the engine was prepared for.
        // The line is queued: this is the audio thread.
        if (!oversizeReported.exchange(true))
            TWDiagnosticLog::post(TWDiagnosticLine()
                                  << "TWPluginProcessor::processBlock: input samples larger than buffer!\n");
        for (int offset = 0; offset < n; offset += bufferSize)
        {
            const double elapsed = offset / currentSampleRate;
            runEngine(buffer, offset, std::min(bufferSize, n - offset), seconds + elapsed,
                      ppq + elapsed * tempo / 60.0, tempo, playing);
        }
    }

    midi.clear();
}

void TWPluginProcessor::runEngine(juce::AudioBuffer<float>& buffer, int offset, int frames, double seconds,
                                  double ppq, double tempo, bool playing)
{
    const float* inputs[maxChannels] = {};
    float* outputs[maxChannels] = {};
    const int channels = buffer.getNumChannels();
    const int numIn = std::min({getTotalNumInputChannels(), channels, maxChannels});
    const int numOut = std::min({getTotalNumOutputChannels(), channels, maxChannels});
    for (int i = 0; i < numIn; ++i)
        inputs[i] = buffer.getReadPointer(i, offset);
    for (int i = 0; i < numOut; ++i)
        outputs[i] = buffer.getWritePointer(i, offset);
    engine.setIOBuffers(inputs, outputs);
    engine.processBlock((unsigned)frames, seconds, ppq, tempo, playing);
}

void TWPluginProcessor::processMIDI(juce::MidiBuffer& midi)
{
    engine.clearMIDI();
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        const int position = metadata.samplePosition;
        if (message.isNoteOn(false))
            engine.noteOn(message.getNoteNumber(), message.getVelocity(), position);
        else if (message.isNoteOff(true))
            engine.noteOff(message.getNoteNumber(), message.getVelocity(), position);
        else if (message.isController())
            engine.setController(message.getControllerNumber(), message.getControllerValue(), position);
        else if (message.isAftertouch())
            engine.setPolyAftertouch(message.getNoteNumber(), message.getAfterTouchValue(), position);
        else if (message.isChannelPressure())
            engine.setChannelPressure(message.getChannelPressureValue(), position);
        else if (message.isPitchWheel())
            engine.setPitchWheel(message.getPitchWheelValue(), position);
    }
}

bool TWPluginProcessor::acceptsMidi() const { return false; }
bool TWPluginProcessor::producesMidi() const { return false; }
double TWPluginProcessor::getTailLengthSeconds() const { return 0.0; }

void TWPluginProcessor::reset()
{
    const juce::ScopedLock lock(getCallbackLock());
    engine.clear();
}

//==============================================================================
namespace
{
std::atomic<TWPluginProcessor::EditorFactory> editorFactory{nullptr};
}

void TWPluginProcessor::setEditorFactory(EditorFactory factory) { editorFactory.store(factory); }

bool TWPluginProcessor::hasEditor() const { return editorFactory.load() != nullptr; }

juce::AudioProcessorEditor* TWPluginProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    if (factory == nullptr)
        return nullptr;
    // No editor reads the queue while one is being made: drop what piled up so the new editor's full
    // refresh is never lost to a full queue.
    int code;
    while (popParameterChange(code))
    {
    }
    // Queued before the editor is made, so that it can take the refresh at once and show the current
    // values from its first frame on.
    pushFullRefresh();
    return factory(this);
}

int TWPluginProcessor::getNumPrograms() { return 0; }
int TWPluginProcessor::getCurrentProgram() { return 0; }
void TWPluginProcessor::setCurrentProgram(int) {}
const juce::String TWPluginProcessor::getProgramName(int) { return {}; }
void TWPluginProcessor::changeProgramName(int, const juce::String&) {}

//==============================================================================
int TWPluginProcessor::getNumParameters() { return numParameters; }

const juce::String TWPluginProcessor::getParameterName(int index)
{
    const auto alias = getParameterAlias(index);
    return alias.isNull() ? juce::String() : juce::String(alias.toString());
}

float TWPluginProcessor::getParameter(int index)
{
    if (index < 0)
        return 0.0f;
    if (graphIsReady())
        return engine.getParam(index);
    return index < numParameters ? paramValues[(size_t)index].load() : 0.0f;
}

const juce::String TWPluginProcessor::getParameterText(int index)
{
    return fixedDecimals(getParameter(index), 2);
}

// Held to the range the dial keeps to; at or below the zero threshold, and -0, as +0.
float TWPluginProcessor::heldValue(int index, float value) const
{
    const auto& decl = *paramDecls[(size_t)index].declaration;
    value =
        juce::jlimit(std::min(decl.getLow(), decl.getHigh()), std::max(decl.getLow(), decl.getHigh()), value);
    if (value <= decl.getZeroThreshold() || value == 0.0f)
        value = 0.0f;
    return value;
}

// A host sets parameters on its own threads without a lock: the value kept is sent to the graph again until
// no newer one came in between, so that the prepare never puts back an older one.
void TWPluginProcessor::handValueToGraph(int index)
{
    auto& kept = paramValues[(size_t)index];
    for (float seen = kept.load();;)
    {
        const float value = heldValue(index, seen);
        engine.setPublishedParam(index, value);
        if (kept.compare_exchange_strong(seen, value))
            break;
    }
    pushParameterChange(index);
}

void TWPluginProcessor::setParameter(int index, float value)
{
    if (index < 0 || index >= numParameters || !std::isfinite(value))
        return;
    value = heldValue(index, value);
    paramValues[(size_t)index].store(value);
    if (graphIsReady())
        engine.setPublishedParam(index, value);
    // No change message: posting one takes the message queue's lock, and hosts automate on their audio
    // thread. The editor drains the queue on its timer.
    pushParameterChange(index);
}

float TWPluginProcessor::getParameterDefaultValue(int index) { return getParameterDefault(index); }

const juce::String TWPluginProcessor::getInputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

const juce::String TWPluginProcessor::getOutputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

bool TWPluginProcessor::isInputChannelStereoPair(int) const { return true; }
bool TWPluginProcessor::isOutputChannelStereoPair(int) const { return true; }

//==============================================================================
std::shared_ptr<TWPublishedParam> TWPluginProcessor::getParameterPtr(int index)
{
    if (index < 0 || !graphIsReady())
        return nullptr;
    return engine.getParamPtr(index);
}

std::shared_ptr<TWPublishedParam> TWPluginProcessor::getParameterPtr(TWSymbol alias)
{
    return getParameterPtr(getParameterIndex(alias));
}

int TWPluginProcessor::getParameterIndex(TWSymbol alias)
{
    if (graphIsReady())
        return engine.getParamIndex(alias);
    for (int i = 0; i < numParameters; ++i)
        if (!alias.isNull() && paramDecls[(size_t)i].alias == alias)
            return i;
    return -1;
}

TWSymbol TWPluginProcessor::getParameterAlias(int index)
{
    if (auto p = getParameterPtr(index))
        return p->getAlias();
    if (index >= 0 && index < numParameters)
        return paramDecls[(size_t)index].alias;
    return {};
}

float TWPluginProcessor::getParameterDefault(int index)
{
    if (auto p = getParameterPtr(index))
        return p->getDefault();
    if (index >= 0 && index < numParameters)
        return paramDecls[(size_t)index].declaration->getDefault();
    return 0.0f;
}

float TWPluginProcessor::getParameterMin(int index)
{
    if (auto p = getParameterPtr(index))
        return p->getLow();
    if (index >= 0 && index < numParameters)
        return paramDecls[(size_t)index].declaration->getLow();
    return 0.0f;
}

float TWPluginProcessor::getParameterMax(int index)
{
    if (auto p = getParameterPtr(index))
        return p->getHigh();
    if (index >= 0 && index < numParameters)
        return paramDecls[(size_t)index].declaration->getHigh();
    return 0.0f;
}

std::shared_ptr<const TWPublishedParam> TWPluginProcessor::getParameterDeclaration(TWSymbol alias) const
{
    if (alias.isNull())
        return nullptr;
    for (const auto& decl : paramDecls)
        if (decl.alias == alias)
            return decl.declaration;
    return nullptr;
}

juce::String TWPluginProcessor::getParameterGroupName(int groupIndex)
{
    if (!graphIsReady())
        return {};
    return juce::String(engine.getParamGroupName(groupIndex));
}

int TWPluginProcessor::readPublishedSignal(TWSymbol alias, TWSignal& signal)
{
    if (!graphIsReady())
        return 0;
    return engine.readPublishedSignal(alias, signal);
}

juce::String TWPluginProcessor::getPresetName() const
{
    const juce::ScopedLock lock(nameLock);
    return presetName;
}

juce::String TWPluginProcessor::getScaleName() const
{
    const juce::ScopedLock lock(nameLock);
    return scaleName;
}

juce::String TWPluginProcessor::getScaleFolder() const
{
    const juce::ScopedLock lock(nameLock);
    return scaleFolder;
}

void TWPluginProcessor::setPresetName(const juce::String& name)
{
    const auto cut = name.substring(0, maxPresetNameChars);
    {
        const juce::ScopedLock serialised(restoreLock);
        nameInWaitingState("presetName", cut);
        const juce::ScopedLock lock(nameLock);
        presetName = cut;
    }
    pushParameterChange(codeNamesChanged);
    sendChangeMessage();
}

// A name chosen while a state waits for the graph is newer than the state's own, as a parameter value set
// since is: the waiting state takes it too, for a save before the graph exists and for the first prepare.
// The caller holds the restore lock.
void TWPluginProcessor::nameInWaitingState(const char* attribute, const juce::String& value)
{
    if (pendingState != nullptr)
        pendingState->setAttribute(attribute, value);
}

//==============================================================================
void TWPluginProcessor::addListener(TWAudioProcessorListener* listener)
{
    const juce::ScopedLock lock(listenerLock);
    listeners.addIfNotAlreadyThere(listener);
}

void TWPluginProcessor::removeListener(TWAudioProcessorListener* listener)
{
    const juce::ScopedLock lock(listenerLock);
    listeners.removeFirstMatchingValue(listener);
}

void TWPluginProcessor::notifyListeners(int action, const juce::File& file)
{
    int i;
    {
        const juce::ScopedLock lock(listenerLock);
        i = listeners.size();
    }
    // The lock is not held while a listener runs, so a listener may add or remove listeners.
    while (--i >= 0)
    {
        TWAudioProcessorListener* listener = nullptr;
        {
            const juce::ScopedLock lock(listenerLock);
            if (i >= listeners.size())
                continue;
            listener = listeners.getUnchecked(i);
        }
        if (action == 0)
            listener->loadStateFromFile(file);
        else if (action == 1)
            listener->saveStateToFile(file);
    }
}

//==============================================================================
bool TWPluginProcessor::popParameterChange(int& code)
{
    int32_t value;
    if (!changeQueue.read(value))
        return false;
    code = value;
    return true;
}

// A full queue drops the code and says so: the editor then reads every value, so no change is lost.
void TWPluginProcessor::pushParameterChange(int code)
{
    if (!changeQueue.write(static_cast<int32_t>(code)))
        changesDropped.store(true, std::memory_order_release);
}

// What was set before the mark was made is seen by whoever takes it.
bool TWPluginProcessor::takeDroppedChanges()
{
    return changesDropped.exchange(false, std::memory_order_acq_rel);
}

void TWPluginProcessor::pushFullRefresh()
{
    pushParameterChange(codeNamesChanged);
    for (int i = 0; i < numParameters; ++i)
        pushParameterChange(i);
    pushParameterChange(codePatchChanged);
}

void TWPluginProcessor::clearChangeQueue()
{
    int code;
    while (popParameterChange(code))
        printLine("clearing: pop " + std::to_string(code) + "\n");
}

//==============================================================================
juce::String TWPluginProcessor::symbolToAttributeName(TWSymbol symbol)
{
    return juce::String(symbol.toString()).replaceCharacter('#', ':').replace("*", middleDot);
}

TWSymbol TWPluginProcessor::attributeNameToSymbol(const juce::String& name)
{
    return TWSymbol::findExisting(name.replaceCharacter(':', '#').replace(middleDot, "*").toStdString());
}

int TWPluginProcessor::paramIndexForAttribute(const juce::String& name, bool legacy, bool reportUnknown)
{
    if (const auto symbol = attributeNameToSymbol(name); !symbol.isNull())
        if (const int index = getParameterIndex(symbol); index >= 0)
            return index;
    if (!legacy)
        return -1;
    // "seq_value3" of old states is "seq_value#3" now; likewise "seq_pulse".
    for (const char* base : {"seq_value", "seq_pulse"})
    {
        if (!name.startsWith(base))
            continue;
        const auto step = name.substring((int)std::strlen(base));
        const int k = step.getIntValue();
        if (k < 0 || k > 15 || juce::String(k) != step)
            continue;
        const int index = getParameterIndex(TWSymbol(base).withFinalNumber(k));
        if (index < 0 && reportUnknown)
            printLine("TWPluginProcessor::setStateFromBlob: no such parameter! \n");
        return index;
    }
    return -1;
}

void TWPluginProcessor::readStateAttributes(const juce::XmlElement& element, bool reportUnknown,
                                            const ValueVisitor& value, const AttributeVisitor& other)
{
    const bool legacy = readInteger(element.getStringAttribute("pluginVersion")) <= lastLegacyVersion;
    // JUCE reaches an attribute by index walking the list from its start, and its one walk of the whole list
    // (juce::NamedValueSet::setFromXmlAttributes) decodes a value whose name starts with "base64:" as
    // "<size>.<data>", allocating a size read from the text. A copy is walked instead, its first attribute
    // taken and removed each time.
    juce::XmlElement attributes(element);
    // A name given twice counts once, the first time, as every lookup by name reads it.
    std::unordered_set<juce::Identifier, IdentifierHash> seen;
    for (int n = attributes.getNumAttributes(); n > 0; --n)
    {
        const juce::Identifier name(attributes.getAttributeName(0));
        const juce::String text = attributes.getAttributeValue(0);
        attributes.removeAttribute(name);
        // No state has such names; they reach nothing.
        if (name.toString().startsWith("base64:") || !seen.insert(name).second)
            continue;
        const int index = name.toString().contains(patcherRowPrefix)
                              ? -1
                              : paramIndexForAttribute(name.toString(), legacy, reportUnknown);
        if (index < 0)
        {
            if (other)
                other(name, text);
        }
        else if (const double number = readStateNumber(text); std::isfinite(number))
        {
            value(index, (float)number);
        }
    }
}

void TWPluginProcessor::writeParameters(juce::XmlElement& element)
{
    for (int i = 0; i < getNumParameters(); ++i)
    {
        const auto alias = getParameterAlias(i);
        if (alias.isNull())
            continue;
        const float value = getParameter(i);
        if (value == getParameterDefault(i))
            continue;
        // Nine significant digits and '.' for the point, whatever the process locale.
        char text[32];
        const auto end =
            std::to_chars(text, text + sizeof(text), (double)value, std::chars_format::general, 9).ptr;
        element.setAttribute(symbolToAttributeName(alias), juce::String(text, (size_t)(end - text)));
    }
}

void TWPluginProcessor::getStateAsXML(juce::XmlElement& element)
{
    // Names, values and connections of one restore or scale choice, whole.
    const juce::ScopedLock serialised(restoreLock);
    if (!graphIsReady())
    {
        // A state that waits for the graph is the user's: its own attributes, with the parameters as they
        // are now (the state's values, or newer ones the host set since).
        if (pendingState != nullptr)
        {
            const auto tag = element.getTagName();
            element = *pendingState;
            element.setTagName(tag);
            writeParameters(element);
            return;
        }
    }

    element.setAttribute("pluginVersion", TWPluginIdentity::versionCode);
    element.setAttribute("presetName", getPresetName());
    element.setAttribute("scaleName", getScaleName());
    element.setAttribute("scaleDir", getScaleFolder());
    writeParameters(element);

    // The patch bays are collected once, when the graph is built.
    if (graphIsReady() && !patchers.empty())
    {
        const auto& matrix = patchers.front();
        const unsigned numIn = matrix->getNumInputs();
        const unsigned numOut = matrix->getNumOutputs();
        for (unsigned i = 1; i <= numIn; ++i)
        {
            juce::String row;
            bool any = false;
            for (unsigned j = 1; j <= numOut; ++j)
            {
                const bool on = matrix->isConnected(i, j);
                any = any || on;
                row << (on ? "1" : "0");
            }
            if (any)
                element.setAttribute(patcherRowPrefix + juce::String(i), row);
        }
    }
}

struct TWPluginProcessor::Restore
{
    // Every parameter's default, then one value per parameter attribute, in the state's order.
    std::vector<std::pair<int, float>> values;
    size_t numDefaults = 0;
    // Per patch bay, the (input, output) pairs the state connects.
    std::vector<std::vector<std::pair<unsigned, unsigned>>> connections;
    // Swapped with the engine's scale, when it has one.
    std::unique_ptr<TWScale> scale;
    // Swapped with the processor's names.
    juce::String presetName, scaleName, scaleFolder;
};

// A restore reads files and prints first, holding no lock that the audio thread takes, and holds the
// callback lock only to hand over what it made, so no block runs on a half-restored graph and none waits
// for standard output or the disk.
void TWPluginProcessor::setStateFromBlob(const juce::XmlElement* element)
{
    if (element == nullptr || !element->getTagName().equalsIgnoreCase(stateTag) || !graphIsReady())
        return;
    applyState(*element, true);
}

void TWPluginProcessor::applyState(const juce::XmlElement& element, bool withValues)
{
    Restore restore;
    prepareRestore(element, restore);
    if (!withValues)
    {
        restore.values.clear();
        restore.numDefaults = 0;
    }
    {
        // One restore or scale choice at a time, each whole, and saves between them. A state waiting for
        // the first prepare is older than this one.
        const juce::ScopedLock serialised(restoreLock);
        pendingState.reset();
        {
            // The names go first: the editor reads them when it finds the codes the hand-over pushes.
            const juce::ScopedLock names(nameLock);
            std::swap(presetName, restore.presetName);
            std::swap(scaleName, restore.scaleName);
            std::swap(scaleFolder, restore.scaleFolder);
        }
        const juce::ScopedLock lock(getCallbackLock());
        handOver(restore);
    }
    sendChangeMessage();
}

void TWPluginProcessor::prepareRestore(const juce::XmlElement& element, Restore& restore)
{
    for (int i = 0; i < getNumParameters(); ++i)
        restore.values.emplace_back(i, getParameterDefault(i));
    restore.numDefaults = restore.values.size();

    // The state's scale names are kept as they are, whether or not the file can be found here, so that the
    // next save names the same scale. Names longer than a scale file's name no scale.
    auto savedScale = element.getStringAttribute("scaleName");
    auto savedFolder = element.getStringAttribute("scaleDir");
    if (!isScaleNameInBounds(savedScale, savedFolder))
    {
        savedScale.clear();
        savedFolder.clear();
    }
    if (engineScale() != nullptr)
        restore.scale = std::make_unique<TWScale>(); // twelve-tone equal unless the file gives another
    if (savedScale.isNotEmpty() && savedScale != twelveEqualName)
    {
        if (!getScalesFolder().isDirectory())
        {
            printLine("TWPluginProcessor: Scales directory not found!\n");
        }
        else if (const auto file = resolveSavedScale(savedFolder, savedScale); file.existsAsFile())
        {
            // Read only for a graph that takes a scale.
            TWScaleFile::Contents contents;
            if (restore.scale != nullptr && TWScaleFile::readFile(file, contents))
                TWScaleFile::applyTo(contents, file.getFileNameWithoutExtension(), *restore.scale);
        }
        else
        {
            const auto relative =
                (savedFolder.isEmpty() ? juce::String() : savedFolder + "/") + savedScale + ".scl";
            printLine("TWPluginProcessor: scale " + relative.toStdString() + " not found!\n");
        }
    }

    readStateAttributes(element, true,
                        [&](int index, float value) { restore.values.emplace_back(index, value); }, {});

    for (const auto& matrix : patchers)
    {
        auto& pairs = restore.connections.emplace_back();
        const unsigned numIn = matrix->getNumInputs();
        const unsigned numOut = matrix->getNumOutputs();
        for (unsigned i = 1; i <= numIn; ++i)
        {
            const auto row = element.getStringAttribute(patcherRowPrefix + juce::String(i));
            const unsigned columns = std::min(numOut, (unsigned)row.length());
            for (unsigned j = 1; j <= columns; ++j)
                if (row[(int)j - 1] == '1')
                    pairs.emplace_back(i, j);
        }
    }

    restore.presetName = element.getStringAttribute("presetName").substring(0, maxPresetNameChars);
    restore.scaleName = savedScale;
    restore.scaleFolder = savedFolder;
}

void TWPluginProcessor::handOver(Restore& restore)
{
    // The codes of a restore, in order: every parameter index and -2 (the defaults), -2 (the preset name),
    // one index per parameter attribute, -1.
    for (size_t k = 0; k < restore.numDefaults; ++k)
        setParameter(restore.values[k].first, restore.values[k].second);
    pushParameterChange(codeNamesChanged);
    pushParameterChange(codeNamesChanged);
    for (size_t k = restore.numDefaults; k < restore.values.size(); ++k)
        setParameter(restore.values[k].first, restore.values[k].second);

    for (size_t m = 0; m < patchers.size() && m < restore.connections.size(); ++m)
    {
        patchers[m]->clearConnections();
        for (const auto& [input, output] : restore.connections[m])
            patchers[m]->connect(input, output);
    }

    // The old scale leaves with the restore, freed after the lock.
    if (auto* scale = engineScale(); scale != nullptr && restore.scale != nullptr)
        std::swap(*scale, *restore.scale);

    pushParameterChange(codePatchChanged);
}

void TWPluginProcessor::setDefaultParameters()
{
    if (!graphIsReady())
        return;

    for (int i = 0; i < getNumParameters(); ++i)
        setParameter(i, getParameterDefault(i));

    for (const auto& matrix : patchers)
    {
        matrix->clearConnections();
        const unsigned numIn = matrix->getNumInputs();
        const unsigned numOut = matrix->getNumOutputs();
        for (unsigned i = 1; i <= numIn; ++i)
        {
            const juce::String row = i == 1 ? defaultPatchRow1 : i == 11 ? defaultPatchRow11 : "";
            const unsigned columns = std::min(numOut, (unsigned)row.length());
            for (unsigned j = 1; j <= columns; ++j)
                if (row[(int)j - 1] == '1')
                    matrix->connect(i, j);
        }
    }

    setPresetName("default");
}

void TWPluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement element(stateTag);
    getStateAsXML(element);
    copyXmlToBinary(element, destData);
}

void TWPluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    setStateFromBinary(data, sizeInBytes);
}

void TWPluginProcessor::getStateAsText(juce::String& text)
{
    juce::XmlElement element(stateTag);
    getStateAsXML(element);
    text = element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

void TWPluginProcessor::setStateFromText(const juce::String& text) { applyStateOrPark(parseStateText(text)); }

bool TWPluginProcessor::setStateFromBinary(const void* data, int sizeInBytes)
{
    return applyStateOrPark(parseStateBlob(data, sizeInBytes));
}

bool TWPluginProcessor::applyStateOrPark(std::unique_ptr<juce::XmlElement> element)
{
    if (element == nullptr || !element->getTagName().equalsIgnoreCase(stateTag))
        return false;
    if (graphIsReady())
    {
        setStateFromBlob(element.get());
        return true;
    }
    // Applied by prepare-to-play once the graph exists; a later state replaces this one. Its parameters
    // become the processor's values at once (defaults first), so hosts read them, and a value set after
    // this is newer and wins; the rest of the state waits. What waits is made first, then handed over
    // whole under the restore lock, so that a save is this state or the one before.
    std::vector<std::pair<int, float>> values;
    for (int i = 0; i < numParameters; ++i)
        values.emplace_back(i, paramDecls[(size_t)i].declaration->getDefault());
    auto parked = std::make_unique<juce::XmlElement>(stateTag);
    readStateAttributes(
        *element, true, [&](int index, float value) { values.emplace_back(index, value); },
        [&](const juce::Identifier& name, const juce::String& value)
        {
            juce::String kept = value;
            if (keepParkedAttribute(name.toString(), kept))
                parked->setAttribute(name, kept);
        });
    if (!isScaleNameInBounds(parked->getStringAttribute("scaleName"), parked->getStringAttribute("scaleDir")))
    {
        parked->removeAttribute("scaleName");
        parked->removeAttribute("scaleDir");
    }
    {
        // The first prepare makes the graph ready and takes what waits under this lock: once it has, nothing
        // waits.
        const juce::ScopedLock serialised(restoreLock);
        if (!graphIsReady())
        {
            for (const auto& [index, value] : values)
                setParameter(index, value);
            pendingState = std::move(parked);
            return true;
        }
    }
    setStateFromBlob(element.get());
    return true;
}

//==============================================================================
TWScale* TWPluginProcessor::engineScale() { return graphIsReady() ? engine.getScale() : nullptr; }

// The names follow the choice whether or not the graph has a scale to take it, so that the next save names
// it. A new scale is made away from the callback lock and swapped in under it.
void TWPluginProcessor::setDefaultScale()
{
    const juce::ScopedLock serialised(restoreLock);
    if (auto* scale = engineScale())
    {
        TWScale twelveEqual;
        const juce::ScopedLock lock(getCallbackLock());
        std::swap(*scale, twelveEqual);
    }
    nameInWaitingState("scaleName", twelveEqualName);
    nameInWaitingState("scaleDir", {});
    const juce::ScopedLock names(nameLock);
    scaleName = twelveEqualName;
    scaleFolder.clear();
}

bool TWPluginProcessor::loadScale(const juce::File& file)
{
    TWScaleFile::Contents contents;
    if (!TWScaleFile::readFile(file, contents))
        return false;
    const auto name = file.getFileNameWithoutExtension();
    const juce::ScopedLock serialised(restoreLock);
    if (auto* scale = engineScale())
    {
        TWScale loaded;
        TWScaleFile::applyTo(contents, name, loaded);
        const juce::ScopedLock lock(getCallbackLock());
        std::swap(*scale, loaded);
    }
    const auto folder = relativeScaleFolder(file);
    nameInWaitingState("scaleName", name);
    nameInWaitingState("scaleDir", folder);
    const juce::ScopedLock names(nameLock);
    scaleName = name;
    scaleFolder = folder;
    return true;
}

// The path from the scales folder to the file's folder (empty at its top); the folder's own name for a file
// elsewhere.
juce::String TWPluginProcessor::relativeScaleFolder(const juce::File& file) const
{
    const auto parent = file.getParentDirectory();
    const auto scales = getScalesFolder();
    for (auto folder = parent;;)
    {
        if (folder == scales)
            return parent == scales ? juce::String() : parent.getRelativePathFrom(scales);
        const auto up = folder.getParentDirectory();
        if (up.getFullPathName().length() >= folder.getFullPathName().length())
            return parent.getFileName();
        folder = up;
    }
}

// The file a saved scale names inside the scales folder, or a null file when a part of the names is no
// name of one file or folder in its folder: empty, ".", "..", "~" or holding a separator. Each part is
// joined as the kernel reads it: JUCE's getChildFile would take a part starting with "~" as a home folder,
// though the kernel (and the menu, which lists such folders) takes it as a plain name.
juce::File TWPluginProcessor::resolveSavedScale(const juce::String& folder, const juce::String& name) const
{
    const auto separator = juce::File::getSeparatorChar();
    const auto isName = [separator](const juce::String& part)
    {
        return part.isNotEmpty() && part != "." && part != ".." && part != "~" && !part.containsChar('/') &&
               !part.containsChar(separator);
    };
    if (!isName(name))
        return {};
    juce::StringArray parts;
    if (folder.isNotEmpty())
        parts.addTokens(folder, "/", "");
    parts.add(name + ".scl");
    auto path = getScalesFolder().getFullPathName();
    for (const auto& part : parts)
    {
        if (!isName(part))
            return {};
        path << juce::File::getSeparatorString() << part;
    }
    return juce::File(path);
}

void TWPluginProcessor::setScalesFolder(const juce::File& folder)
{
    const juce::ScopedLock lock(nameLock);
    scalesFolder = folder;
}

juce::File TWPluginProcessor::getScalesFolder() const
{
    const juce::ScopedLock lock(nameLock);
    return scalesFolder;
}
