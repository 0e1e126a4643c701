// The built module as hosts load it: with Audacity's RTLD_DEEPBIND from a program that uses std::cout, two
// builds side by side (one loaded with RTLD_GLOBAL), scanners that load and unload it over and over, and
// hosts that fork while an effect is open. Each test loads copies of its own, in folders of its own.

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
// A forked child inherits the record the C library keeps for the printer thread's thread-local destructor,
// but not the thread whose storage points to it: LeakSanitizer would count it lost at the child's exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:__cxa_thread_atexit_impl\n"; }
#endif

namespace
{
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the built module in a folder of its own, each occurrence of `from` in it replaced by `to` (of the
// same length).
std::string copyModule(const char* prefix, const std::string& from = {}, const std::string& to = {})
{
    const juce::File folder = twtest::makeTempFolder(prefix);
    std::string bytes = readFile(TW_VST_MODULE_PATH);
    EXPECT_FALSE(bytes.empty());
    if (!from.empty())
    {
        EXPECT_EQ(from.size(), to.size());
        int replaced = 0;
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1), ++replaced)
            bytes.replace(at, from.size(), to);
        EXPECT_GT(replaced, 0) << from;
    }
    const std::string path = folder.getChildFile("Quorvel.so").getFullPathName().toStdString();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

VstIntPtr host(AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    switch (opcode)
    {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return 48000;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

VstIntPtr dispatch(AEffect* effect, int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
}

using EntryPoint = AEffect* (*)(audioMasterCallback);

EntryPoint entryOf(void* module)
{
    return module != nullptr ? reinterpret_cast<EntryPoint>(dlsym(module, "VSTPluginMain")) : nullptr;
}

bool isLoaded(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// A running effect: opened, resumed (its graph built) and one block processed.
AEffect* makeRunningEffect(EntryPoint entry)
{
    AEffect* effect = entry(host);
    if (effect == nullptr)
        return nullptr;
    dispatch(effect, effOpen);
    dispatch(effect, effSetBlockSize, 0, 512);
    dispatch(effect, effMainsChanged, 0, 1);
    std::vector<float> in(512, 0.25f), outL(512), outR(512);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    effect->processReplacing(effect, ins, outs, 512);
    return effect;
}

void closeEffect(AEffect* effect)
{
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effClose);
}

std::string parameterName(AEffect* effect, int index)
{
    char name[64] = {};
    dispatch(effect, effGetParamName, index, 0, name);
    return name;
}

// How a child process ended: within the time allowed or not, and how.
struct Ending
{
    bool inTime = false;
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string out; // its standard output, when read
};

// Waits for the child, killing it when it has not ended in time; reads its standard output from outFd (if
// given) meanwhile.
Ending waitFor(pid_t pid, int seconds, int outFd = -1)
{
    Ending ending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;)
    {
        if (outFd >= 0)
        {
            pollfd p{outFd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0)
            {
                char buffer[4096];
                const ssize_t n = ::read(outFd, buffer, sizeof(buffer));
                if (n > 0)
                    ending.out.append(buffer, static_cast<size_t>(n));
                else if (n == 0)
                    outFd = -1;
            }
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (outFd < 0 && ::waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return ending;
        }
    }
    ending.inTime = true;
    ending.exited = WIFEXITED(status);
    ending.code = ending.exited ? WEXITSTATUS(status) : -1;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ending;
}

// Runs body in a forked child of this process, which exits with its result through exit() (so that every
// static object is destroyed, as when a host's child ends).
Ending runInChild(const std::function<int()>& body, int seconds)
{
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0)
        std::exit(body());
    return waitFor(pid, seconds);
}

// Heap bytes in use (what a leak adds to).
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The dynamic symbols of an ELF file, and the flags of its dynamic section.
struct DynamicSymbol
{
    std::string name;
    bool defined;
    unsigned char binding;
    unsigned char type;
};

struct DynamicTable
{
    std::vector<DynamicSymbol> symbols;
    uint64_t flags1 = 0;
};

DynamicTable readDynamicTable(const std::string& path)
{
    const std::string file = readFile(path);
    DynamicTable table;
    if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        return table;
    const auto& header = *reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header.e_shoff);
    for (int s = 0; s < header.e_shnum; ++s)
    {
        const Elf64_Shdr& section = sections[s];
        if (section.sh_type == SHT_DYNSYM)
        {
            const char* names = file.data() + sections[section.sh_link].sh_offset;
            const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + section.sh_offset);
            for (size_t i = 1; i < section.sh_size / sizeof(Elf64_Sym); ++i)
                table.symbols.push_back({names + symbols[i].st_name, symbols[i].st_shndx != SHN_UNDEF,
                                         static_cast<unsigned char>(ELF64_ST_BIND(symbols[i].st_info)),
                                         static_cast<unsigned char>(ELF64_ST_TYPE(symbols[i].st_info))});
        }
        if (section.sh_type == SHT_DYNAMIC)
        {
            const auto* entries = reinterpret_cast<const Elf64_Dyn*>(file.data() + section.sh_offset);
            for (size_t i = 0; i < section.sh_size / sizeof(Elf64_Dyn); ++i)
                if (entries[i].d_tag == DT_FLAGS_1)
                    table.flags1 = entries[i].d_un.d_val;
        }
    }
    return table;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
} // namespace

