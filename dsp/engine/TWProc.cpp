/*
 * Holds inputs and outputs as vectors of signal pointers addressed by 1-based index, where index 0
 * means none. prepareToProcess must run before processing: it points empty inputs and outputs at
 * the context's null signals and sizes the rest, so later reads and writes need no null checks.
 * Names map to indexes and params through procInfo(), and the remaining methods print diagnostics.
 */
#include "dsp/engine/TWProc.h"

#include "foundation/TWDiagnosticLog.h"
#include "foundation/TWModuleObjects.h"

#include <algorithm>

namespace
{
// Stand-ins for the null signals of a proc that has no context, so nothing is read or written through
// a null pointer.
TWDSPContext& fallbackContext()
{
    // Created once on first use and handed to TWModuleObjects::keep.
    static TWDSPContext* c = TWModuleObjects::keep(new TWDSPContext());
    return *c;
}
} // namespace

TWProc::TWProc() = default;

TWProc::~TWProc() = default;

const TWSignal* TWProc::nullInput() const
{
    return context != nullptr ? context->getNullInput() : fallbackContext().getNullInput();
}

TWSignal* TWProc::nullOutput() const
{
    return context != nullptr ? context->getNullOutput() : fallbackContext().getNullOutput();
}

int TWProc::prepareToProcess()
{
    // Without a context nothing is changed and noContextErr is returned.
    if (context == nullptr)
    {
        TWDiagnosticPrint() << "TWProc::prepareToProcess: no context for " << name << "!\n";
        return noContextErr;
    }
    const int rate = context->sampleRate;
    const int vectorSize = context->vectorSize;
    const TWSignal* nullIn = context->getNullInput();
    TWSignal* nullOut = context->getNullOutput();

    // From here on, unconnected inputs read the context's null input, and setInput then treats
    // these slots as occupied until clearInput empties them.
    for (auto& in : inputs)
        if (in == nullptr)
            in = nullIn;

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        TWSignal* out = outputs[i];
        if (out == nullptr)
        {
            TWDiagnosticPrint() << "TWProc::prepareToProcess: null output " << (i + 1) << " for " << name
                                << "! \n";
            // Written harmlessly from now on, instead of through a null pointer.
            outputs[i] = nullOut;
            continue;
        }
        if (out == nullOut)
            continue; // the context sizes its own null output
        // Each output takes the context's rate and vector size; a failed setDims returns memErr at
        // once, leaving later outputs unprepared.
        out->rate = rate;
        if (out->setDims(vectorSize) == nullptr)
            return memErr;
        out->mask = -1; // as a fresh signal: a constant mark left from an earlier run is gone
    }

    // The value returned is resize()'s, and raiseParamsChanged runs whatever it returns.
    const int result = resize();
    raiseParamsChanged();
    return result;
}

void TWProc::clearInputs() { std::fill(inputs.begin(), inputs.end(), nullptr); }

void TWProc::clearInput(unsigned n)
{
    if (n >= 1 && n <= inputs.size())
        inputs[n - 1] = nullptr;
}

int TWProc::setInput(unsigned n, const TWSignal* signal)
{
    // Index 0, the not-found answer of getInputIndex, is ignored with noErr. Example with two
    // inputs: setInput(3, s) gives inputBoundsErr, and a second setInput(1, s) gives
    // inputOccupiedErr until clearInput(1).
    if (n == 0)
        return noErr;
    if (n > inputs.size())
        return inputBoundsErr;
    if (inputs[n - 1] != nullptr)
        return inputOccupiedErr;
    inputs[n - 1] = signal;
    return noErr;
}

float TWProc::getParam(TWSymbol paramName) { return procInfo().getParam(paramName); }

void TWProc::setParam(TWSymbol paramName, float value)
{
    procInfo().setParam(paramName, value);
    raiseParamsChanged();
}

unsigned TWProc::getInputIndex(TWSymbol inputName)
{
    TWProcInfoBase& info = procInfo();
    unsigned index = 0;
    // With variable inputs, the symbol's number is the index after a cast to uint16_t, so -1
    // becomes 65535; otherwise the class map is searched, and 0 means not found.
    if (info.hasVariableInputs())
        index = static_cast<uint16_t>(inputName.getNumber());
    else
    {
        const TWProcNameMap& m = info.getClassInputMap();
        auto it = m.find(inputName);
        if (it != m.end())
            index = it->second;
    }
    if (index == 0)
        TWDiagnosticPrint() << "TWProc::getInputIndex: proc " << name << " has no input " << inputName
                            << "\n";
    return index;
}

unsigned TWProc::getOutputIndex(TWSymbol outputName)
{
    TWProcInfoBase& info = procInfo();
    unsigned index = 0;
    // Same rule as getInputIndex, applied to outputs.
    if (info.hasVariableOutputs())
        index = static_cast<uint16_t>(outputName.getNumber());
    else
    {
        const TWProcNameMap& m = info.getClassOutputMap();
        auto it = m.find(outputName);
        if (it != m.end())
            index = it->second;
    }
    if (index == 0)
        TWDiagnosticPrint() << "TWProc::getOutputIndex: null output index!\n";
    return index;
}

TWSymbol TWProc::getOutputName(unsigned n)
{
    TWProcInfoBase& info = procInfo();
    // With variable outputs, the name is an empty symbol ending in n; otherwise the class map is
    // searched only for n up to the output count, and an empty symbol means none.
    if (info.hasVariableOutputs())
        return TWSymbol().withFinalNumber(static_cast<int>(n));
    if (n <= outputs.size())
        for (const auto& entry : info.getClassOutputMap())
            if (entry.second == n)
                return entry.first;
    return TWSymbol();
}

void TWProc::resizeInputs(unsigned n) { inputs.resize(n, nullptr); }

