// The module's own std::cout and std::cerr, for what JUCE's code writes to them (its logger and its alert
// beep; ours writes through TWDiagnosticLog).
//
// A host may hold the C++ runtime's standard streams in its own data: a program that uses std::cout gets a
// copy of it that the runtime constructs, and a module opened with RTLD_DEEPBIND is bound to the runtime's
// original, which nothing constructs. The module therefore defines both objects itself, under the names
// the compiler gives them (as the runtime does), so its references bind here when it is linked, and its
// export list keeps them inside. They write straight through C stdio, unbuffered, so what they write goes
// to the same standard output and error as the host's C and C++ output, in the order written.

#include <cstdio>
#include <locale>
#include <ostream>
#include <streambuf>

namespace
{
class TWStdioBuffer : public std::streambuf
{
public:
    explicit TWStdioBuffer(std::FILE* f) : file(f) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return std::fputc(c, file) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file));
    }
    int sync() override { return std::fflush(file) == 0 ? 0 : -1; }

private:
    std::FILE* file;
};

// Made before, and destroyed after, every other static object of the module.
__attribute__((init_priority(101))) TWStdioBuffer outBuffer(stdout);
__attribute__((init_priority(101))) TWStdioBuffer errorBuffer(stderr);
} // namespace

// Numbers in the C locale's form; like the runtime's std::cerr, the error stream flushes standard output
// before it writes and flushes itself after every write. Its objects have the runtime's names, so the class
// is not in an unnamed namespace, which would hide them from the other files.
struct TWStdioStream : std::ostream
{
    TWStdioStream(std::streambuf* buffer, std::ostream* tied) : std::ostream(buffer)
    {
        imbue(std::locale::classic());
        if (tied != nullptr)
        {
            tie(tied);
            setf(std::ios_base::unitbuf);
        }
    }
};

__attribute__((init_priority(101), visibility("hidden")))
TWStdioStream moduleOut asm("_ZSt4cout")(&outBuffer, nullptr);
__attribute__((init_priority(101), visibility("hidden")))
TWStdioStream moduleError asm("_ZSt4cerr")(&errorBuffer, &moduleOut);