// Audacity opens effects with RTLD_DEEPBIND, which binds the module to the C++ runtime's own std::cout while
// a host program that uses std::cout holds the one the runtime constructs. The module's output reaches
// standard output all the same, in order with the host's own.
TEST(VstModuleLoading, RunsUnderDeepBindInAHostThatUsesStdCout)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the AddressSanitizer runtime refuses RTLD_DEEPBIND";
#endif
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(TW_DEEP_BIND_HOST, TW_DEEP_BIND_HOST, TW_VST_MODULE_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    const Ending ending = waitFor(pid, 120, out[0]);
    ::close(out[0]);
    ASSERT_TRUE(ending.inTime) << ending.out;
    ASSERT_TRUE(ending.exited) << "signal " << ending.signal << "; output:\n" << ending.out;
    EXPECT_EQ(ending.code, 0) << ending.out;

    // The host's lines and the module's, in the order written.
    const char* expected[] = {
        "host: load\n",
        "loaded Quorvel plugin description, 3 parameters.\n",
        "host: open\n",
        "host: resume\n",
        "TWPluginProcessor: prepareToPlay: rate 44100, buffer size 512, vector size 128. \n",
        "building TWPluginProcessor graph... \n",
        "3 parameters in description.\n",
        "TWPluginProcessor: compiling... \n",
        " TWDSPEngine::prepareToPlay: DSPEngine 0x",
        "host: process\n",
        "host: hostile states\n",
        "TWPluginProcessor: state refused: too many elements!\n",
        "host: save\n",
        "host: bypass\n",
        "host: suspend\n",
        "host: close\n",
        "host: done\n",
    };
    size_t at = 0;
    for (const char* line : expected)
    {
        const size_t found = ending.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\noutput:\n"
                                            << ending.out;
        at = found + std::strlen(line);
    }
}

// Only the entry points leave the module: no resource, no template instance of the C++ library, nothing
// unique that would keep it loaded. What it takes from the C++ runtime's data is only what the dynamic
// linker fills in (virtual tables, type information, std::nothrow), never an object that is constructed
// at run time, which a host may hold in its own data (the standard streams, facet ids).
TEST(VstModuleLoading, ExportsOnlyItsEntryPoints)
{
    const DynamicTable table = readDynamicTable(TW_VST_MODULE_PATH);
    ASSERT_FALSE(table.symbols.empty());
    std::set<std::string> exported;
    for (const auto& symbol : table.symbols)
    {
        EXPECT_NE(symbol.binding, STB_GNU_UNIQUE) << symbol.name;
        if (symbol.defined)
            exported.insert(symbol.name);
        else if (symbol.type == STT_OBJECT && startsWith(symbol.name, "_Z"))
        {
            const bool filledByTheLinker = startsWith(symbol.name, "_ZTV") ||
                                           startsWith(symbol.name, "_ZTI") ||
                                           startsWith(symbol.name, "_ZTS") ||
                                           startsWith(symbol.name, "_ZTT") || symbol.name == "_ZSt7nothrow";
            EXPECT_TRUE(filledByTheLinker) << symbol.name;
        }
    }
    EXPECT_EQ(exported, (std::set<std::string>{"VSTPluginMain", "main"}));
    EXPECT_EQ(table.flags1 & DF_1_NODELETE, 0u);
}

// A host that loads one build with RTLD_GLOBAL and then another (a second version in another folder, with
// either flag): each reads its own graph description, and each unloads when the host closes it.
TEST(VstModuleLoading, TwoBuildsInOneHostEachReadTheirOwn)
{
    const std::string first = copyModule("tw_first_build_");
    const std::string second = copyModule("tw_second_build_", "alias=\"brightness\"", "alias=\"luminosity\"");
    for (const int secondFlag : {RTLD_LOCAL, RTLD_GLOBAL})
    {
        SCOPED_TRACE(secondFlag == RTLD_LOCAL ? "second build local" : "second build global");
        void* firstModule = dlopen(first.c_str(), RTLD_NOW | RTLD_GLOBAL);
        void* secondModule = dlopen(second.c_str(), RTLD_NOW | secondFlag);
        ASSERT_NE(entryOf(firstModule), nullptr) << dlerror();
        ASSERT_NE(entryOf(secondModule), nullptr) << dlerror();

        AEffect* firstEffect = makeRunningEffect(entryOf(firstModule));
        AEffect* secondEffect = makeRunningEffect(entryOf(secondModule));
        ASSERT_NE(firstEffect, nullptr);
        ASSERT_NE(secondEffect, nullptr);
        EXPECT_EQ(parameterName(firstEffect, 2), "brightness");
        EXPECT_EQ(parameterName(secondEffect, 2), "luminosity");
        closeEffect(secondEffect);
        closeEffect(firstEffect);

        dlclose(secondModule);
        dlclose(firstModule);
        EXPECT_FALSE(isLoaded(second));
        EXPECT_FALSE(isLoaded(first));
    }
}