void TWProc::resizeOutputs(unsigned n) { outputs.resize(n, nullptr); }

void TWProc::growInputs(unsigned n)
{
    // Never shrinks, unlike resizeInputs.
    if (inputs.size() < n)
        inputs.resize(n, nullptr);
}

// By default no proc pairs, and processPair just runs this proc, then the other.
bool TWProc::canPairWith(const TWProc&) const { return false; }

void TWProc::processPair(TWProc& other, int frames)
{
    process(frames);
    other.process(frames);
}

// Reports are queued: processing runs on the audio thread.
const TWSignal* TWProc::missingInput(unsigned n) const
{
    // The null input is returned so the caller still gets a readable signal.
    TWDiagnosticLog::post(TWDiagnosticLine()
                          << "TWProc::getInput: no input " << n << " of proc " << name << "!\n");
    return nullInput();
}

TWSignal* TWProc::missingOutput(unsigned n) const
{
    TWDiagnosticLog::post(TWDiagnosticLine()
                          << "TWProc::getOutput: no output " << n << " of proc " << name << "!\n");
    return nullOutput();
}

void TWProc::setOutput(unsigned n, TWSignal* signal)
{
    // Index 0 is ignored; a larger index grows the slots with nulls, so setOutput(3, s) on a proc
    // with one output leaves slot 2 null.
    if (n == 0)
        return;
    if (outputs.size() < n)
        outputs.resize(n, nullptr);
    outputs[n - 1] = signal;
}

unsigned TWProc::getClassInputCount()
{
    TWProcInfoBase& info = procInfo();
    // Variable-input classes report 0, having no fixed inputs.
    return info.hasVariableInputs() ? 0 : static_cast<unsigned>(info.getClassInputMap().size());
}

unsigned TWProc::getClassOutputCount()
{
    TWProcInfoBase& info = procInfo();
    return info.hasVariableOutputs() ? 0 : static_cast<unsigned>(info.getClassOutputMap().size());
}

bool TWProc::hasParam(TWSymbol paramName)
{
    TWProcInfoBase& info = procInfo();
    // A class with variable params accepts any name.
    if (info.hasVariableParams())
        return true;
    const TWProcNameMap& m = info.getClassParamMap();
    return m.find(paramName) != m.end();
}

void TWProc::clearOutputsAndState(bool fresh)
{
    // Every output is zeroed and its mask reset to -1 before the fresh or plain reset hook runs.
    for (TWSignal* out : outputs)
        if (out != nullptr)
        {
            out->clear();
            out->mask = -1;
        }
    if (fresh)
        startFresh();
    else
        clear();
}

const char* TWProc::errorText(int code)
{
    static const char* const texts[] = {
        "memErr",       "inputBoundsErr",      "inputOccupiedErr",       "inputRateErr",
        "noInputErr",   "inputMismatchErr",    "fractionalBlockSizeErr", "connectScopeErr",
        "nameInUseErr", "headNotContainerErr", "nameNotFoundErr",        "fileOpenErr",
        "newProcErr",   "docSyntaxErr"};
    // Code 1 gives the first name and 14 the last; any other code, 0 included, gives null, which
    // printErr shows as an unknown error.
    if (code >= 1 && code <= 14)
        return texts[code - 1];
    return nullptr;
}

void TWProc::printErr(int code) const
{
    TWDiagnosticPrint() << "*** proc " << name << " error: ";
    if (const char* text = errorText(code))
        TWDiagnosticPrint() << text << "\n";
    else
        TWDiagnosticPrint() << "unknown error " << code << "\n";
}

void TWProc::dumpParams()
{
    TWProcInfoBase& info = procInfo();
    TWDiagnosticPrint() << info.getClassName() << "(" << static_cast<const void*>(this) << ")"
                        << " params:--------\n";
    // Only names in the class param map are listed, each with its current value.
    for (const auto& entry : info.getClassParamMap())
        TWDiagnosticPrint() << "[" << entry.first << " : " << info.getParam(entry.first) << "] ";
    TWDiagnosticPrint() << "\n";
}

void TWProc::dumpProc(int level)
{
    static const std::string bar = std::string(43, ' ') + "| ";
    // Same indent as indentText elsewhere: 4 characters per level, at most 45.
    const size_t indentLength = static_cast<size_t>(std::min(45, 4 * std::max(0, level)));
    const std::string indent = bar.substr(bar.size() - indentLength);
    const TWSignal* nullIn = nullInput();
    const TWSignal* nullOut = nullOutput();

    TWDiagnosticPrint() << indent << name << " (" << procInfo().getClassName() << " "
                        << static_cast<const void*>(this) << ")\n";

    TWDiagnosticPrint() << indent << "inputs: ";
    if (inputs.empty())
        TWDiagnosticPrint() << "(none)";
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        TWDiagnosticPrint() << "[" << (i + 1) << "] ";
        // Slots holding the null signals print as "(null)", so after prepareToProcess unconnected
        // slots show that way.
        if (inputs[i] == nullIn)
            TWDiagnosticPrint() << "(null)  ";
        else
            TWDiagnosticPrint() << "(" << static_cast<const void*>(inputs[i]) << ")  ";
    }
    TWDiagnosticPrint() << "\n";

    TWDiagnosticPrint() << indent << "outputs: ";
    if (outputs.empty())
        TWDiagnosticPrint() << "(none)";
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        TWDiagnosticPrint() << "[" << (i + 1) << "] ";
        if (outputs[i] == nullOut)
            TWDiagnosticPrint() << "(null)  ";
        else
            TWDiagnosticPrint() << "(" << static_cast<const void*>(outputs[i]) << ")  ";
    }
    TWDiagnosticPrint() << "\n";
}
