/*
 * Makes one plain proc stand for the copies held in TWMultProxy. Inputs, params, slot sizes and
 * resets go to each copy, while class info and name-to-index lookups come from the template, copy
 * 1. prepareToProcess gives every copy private output buffers, so the copies never write into this
 * proc's outputs, which process fills with the sum of the running copies' outputs.
 */
#include "dsp/engine/TWMultiProc.h"

#include "foundation/TWDiagnosticLog.h"

#include "dsp/engine/TWProcFactory.h"

#include <algorithm>
#include <string>

namespace
{
const TWProcRegistration<TWMultiProc> registration("multiproc", {}, {"*"}, {"*"});

std::string indentText(int level)
{
    static const std::string bar = std::string(43, ' ') + "| ";
    const size_t n = static_cast<size_t>(std::min(45, std::max(0, 4 * level)));
    return bar.substr(bar.size() - n);
}
} // namespace

TWMultiProc::TWMultiProc() = default;

TWMultiProc::~TWMultiProc() { copies.clear(); }

TWProcInfoBase& TWMultiProc::procInfo()
{
    if (hasTemplate())
        return copies[0]->procInfo();
    // Queued: params are read and set on the audio thread.
    TWDiagnosticLog::post(TWDiagnosticLine() << "TWMultiProc::procInfo(): no template!\n");
    return info;
}

void TWMultiProc::setup()
{
    forEachCopyProc([](TWProc& c) { c.setup(); });
}

// Each copy gets its own signals for outputs 1 .. n, where n is this proc's output count; they are
// kept between calls and only added to, so three copies and two outputs make six signals. The
// copies are prepared afterwards, which sizes those signals, and the first failing copy ends that
// loop.
int TWMultiProc::prepareToProcess()
{
    const unsigned n = getNumOutputs();
    copyOutputs.resize(copies.size());
    for (size_t i = 0; i < copies.size(); ++i)
    {
        TWProc* copy = copies[i].get();
        if (copy == nullptr)
            continue;
        auto& own = copyOutputs[i];
        while (own.size() < n)
            own.push_back(std::make_unique<TWSignal>());
        for (unsigned k = 1; k <= n; ++k)
            copy->setOutput(k, own[k - 1].get());
    }
    for (const TWProcPtr& copy : copies)
    {
        if (copy == nullptr)
            continue;
        const int code = copy->prepareToProcess();
        if (code != noErr)
            break;
    }
    return TWProc::prepareToProcess();
}

void TWMultiProc::process(int frames)
{
    // Copy 1 is read below, so nothing runs without a template.
    if (!hasTemplate())
        return;
    const uint32_t m = runningCopies();
    for (uint32_t i = 0; i < m; ++i)
    {
        TWProc& copy = *copies[i];
        // Each output's mask is reset to -1, the value prepareToProcess gives a fresh signal,
        // before the copy processes, so a mark from its last call does not carry over.
        for (unsigned k = 1; k <= copy.getNumOutputs(); ++k)
            if (TWSignal* out = copy.getOutput(k))
                out->mask = -1;
        copy.process(frames);
    }
    // Only outputs that both the template and this proc have are summed; with 2 template outputs
    // and 3 own, output 3 keeps what it held.
    const unsigned count = std::min(copies[0]->getNumOutputs(), getNumOutputs());
    for (unsigned k = 1; k <= count; ++k)
        if (TWSignal* sum = outputs[k - 1])
            sumCopyOutputs(*sum, k, frames);
}

void TWMultiProc::clear()
{
    // Only the copies are cleared, and this proc's own outputs keep their contents; startFresh
    // below does the same.
    forEachCopyProc([](TWProc& c) { c.clear(); });
}

void TWMultiProc::startFresh()
{
    forEachCopyProc([](TWProc& c) { c.clearOutputsAndState(true); });
}

void TWMultiProc::clearInputs()
{
    forEachCopyProc([](TWProc& c) { c.clearInputs(); });
    TWProc::clearInputs();
}

void TWMultiProc::clearInput(unsigned n)
{
    forEachCopyProc([n](TWProc& c) { c.clearInput(n); });
    TWProc::clearInput(n);
}

int TWMultiProc::setInput(unsigned n, const TWSignal* signal)
{
    const int code = TWProc::setInput(n, signal);
    if (code != noErr)
        return code;
    return setCopiesInput(n, signal);
}

void TWMultiProc::setParam(TWSymbol name, float value)
{
    forEachCopyProc([&](TWProc& c) { c.setParam(name, value); });
    TWProc::setParam(name, value);
}

unsigned TWMultiProc::getInputIndex(TWSymbol name)
{
    if (hasTemplate())
        return copies[0]->getInputIndex(name);
    return TWProc::getInputIndex(name); // through procInfo: its own info, with the "no template" line
}

unsigned TWMultiProc::getOutputIndex(TWSymbol name)
{
    if (hasTemplate())
        return copies[0]->getOutputIndex(name);
    return TWProc::getOutputIndex(name);
}

void TWMultiProc::resizeInputs(unsigned n)
{
    forEachCopyProc([n](TWProc& c) { c.resizeInputs(n); });
    TWProc::resizeInputs(n);
}

void TWMultiProc::resizeOutputs(unsigned n)
{
    forEachCopyProc([n](TWProc& c) { c.resizeOutputs(n); });
    TWProc::resizeOutputs(n);
}

void TWMultiProc::growInputs(unsigned n)
{
    forEachCopyProc([n](TWProc& c) { c.growInputs(n); });
    TWProc::growInputs(n);
}

// Replaces TWProc's listing: only this proc's name and address are printed, then each copy's own
// dump one level deeper.
void TWMultiProc::dumpProc(int level)
{
    const std::string pad = indentText(level);
    TWDiagnosticPrint() << pad << name << " (multiproc " << static_cast<const void*>(this) << ")\n";
    for (size_t i = 0; i < copies.size(); ++i)
    {
        TWDiagnosticPrint() << pad << std::string(26, '-') << " \n";
        TWDiagnosticPrint() << pad << " copy " << (i + 1) << ": ";
        if (copies[i] != nullptr)
            copies[i]->dumpProc(level + 1);
        else
            TWDiagnosticPrint() << "\n";
    }
}