// A scanner that finds the module twice loads, opens, closes and unloads the two copies in turn, again and
// again: what each load makes goes with it (ours and JUCE's), so memory stays flat.
TEST(VstModuleLoading, LoadAndUnloadCyclesKeepMemoryFlat)
{
    const std::string copies[2] = {copyModule("tw_scan_a_"), copyModule("tw_scan_b_")};
    const auto cycle = [&](int n)
    {
        const std::string& path = copies[n % 2];
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(entryOf(module), nullptr) << dlerror();
        AEffect* effect = makeRunningEffect(entryOf(module));
        ASSERT_NE(effect, nullptr);
        ERect* rect = nullptr; // asking for the editor's size makes the editor, and JUCE's GUI singletons
        dispatch(effect, effEditGetRect, 0, 0, &rect);
        ASSERT_NE(rect, nullptr);
        closeEffect(effect);
        dlclose(module);
        ASSERT_FALSE(isLoaded(path)) << "cycle " << n;
    };
    for (int n = 0; n < 10; ++n)
        cycle(n);
    const size_t warm = heapInUse();
    for (int n = 10; n < 50; ++n)
        cycle(n);
    const size_t after = heapInUse();
    // One copy's symbol table alone is over a megabyte.
#if defined(__SANITIZE_ADDRESS__)
    // The AddressSanitizer runtime adds an exit handler of its own, never removed, for every static object a
    // load registers (some 7 KB a cycle).
    constexpr size_t allowed = 1024 * 1024;
#else
    constexpr size_t allowed = 256 * 1024;
#endif
    EXPECT_LT(after, warm + allowed) << "from " << warm << " to " << after << " bytes in 40 cycles";
}

// A host that unloads the module while an effect of it is still open (its own fault): the module's threads
// still run its code, so it stays loaded; the host may still close the effect, and it ends normally either
// way.
TEST(VstModuleLoading, AnUnloadWithAnEffectOpenLeavesTheModuleLoaded)
{
    const std::string path = copyModule("tw_unload_open_");
    for (const bool closesLater : {false, true})
    {
        SCOPED_TRACE(closesLater ? "the effect closed after the unload" : "the effect left open at exit");
        const Ending ending = runInChild(
            [&path, closesLater]
            {
                void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                // Held as a host holds it, up to the exit.
                static AEffect* effect = nullptr;
                effect = makeRunningEffect(entryOf(module));
                if (effect == nullptr)
                    return 1;
                dlclose(module);
                if (!isLoaded(path))
                    return 2;
                // Long enough for the module's threads to wake.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (closesLater)
                    closeEffect(effect);
                return 6;
            },
            60);
        EXPECT_TRUE(ending.inTime);
        EXPECT_EQ(ending.signal, 0);
        EXPECT_EQ(ending.code, 6);
    }
}

// A host that forks with an effect open (to run a helper, or a failed exec that calls exit): a child that
// leaves the plug-in alone exits normally, and one that makes an effect gets one or none, but never waits
// for the parent's threads.
TEST(VstModuleLoading, AChildForkedWithAnEffectOpenNeverHangs)
{
    const std::string path = copyModule("tw_fork_");
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const EntryPoint entry = entryOf(module);
    ASSERT_NE(entry, nullptr) << dlerror();
    AEffect* effect = makeRunningEffect(entry);
    ASSERT_NE(effect, nullptr);

    const Ending leaves = runInChild([] { return 3; }, 20);
    EXPECT_TRUE(leaves.inTime) << "a child that exits";
    EXPECT_EQ(leaves.code, 3);

    const Ending makes = runInChild(
        [entry]
        {
            AEffect* child = entry(host);
            if (child != nullptr)
                dispatch(child, effClose);
            return 4;
        },
        20);
    EXPECT_TRUE(makes.inTime) << "a child that makes an effect";
    EXPECT_EQ(makes.code, 4);

    closeEffect(effect);

    // Forked with no effect open, a child makes one that works.
    const Ending fresh = runInChild(
        [entry]
        {
            AEffect* child = makeRunningEffect(entry);
            if (child == nullptr)
                return 1;
            closeEffect(child);
            return 5;
        },
        60);
    EXPECT_TRUE(fresh.inTime) << "a child forked with no effect open";
    EXPECT_EQ(fresh.code, 5);
    dlclose(module);
}
