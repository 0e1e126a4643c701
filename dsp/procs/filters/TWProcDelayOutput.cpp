#include "dsp/procs/filters/TWProcDelayOutput.h"

#include "dsp/engine/TWContainerBase.h"
#include "dsp/engine/TWProcFactory.h"
#include "dsp/procs/filters/TWProcDelayInput.h"
#include "foundation/TWDSPUtils.h"
#include "foundation/TWDiagnosticLog.h"
#include "foundation/TWPath.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
const TWSymbol kOrder("order");
const TWSymbol kBackwards("backwards");
const TWProcRegistration<TWProcDelayOutput> registration("delay_output", {"order", "backwards"},
                                                         {"delay_time"}, {"out"});
} // namespace

TWProcDelayOutput::TWProcDelayOutput()
{
    setParam(kOrder, 0.0f);
    setParam(kBackwards, 0.0f);
}

TWProcDelayOutput::~TWProcDelayOutput() = default;

void TWProcDelayOutput::lookUpLine()
{
    std::string text = name.toString();
    const auto cut = text.find('_');
    if (cut != std::string::npos)
        text.erase(cut);
    const TWPath path{TWSymbol(text)};

    // Only a delay line will do: anything else under that name (the tap itself, for a name without
    // "_") counts as not found.
    TWProcDelayInput* found = nullptr;
    if (auto* container = dynamic_cast<TWContainerBase*>(context))
        found = dynamic_cast<TWProcDelayInput*>(container->getProc(path).get());
    if (found == nullptr)
    {
        TWDiagnosticPrint() << "TWProcDelayOutput::doParams: couldn't find delay proc " << path << "\n";
        return;
    }
    line = found;
}

void TWProcDelayOutput::doParams()
{
    // A NaN counts as not equal to 0.
    const float backwards = getParam(kBackwards);
    minDelay = (backwards != 0.0f && context != nullptr) ? static_cast<uint32_t>(context->vectorSize) : 0u;
}

int TWProcDelayOutput::resize()
{
    lookUpLine();
    doParams();
    return noErr;
}

void TWProcDelayOutput::process(int frames)
{
    if (takeParamsChanged())
        doParams();
    TWSignal* out = getOutput(1);
    float* y = out->data;

    // The line's ring is read as it stands now, so a line prepared after this tap is read with its
    // new size.
    const float* ring = line != nullptr ? line->getRingData() : nullptr;
    if (ring == nullptr)
    {
        y[0] = 0.0f;
        out->mask = 0;
        return;
    }
    const uint32_t readMask = line->getRingMask();

    const TWSignal* time = getInput(1);
    const float* t = time->data;
    const int32_t tm = time->mask;
    const float sr = context != nullptr ? static_cast<float>(context->sampleRate) : -1.0f;
    const float m = static_cast<float>(minDelay);
    // max(m, sr t - m), whole samples; a NaN passes the comparison and becomes 0. Truncation
    // equals floor here, since every negative value gives 0 either way.
    auto samplesBack = [sr, m](float seconds)
    {
        const float d = sr * seconds - m;
        return toU32Sat((m > d) ? m : d);
    };

    uint32_t c = counter;
    if (tm == 0)
    {
        // One delay for the whole call: whole runs of the ring up to its end.
        const uint32_t size = readMask + 1u;
        uint32_t from = (c - samplesBack(t[0])) & readMask;
        int done = 0;
        while (done < frames)
        {
            const int n =
                static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(frames - done), size - from));
            std::memcpy(y + done, ring + from, sizeof(float) * static_cast<size_t>(n));
            done += n;
            from = (from + static_cast<uint32_t>(n)) & readMask;
        }
    }
    else
    {
        for (int i = 0; i < frames; ++i)
            y[i] = ring[(c + static_cast<uint32_t>(i) - samplesBack(t[i & tm])) & readMask];
    }
    counter = c + static_cast<uint32_t>(frames);
}
