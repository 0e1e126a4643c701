/*
 * Shows a published signal as a scope trace. A private container holds a single scope proc whose
 * input is the signal and whose output signal is drawn as an image. resized builds the container
 * and sets the proc's size and range, and connect wires a signal into it. Each viewSignal
 * processes one block and repaints only the area the proc reports as changed. Until the first
 * resize there is no proc, so viewSignal only records that a signal was seen.
 */
#include "widgets/TWScope.h"

#include "dsp/procs/control/TWProcScope.h"
#include "foundation/TWPath.h"
#include "foundation/TWSymbol.h"
#include "widgets/TWLookAndFeel.h"
#include "widgets/TWSignalSharedImage.h"

namespace
{
const char* const scopeProcName = "scope_scope_proc";

const TWPath& scopePath()
{
    // Built on first use, and then shared by every scope.
    static const TWPath path(scopeProcName);
    return path;
}
} // namespace

TWScope::TWScope(const juce::String& name)
    : juce::Component(name), container(std::make_unique<TWProcContainer>())
{
    auto* laf = TWLookAndFeel::getInstance();
    setColour(backgroundColourId, laf->findColour(TWLookAndFeel::trackDarkColourId));
    setColour(traceColourId, laf->findColour(TWLookAndFeel::accentGreenColourId));
    setOpaque(false);
}

TWScope::~TWScope()
{
    // The image and the output pointer, both taken from the proc, are dropped before the container
    // that owns the proc.
    image = {};
    outputSignal = nullptr;
    container.reset();
}

TWProcScope* TWScope::getScopeProc() const
{
    if (container == nullptr || container->getNumProcs() == 0)
        return nullptr;
    return dynamic_cast<TWProcScope*>(container->getProc(scopePath()).get());
}

void TWScope::buildContainer()
{
    container = std::make_unique<TWProcContainer>();
    // Vector size is one block, matching the single block processed on each viewSignal.
    container->setSampleRate(-1);
    container->setVectorSize(blockFrames);
    container->makeRoot();
    container->addProc(TWSymbol("scope"), TWSymbol(scopeProcName));
    container->publishInput(scopePath(), TWSymbol("in"), TWSymbol("in"));
    container->publishOutput(scopePath(), TWSymbol("out"), TWSymbol("out"));
}

void TWScope::setProcParams()
{
    TWProcScope* proc = getScopeProc();
    if (proc == nullptr)
        return;
    proc->setParam(TWSymbol("scopemode"), 0.0f);
    proc->setParam(TWSymbol("thickness"), 1.0f);
    proc->setParam(TWSymbol("logmode"), 0.0f);
    proc->setParam(TWSymbol("range_min"), rangeMin);
    proc->setParam(TWSymbol("range_max"), rangeMax);
    proc->setParam(TWSymbol("range_interval"), rangeInterval);
    proc->setParam(TWSymbol("width"), (float)getWidth());
    proc->setParam(TWSymbol("height"), (float)getHeight());
}

void TWScope::setRange(float min, float max, float interval)
{
    TWProcScope* proc = getScopeProc();
    // With no proc, the range is ignored and not stored, so the next setProcParams does not apply
    // it.
    if (proc == nullptr)
        return;
    rangeMin = min;
    rangeMax = max;
    rangeInterval = interval;
    proc->setParam(TWSymbol("range_min"), min);
    proc->setParam(TWSymbol("range_max"), max);
    proc->setParam(TWSymbol("range_interval"), interval);
}

void TWScope::resized()
{
    // Every resize starts again from the full range.
    rangeMin = -1.0f;
    rangeMax = 1.0f;
    rangeInterval = 1.0f;
    if (lastSignal != nullptr)
    {
        // The image must follow the new size: connect the same signal through a fresh proc.
        connect(*lastSignal);
        return;
    }
    if (container == nullptr || container->getNumProcs() == 0)
        buildContainer();
    setProcParams();
}

void TWScope::connect(const TWSignal& signal)
{
    // Cleared first so that if preparation fails, nothing is left for viewSignal or paint to use.
    image = {};
    outputSignal = nullptr;
    imageChanged = false;
    if (lastSignal != nullptr)
    {
        // Rewiring: the old container's input holds the old signal, so start from a new one.
        buildContainer();
        setProcParams();
    }
    // Set even when preparation then fails, so the same signal is not connected again until a
    // resize or a different signal arrives.
    lastSignal = &signal;

    const unsigned index = container->getInputIndex(TWSymbol("in"));
    container->compile();
    container->setInput(index, &signal);
    if (container->prepareToProcess() != 0)
        return;
    TWProcScope* proc = getScopeProc();
    if (proc == nullptr)
        return;
    outputSignal = proc->getOutput(1);
    image = TWSignalSharedImage::makeImage(*outputSignal);
}

void TWScope::viewSignal(const TWSignal& signal, int)
{
    signalSeen = true;
    if (getScopeProc() == nullptr)
        return;
    if (&signal != lastSignal)
        connect(signal);
    if (outputSignal == nullptr || !image.isValid())
        return;

    // One block per call. Only the area the proc reports as changed is repainted.
    container->process(blockFrames);
    TWProcScope* proc = getScopeProc();
    imageChanged = proc->imageChanged();
    if (imageChanged)
    {
        int x, y, w, h;
        proc->getDirtyRect(x, y, w, h);
        dirtyRect = {x, y, w, h};
        repaint(x, y, w, h);
    }
}

void TWScope::paint(juce::Graphics& g)
{
    g.fillAll(findColour(backgroundColourId));
    if (signalSeen && outputSignal != nullptr && image.isValid())
    {
        // The whole image, clipped to what is being repainted: a full repaint that arrives while only a
        // part changed must still show the whole trace.
        const int w = image.getWidth();
        const int h = image.getHeight();
        g.setColour(findColour(traceColourId));
        g.drawImage(image, 0, 0, w, h, 0, 0, w, h, true);
    }
    // Cleared after every paint, so the flag marks only changes made since the last paint.
    imageChanged = false;
}
