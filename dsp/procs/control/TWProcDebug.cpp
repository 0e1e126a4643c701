#include "dsp/procs/control/TWProcDebug.h"

#include "dsp/engine/TWProcFactory.h"

#include <iomanip>
#include <iostream>

namespace
{
const TWSymbol kVerbose("verbose");
const TWProcRegistration<TWProcDebug> registration("debug", {"verbose"}, {"in"}, {});

// Restores a stream's formatting when it goes out of scope, so the listing's width and precision do
// not leak into every later line of the program.
class StreamFormatGuard
{
public:
    explicit StreamFormatGuard(std::ostream& s)
        : stream(s), flags(s.flags()), precision(s.precision()), width(s.width())
    {
    }
    ~StreamFormatGuard()
    {
        stream.flags(flags);
        stream.precision(precision);
        stream.width(width);
    }
    StreamFormatGuard(const StreamFormatGuard&) = delete;
    StreamFormatGuard& operator=(const StreamFormatGuard&) = delete;

private:
    std::ostream& stream;
    std::ios_base::fmtflags flags;
    std::streamsize precision;
    std::streamsize width;
};
} // namespace

void TWProcDebug::doParams()
{
    // NaN counts as set.
    verbose = getParam(kVerbose) != 0.0f;
}

void TWProcDebug::process(int frames)
{
    // Without a context the second never ends.
    const uint32_t sr = context != nullptr ? static_cast<uint32_t>(context->sampleRate) : UINT32_MAX;
    if (takeParamsChanged())
        doParams();
    counter += static_cast<uint32_t>(frames);
    if (counter <= sr)
        return;

    const TWSignal* in = getInput(1);
    const float x = in->data[0];
    std::cout << "debug signal " << name << " (" << static_cast<const void*>(in) << "), frames "
              << static_cast<unsigned>(frames) << " = " << static_cast<double>(x);
    if (in->mask == 0)
        std::cout << "(const)";
    std::cout << "\n";
    counter -= sr;

    if (verbose)
        printBlock(in, frames);
}

void TWProcDebug::printBlock(const TWSignal* in, int frames) const
{
    std::cout << static_cast<unsigned>(frames) << " frames\n"
              << "[";
    {
        const StreamFormatGuard guard(std::cout);
        // The width applies to the first value only, as a stream's width does.
        std::cout << std::setw(6) << std::setprecision(2);
        const float* d = in->data;
        const int32_t mask = in->mask;
        if (frames > 0)
            std::cout << static_cast<double>(d[0]) << " ";
        for (int i = 1; i < frames; ++i)
        {
            std::cout << static_cast<double>(d[i & mask]) << " ";
            if ((i & 7) == 7 && i < frames - 1)
                std::cout << "\n";
        }
    }
    std::cout << "]\n\n";
}
