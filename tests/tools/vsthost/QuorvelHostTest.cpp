// The command-line host run as a child process on files and paths made in a temporary folder.

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

struct HostRun
{
    int exitCode = -1;
    int signal = 0;         // the signal that ended the run, if one did
    long maxResidentKb = 0; // peak resident memory
    std::string out;        // standard output
    std::string err;        // standard error
};

enum class Output
{
    pipe,   // read by the test
    full,   // /dev/full: every write fails
    closed, // no standard output at all
    orphan, // a pipe whose reader has gone
};

struct RunOptions
{
    bool module = true;       // the plug-in module's path goes first
    std::string folder;       // the working directory, if not the test's
    std::string home;         // HOME, if set
    rlim_t fileSizeLimit = 0; // above 0, stands in for a full disk
    Output output = Output::pipe;
    std::string input;                                            // a file opened as standard input, if set
    std::vector<std::pair<std::string, std::string>> environment; // variables set for the run
    uid_t user = 0;                       // above 0, the run's user, with group user and the groups below
    std::vector<gid_t> groups;            // the user's other groups
    std::function<void(pid_t)> meanwhile; // called as the run has started
    bool withoutProc = false;             // /proc hidden, as in a chroot (needs root)
};

// Runs quorvel-host with args; a run that does not end within a minute is killed and fails.
HostRun runHost(const std::vector<std::string>& args, const RunOptions& options = {})
{
    std::vector<std::string> all{TW_QUORVEL_HOST};
    if (options.module)
        all.push_back(TW_VST_MODULE_PATH);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        int orphan[2];
        if (options.output == Output::pipe)
            ::dup2(outPipe[1], 1);
        else if (options.output == Output::full)
            ::dup2(::open("/dev/full", O_WRONLY), 1);
        else if (options.output == Output::orphan && ::pipe(orphan) == 0)
        {
            ::dup2(orphan[1], 1);
            ::close(orphan[0]); // the reader is gone before the host writes
            ::close(orphan[1]);
        }
        else
            ::close(1);
        ::dup2(errPipe[1], 2);
        // As a shell starts it, whatever the test process does or its own starter ignored.
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::umask(022);
        for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            ::close(fd);
        if (options.fileSizeLimit > 0)
        {
            std::signal(SIGXFSZ, SIG_IGN); // writes past the limit then fail with EFBIG
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0)
            ::_exit(126);
        if (!options.input.empty())
            ::dup2(::open(options.input.c_str(), O_RDONLY), 0);
        if (!options.home.empty())
            ::setenv("HOME", options.home.c_str(), 1);
        for (const auto& [name, value] : options.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (options.withoutProc && (::unshare(CLONE_NEWNS) != 0 ||
                                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                    ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
            ::_exit(124);
        if (options.user > 0 && (::setgroups(options.groups.size(), options.groups.data()) != 0 ||
                                 ::setgid(options.user) != 0 || ::setuid(options.user) != 0))
            ::_exit(125);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (options.meanwhile)
        options.meanwhile(pid);
    HostRun run;
    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (streams[0].fd >= 0 || streams[1].fd >= 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = left.count() > 0 ? ::poll(streams, 2, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            ::kill(pid, SIGKILL);
            run.err += "(killed: no end after a minute)";
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof(buffer));
            if (n > 0)
                texts[i]->append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                streams[i].fd = -1;
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.maxResidentKb = usage.ru_maxrss;
    return run;
}

// A WAV file of frames frames of a small saw, its format chunk as given.
std::string wav(std::uint32_t rate, unsigned channels, unsigned bits, unsigned format = 1,
                std::uint32_t frames = 1000)
{
    const std::uint32_t frameBytes = channels * bits / 8;
    std::string data;
    for (std::uint32_t i = 0; i < frames * frameBytes; ++i)
        data += static_cast<char>(i % 7 * 9);
    const std::string body = "WAVEfmt " + le(16, 4) + le(format, 2) + le(channels, 2) + le(rate, 4) +
                             le(rate * frameBytes, 4) + le(frameBytes, 2) + le(bits, 2) + "data" +
                             le(data.size(), 4) + data;
    return "RIFF" + le(body.size(), 4) + body;
}

// A rate as an 80-bit extended number.
std::string extended(double rate)
{
    int exponent = 0;
    const double mantissa = std::frexp(rate, &exponent);
    return be(static_cast<std::uint64_t>(16382 + exponent), 2) +
           be(static_cast<std::uint64_t>(std::ldexp(mantissa, 64)), 8);
}

// An AIFF file holding frames frames whose common chunk claims countedFrames; with a compression type,
// an AIFF-C file.
std::string aiff(unsigned channels, unsigned bits, std::uint32_t frames, std::uint32_t countedFrames,
                 double rate = 44100, const std::string& compression = "")
{
    const std::string data(static_cast<size_t>(frames) * channels * ((bits + 7) / 8), '\x10');
    const std::string common = be(channels, 2) + be(countedFrames, 4) + be(bits, 2) + extended(rate) +
                               (compression.empty() ? "" : compression + std::string(2, '\0'));
    const std::string body = (compression.empty() ? "AIFF" : "AIFC") + std::string("COMM") +
                             be(common.size(), 4) + common + "SSND" + be(8 + data.size(), 4) + be(0, 8) +
                             data;
    return "FORM" + be(body.size(), 4) + body;
}

class QuorvelHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto name = (fs::temp_directory_path() / "quorvel-host-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
        write("sound.wav", wav(44100, 2, 16));
        write("kept.wav", "kept");
        write("text.txt", "no state at all");
        write("cut.wav", wav(44100, 2, 16).substr(0, 30));
        write("cut.aiff", aiff(2, 16, 100, 100).substr(0, 30));
        write("huge-frames.aiff", aiff(2, 16, 100, 0xffffffffu));
        write("many-channels.aiff", aiff(65535, 16, 1, 1));
        write("12-bit.aiff", aiff(2, 12, 100, 100));
        write("2ghz.wav", wav(2000000000u, 2, 16));
        write("40mhz.wav", wav(40000000u, 2, 16));
        write("float-16.wav", wav(44100, 2, 16, 3));
        const auto sound = wav(44100, 2, 16);
        write("data-past-the-end.wav", sound.substr(0, sound.size() - 100));
        ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
        fs::create_directory(path("folder"));
        fs::create_directory_symlink(path("folder"), path("folder-link"));
        fs::create_symlink(path("nothing"), path("dangling-link"));
    }

    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every entry under the folder with its kind and, for files, a hash of their bytes, for links, their
    // target.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
        {
            const auto name = entry.path().lexically_relative(dir).string();
            const auto status = fs::symlink_status(entry.path());
            std::string what = std::to_string(static_cast<int>(status.type()));
            if (fs::is_symlink(status))
                what += fs::read_symlink(entry.path()).string();
            else if (fs::is_regular_file(status))
                what += std::to_string(std::hash<std::string>()(read(name)));
            entries[name] = what;
        }
        return entries;
    }

    // The entries that differ between two snapshots.
    static std::set<std::string> changes(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after)
    {
        std::set<std::string> names;
        for (const auto& [name, what] : before)
            if (after.count(name) == 0 || after.at(name) != what)
                names.insert(name);
        for (const auto& [name, what] : after)
            if (before.count(name) == 0)
                names.insert(name);
        return names;
    }

    // Replaces "@name" in text by the path of name in the folder.
    std::string expand(const std::string& text) const
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '@')
                out += dir.string() + "/";
            else
                out += text[i];
        return out;
    }

    std::vector<std::string> expand(const std::vector<std::string>& args) const
    {
        std::vector<std::string> out;
        for (const auto& a : args)
            out.push_back(expand(a));
        return out;
    }

    fs::path dir;
};

// The last line of text with its newline; the plug-in may print lines of its own before it.
std::string lastLine(const std::string& text)
{
    const auto end = text.size() < 2 ? std::string::npos : text.rfind('\n', text.size() - 2);
    return end == std::string::npos ? text : text.substr(end + 1);
}

std::string shownRun(const HostRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nout: " + run.out + "\nerr: " + run.err;
}

struct RefusedRun
{
    std::vector<std::string> args;
    std::string message;
    bool module = true;
    std::string input = {}; // a file in the folder as standard input
};

// Each is refused with one line and exit code 1 and leaves every entry of the folder as it was.
TEST_F(QuorvelHost, RefusesBadInputsAndPathsWithOneLineAndChangesNothing)
{
    write("odd.aifc", aiff(2, 16, 100, 100, 44100, std::string("a\nb\0", 4)));
    // The rate's sign bit set; the largest exponent with a bare integer bit.
    auto rate = aiff(2, 16, 100, 100, 44100);
    rate[rate.find("COMM") + 16] |= '\x80';
    write("negative-rate.aiff", rate);
    rate.replace(rate.find("COMM") + 16, 10, be(0x7fff, 2) + be(1ull << 63, 8));
    write("infinite-rate.aiff", rate);
    fs::create_directory_symlink("folder/", path("slash-link"));
    fs::create_symlink("kept.wav/", path("file-slash-link"));
    const std::string block = "--block takes a whole number of frames from 1 to 65536";
    const std::string tail = "--tail takes a number of seconds from 0 to 60";
    const std::string set = "--set takes NAME=VALUE with a number from 0 to 1 for VALUE";
    const std::string bits = " samples are not read (8, 16, 24 or 32-bit integer, or 32-bit float)";
    const std::string slash = ": a file's path cannot end in /";
    const std::vector<RefusedRun> runs = {
        {{"--render", "@fifo", "@kept.wav"}, "cannot render @fifo: not a regular file"},
        {{"--render", "@folder", "@kept.wav"}, "cannot render @folder: not a regular file"},
        {{"--render", "@missing.wav", "@kept.wav"}, "cannot render @missing.wav: no such file"},
        {{"--render", "@text.txt", "@kept.wav"}, "cannot render @text.txt: it is not a WAV or AIFF file"},
        {{"--render", "@cut.wav", "@kept.wav"}, "cannot render @cut.wav: its header is cut short"},
        {{"--render", "@cut.aiff", "@kept.wav"}, "cannot render @cut.aiff: its header is cut short"},
        {{"--tail", "0", "--render", "@huge-frames.aiff", "@kept.wav"},
         "cannot render @huge-frames.aiff: its frame count runs past the end of the file"},
        {{"--render", "@data-past-the-end.wav", "@kept.wav"},
         "cannot render @data-past-the-end.wav: its frame count runs past the end of the file"},
        {{"--render", "@many-channels.aiff", "@kept.wav"},
         "cannot render @many-channels.aiff: it has 65535 channels (1 to 64 are read)"},
        {{"--render", "@2ghz.wav", "@kept.wav"},
         "cannot render @2ghz.wav: its sample rate of 2000000000 Hz is not 1 Hz to 1 MHz"},
        {{"--tail", "60", "--render", "@40mhz.wav", "@kept.wav"},
         "cannot render @40mhz.wav: its sample rate of 40000000 Hz is not 1 Hz to 1 MHz"},
        {{"--render", "@float-16.wav", "@kept.wav"}, "cannot render @float-16.wav: 16-bit float" + bits},
        {{"--render", "@12-bit.aiff", "@kept.wav"}, "cannot render @12-bit.aiff: 12-bit integer" + bits},
        {{"--render", "@negative-rate.aiff", "@kept.wav"},
         "cannot render @negative-rate.aiff: its sample rate of -44100 Hz is not 1 Hz to 1 MHz"},
        {{"--render", "@infinite-rate.aiff", "@kept.wav"},
         "cannot render @infinite-rate.aiff: its sample rate of inf Hz is not 1 Hz to 1 MHz"},
        {{"--render", "@odd.aifc", "@kept.wav"},
         "cannot render @odd.aifc: its compression 'a\\nb\\x00' is not read"},
        {{"--render", "@sound.wav/", "@kept.wav"}, "cannot render @sound.wav/: Not a directory"},
        {{"--render", "@miss\ning.wav", "@kept.wav"}, "cannot render @miss\\ning.wav: no such file"},
        {{"@fifo", "--info"}, "cannot load module @fifo: not a regular file", false},
        {{"", "--info"}, "cannot load module '': no such file", false},
        {{"--load-state", "@folder"}, "cannot read state file @folder: not a regular file"},
        {{"--load-state", "@fifo"}, "cannot read state file @fifo: not a regular file"},
        {{"--load-state", "@text.txt"}, "the plug-in refused the state in @text.txt"},
        {{"--load-state", "@\x1b[2J\\.state"}, "cannot read state file @\\x1b[2J\\\\.state: no such file"},
        {{"--render", "@sound.wav", "@fifo"}, "will not replace @fifo: not a regular file"},
        {{"--render", "@sound.wav", "@folder"}, "will not replace @folder: not a regular file"},
        {{"--render", "@sound.wav", "@folder-link"}, "will not replace @folder-link: not a regular file"},
        {{"--render", "@sound.wav", "@dangling-link"},
         "will not replace @dangling-link: a symbolic link to nothing"},
        {{"--render", "@sound.wav", "@kept.wav/"}, "cannot write @kept.wav/" + slash},
        {{"--save-state", "@fifo"}, "will not replace @fifo: not a regular file"},
        {{"--save-state", "@folder"}, "will not replace @folder: not a regular file"},
        {{"--save-state", "@slash-link"}, "will not replace @slash-link: not a regular file"},
        {{"--save-state", "@file-slash-link"}, "cannot write @file-slash-link: Not a directory"},
        {{"--save-state", "@kept.wav/"}, "cannot write @kept.wav/" + slash},
        {{"--save-state", "@new.chunk/"}, "cannot write @new.chunk/" + slash},
        {{"--save-state", "@folder//"}, "cannot write @folder//" + slash},
        {{"--save-state", "@no-folder/new.chunk"},
         "cannot write @no-folder/new.chunk: No such file or directory"},
        {{"--save-state", "@kept.wav/new.chunk"}, "cannot write @kept.wav/new.chunk: Not a directory"},
        {{"--save-state", ""}, "cannot write '': No such file or directory"},
        // /dev/stdin and /dev/stdout lead to a link in /proc that stands for an open file, not for a path:
        // replacing the file its text names would lose what was written to that file.
        {{"--save-state", "/dev/stdin"},
         "will not replace /dev/stdin: a link to an open file",
         true,
         "kept.wav"},
        {{"--render", "@sound.wav", "/dev/stdout"}, "will not replace /dev/stdout: a link to an open file"},
        {{"--make-test-sound", "@kept.wav/"}, "cannot write @kept.wav/" + slash, false},
        {{"--make-test-sound", "@fifo"}, "will not replace @fifo: not a regular file", false},
        {{"--set", "we\nt_mix=0.5"}, "no parameter named we\\nt_mix"},
        {{"--set", "we\xe2\x80\xae"
                   "t_mix=0.5"},
         "no parameter named we\\xe2\\x80\\xaet_mix"},
        {{"--block", "1e3"}, block},
        {{"--block", "1.9"}, block},
        {{"--block", "4294967808"}, block},
        {{"--block", "0"}, block},
        {{"--block", ""}, block},
        {{"--tail", "1e6"}, tail},
        {{"--tail", "1e400"}, tail},
        {{"--tail", "-1"}, tail},
        {{"--tail", "abc"}, tail},
        {{"--tail", "1,5"}, tail},
        {{"--tail", "nan"}, tail},
        {{"--set", "wet_mix=1e39"}, set},
        {{"--set", "wet_mix=1e400"}, set},
        {{"--set", "wet_mix=-0.5"}, set},
        {{"--set", "wet_mix=0,5"}, set},
        {{"--set", "wet_mix="}, set},
    };
    for (const auto& run : runs)
    {
        const auto before = snapshot();
        const auto args = expand(run.args);
        RunOptions options;
        options.module = run.module;
        options.input = run.input.empty() ? "" : path(run.input);
        const auto result = runHost(args, options);
        const auto command = ::testing::PrintToString(args);
        EXPECT_EQ(result.exitCode, 1) << command << "\n" << shownRun(result);
        EXPECT_EQ(result.err, "quorvel-host: " + expand(run.message) + "\n") << command;
        EXPECT_EQ(snapshot(), before) << command;
    }
}

TEST_F(QuorvelHost, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const auto before = snapshot();
    RunOptions fullDisk;
    fullDisk.fileSizeLimit = 16;
    for (const auto& args : {std::vector<std::string>{"--render", path("sound.wav"), path("kept.wav")},
                             std::vector<std::string>{"--save-state", path("kept.wav")}})
    {
        const auto result = runHost(args, fullDisk);
        EXPECT_EQ(result.exitCode, 1) << shownRun(result);
        EXPECT_EQ(result.err.rfind("quorvel-host: cannot write " + path("kept.wav") + ": ", 0), 0u)
            << shownRun(result);
        EXPECT_EQ(snapshot(), before) << shownRun(result);
    }
}

TEST_F(QuorvelHost, ReplacesARegularFileAlsoThroughALinkAndKeepsItsMode)
{
    ::chmod(path("kept.wav").c_str(), 0640);
    fs::create_symlink(path("kept.wav"), path("kept-link.wav"));
    const auto entries = snapshot().size();
    auto result = runHost({"--render", path("sound.wav"), path("kept-link.wav")});
    ASSERT_EQ(result.exitCode, 0) << shownRun(result);
    EXPECT_TRUE(fs::is_symlink(path("kept-link.wav")));
    const auto rendered = read("kept.wav");
    EXPECT_EQ(rendered.substr(0, 4), "RIFF");
    EXPECT_EQ(fs::status(path("kept.wav")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    result = runHost({"--render", path("sound.wav"), path("kept.wav")});
    ASSERT_EQ(result.exitCode, 0) << shownRun(result);
    EXPECT_EQ(read("kept.wav"), rendered);
    EXPECT_EQ(snapshot().size(), entries); // no temporary file left
}

struct WrittenRun
{
    std::vector<std::string> args;
    std::string written; // the one entry the run makes, under the test's folder
    bool module = true;
};

// Every path is taken as the kernel resolves it from the working directory: ".." after a link leaves the
// link's target, "~" is a name like any other, and a link's own text is followed the same way.
TEST_F(QuorvelHost, WritesEachFileWhereTheKernelResolvesItsPath)
{
    for (const auto* folder : {"work/~", "other/sub", "home"})
        fs::create_directories(path(folder));
    fs::create_directory_symlink("../other/sub", path("work/link"));
    fs::create_symlink("../work/link/../target.chunk", path("other/relay"));
    write("work/out.chunk", "kept");
    write("work/out.wav", "kept");
    write("home/x.chunk", "kept");
    write("other/target.chunk", "kept");
    write("work/target.chunk", "kept");
    write("other/in.wav", wav(44100, 2, 16));
    write("work/~/in.wav", wav(44100, 2, 16));
    const std::vector<WrittenRun> runs = {
        {{"--save-state", "link/../out.chunk"}, "other/out.chunk"},
        {{"--save-state", "~/x.chunk"}, "work/~/x.chunk"},
        {{"--save-state", "~//y.chunk"}, "work/~/y.chunk"},
        {{"--save-state", "./~/../new\nline.chunk"}, "work/new\nline.chunk"},
        {{"--save-state", "link/../relay"}, "other/target.chunk"},
        {{"--render", "link/../in.wav", "link/../out.wav"}, "other/out.wav"},
        {{"--render", "~/in.wav", "~/out.wav"}, "work/~/out.wav"},
        {{"--make-test-sound", "link/../test.wav"}, "other/test.wav", false},
        {{"--make-test-sound", "~/test.wav"}, "work/~/test.wav", false},
    };
    RunOptions options;
    options.folder = path("work");
    options.home = path("home");
    for (const auto& run : runs)
    {
        options.module = run.module;
        const auto before = snapshot();
        const auto result = runHost(run.args, options);
        const auto command = ::testing::PrintToString(run.args);
        EXPECT_EQ(result.exitCode, 0) << command << "\n" << shownRun(result);
        EXPECT_EQ(changes(before, snapshot()), std::set<std::string>{run.written}) << command;
        EXPECT_GT(read(run.written).size(), 16u) << command;
    }
}

TEST_F(QuorvelHost, LoadsAModuleNamedWithoutAFolderFromTheWorkingDirectory)
{
    fs::create_symlink(TW_VST_MODULE_PATH, path("Quorvel.so"));
    RunOptions options;
    options.module = false;
    options.folder = dir.string();
    const auto result = runHost({"Quorvel.so", "--info"}, options);
    EXPECT_EQ(result.exitCode, 0) << shownRun(result);
    EXPECT_NE(result.out.find("\nparameters: "), std::string::npos) << shownRun(result);
}

struct MisusedRun
{
    std::vector<std::string> args;
    std::string line; // what standard error names before the usage
    bool module = true;
};

// A command line the host cannot read does nothing: it is named on standard error, then the usage, with
// exit code 2. Help goes to standard output with exit code 0.
TEST_F(QuorvelHost, NamesAnUnreadableArgumentThenTheUsageOnStandardError)
{
    RunOptions alone;
    alone.module = false;
    const auto help = runHost({"--help"}, alone);
    ASSERT_EQ(help.exitCode, 0) << shownRun(help);
    EXPECT_EQ(help.out.rfind("usage: quorvel-host ", 0), 0u) << shownRun(help);
    EXPECT_EQ(help.err, "");
    for (const auto& args : {std::vector<std::string>{"-h"}, std::vector<std::string>{"x.so", "--help"},
                             std::vector<std::string>{"x.so", "--tail", "1", "-h", "--bogus"}})
    {
        const auto result = runHost(args, alone);
        EXPECT_EQ(result.exitCode, 0) << shownRun(result);
        EXPECT_EQ(result.out, help.out);
        EXPECT_EQ(result.err, "");
    }
    const auto none = runHost({}, alone);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, help.out);

    const std::vector<MisusedRun> runs = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus"},
        {{"--bogus", "--help"}, "unknown option --bogus", false},
        {{"--info", "extra", "-h"}, "unexpected argument extra"},
        {{"--save-state", "@a.chunk", "--bo\ngus"}, "unknown option --bo\\ngus"},
        {{"--info", "extra"}, "unexpected argument extra"},
        {{"--info", ""}, "unexpected argument ''"},
        {{"--tail"}, "--tail needs SECONDS"},
        {{"--block"}, "--block needs N"},
        {{"--set"}, "--set needs NAME=VALUE"},
        {{"--load-state"}, "--load-state needs FILE"},
        {{"--save-state"}, "--save-state needs FILE"},
        {{"--render", "@sound.wav"}, "--render needs IN.wav and OUT.wav"},
        {{"--make-test-sound"}, "--make-test-sound needs OUT.wav", false},
        {{"--make-test-sound", "@a.wav", "@b.wav"}, "unexpected argument @b.wav", false},
        {{"--make-test-sounds", "@a.wav"}, "unknown option --make-test-sounds", false},
        {{"--info"}, "PLUGIN.so comes first, before --info", false},
    };
    for (const auto& run : runs)
    {
        const auto before = snapshot();
        const auto args = expand(run.args);
        RunOptions options;
        options.module = run.module;
        const auto result = runHost(args, options);
        const auto command = ::testing::PrintToString(args);
        EXPECT_EQ(result.exitCode, 2) << command << "\n" << shownRun(result);
        EXPECT_EQ(result.out, "") << command;
        EXPECT_EQ(result.err, "quorvel-host: " + expand(run.line) + "\n" + help.out) << command;
        EXPECT_EQ(snapshot(), before) << command;
    }
}

const char* const outputNames[] = {"pipe", "full", "closed", "orphan"};

struct BrokenOutputRun
{
    std::vector<std::string> args;
    Output output;
    bool module = true;
};

// Standard output that cannot be written fails the run with one line on standard error.
TEST_F(QuorvelHost, FailsWhenStandardOutputCannotBeWritten)
{
    const std::vector<BrokenOutputRun> runs = {
        {{"--info"}, Output::full},
        {{"--info"}, Output::closed},
        {{"--render", "@sound.wav", "@out.wav"}, Output::full},
        {{"--render", "@sound.wav", "@out.wav"}, Output::closed},
        {{"--make-test-sound", "@test.wav"}, Output::full, false},
        {{"--make-test-sound", "@test.wav"}, Output::closed, false},
        {{"--help"}, Output::full, false},
        {{"--info"}, Output::orphan},
        {{"--render", "@sound.wav", "@out.wav"}, Output::orphan},
        {{"--help"}, Output::orphan, false},
    };
    for (const auto& run : runs)
    {
        const auto args = expand(run.args);
        RunOptions options;
        options.module = run.module;
        options.output = run.output;
        const auto result = runHost(args, options);
        const auto command = ::testing::PrintToString(args) + " " + outputNames[static_cast<int>(run.output)];
        const std::string line = "quorvel-host: cannot write to standard output";
        EXPECT_EQ(result.exitCode, 1) << command << "\n" << shownRun(result);
        EXPECT_EQ(result.err.rfind(line, 0), 0u) << command << "\n" << shownRun(result);
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << command << "\n" << shownRun(result);
    }
}

// A number too small for a double is 0, not out of range.
TEST_F(QuorvelHost, TakesANumberTooSmallToHoldAsZero)
{
    for (const auto* tail : {"1e-400", "-1e-400", "0.000001e-330", "1e-99999999999999999999999"})
    {
        const auto result = runHost({"--tail", tail, "--render", path("sound.wav"), path("out.wav")});
        EXPECT_EQ(result.exitCode, 0) << tail << "\n" << shownRun(result);
        EXPECT_EQ(lastLine(result.out),
                  "rendered 1000 frames at 44100 Hz in blocks of 512 to " + path("out.wav") + "\n")
            << tail;
    }
    auto result = runHost({"--set", "wet_mix=0", "--save-state", path("zero.state")});
    ASSERT_EQ(result.exitCode, 0) << shownRun(result);
    for (const auto* value : {"1e-400", "-1e-400"})
    {
        result = runHost({"--set", std::string("wet_mix=") + value, "--save-state", path("tiny.state")});
        EXPECT_EQ(result.exitCode, 0) << value << "\n" << shownRun(result);
        EXPECT_EQ(read("tiny.state"), read("zero.state")) << value;
    }
}

struct ReadableFile
{
    std::string name;
    std::string bytes;
    std::uint32_t frames;
    unsigned rate; // as the output file holds it
};

// The rate a WAV file written by the host holds.
std::uint32_t wavRate(const std::string& bytes)
{
    const auto format = bytes.find("fmt ");
    if (format == std::string::npos || format + 16 > bytes.size())
        return 0;
    std::uint32_t rate = 0;
    for (int i = 3; i >= 0; --i)
        rate = rate << 8 | static_cast<unsigned char>(bytes[format + 12 + static_cast<size_t>(i)]);
    return rate;
}

// Every file the header check accepts is rendered at its own rate, in whole hertz.
TEST_F(QuorvelHost, RendersEveryFileItsHeaderCheckAccepts)
{
    const std::vector<ReadableFile> files = {
        {"1hz.aiff", aiff(2, 16, 3, 3, 1), 3, 1},
        {"1.5hz.aiff", aiff(2, 16, 3, 3, 1.5), 3, 1},
        {"2hz.aiff", aiff(1, 8, 4, 4, 2), 4, 2},
        {"1hz.wav", wav(1, 2, 16, 1, 3), 3, 1},
        {"1mhz.aiff", aiff(1, 16, 3, 3, 1e6), 3, 1000000},
        {"sowt.aifc", aiff(2, 16, 100, 100, 44100, "sowt"), 100, 44100},
        {"fl32.aifc", aiff(2, 32, 100, 100, 22050, "fl32"), 100, 22050},
        {"24-bit.aiff", aiff(3, 24, 100, 100, 96000), 100, 96000},
        {"8-bit.wav", wav(8000, 1, 8), 1000, 8000},
        {"24-bit.wav", wav(48000, 3, 24), 1000, 48000},
        {"float.wav", wav(44100, 2, 32, 3), 1000, 44100},
    };
    for (const auto& file : files)
    {
        write(file.name, file.bytes);
        const auto result = runHost({"--tail", "0", "--render", path(file.name), path("out.wav")});
        EXPECT_EQ(result.exitCode, 0) << file.name << "\n" << shownRun(result);
        EXPECT_EQ(lastLine(result.out), "rendered " + std::to_string(file.frames) + " frames at " +
                                            std::to_string(file.rate) + " Hz in blocks of 512 to " +
                                            path("out.wav") + "\n")
            << file.name;
        EXPECT_EQ(wavRate(read("out.wav")), file.rate) << file.name;
    }
}

TEST_F(QuorvelHost, TakesBackEveryStateItSaves)
{
    // The default state is the one a fresh plug-in has: loading it changes nothing and is no refusal.
    for (const auto& set : {"dry_mix=0.5", "wet_mix=0.25"})
    {
        auto result = runHost({"--set", set, "--save-state", path("a.state")});
        ASSERT_EQ(result.exitCode, 0) << shownRun(result);
        result = runHost({"--load-state", path("a.state"), "--save-state", path("b.state")});
        EXPECT_EQ(result.exitCode, 0) << set << "\n" << shownRun(result);
        EXPECT_EQ(read("b.state"), read("a.state")) << set;
    }
}

// A tail is rounded to the nearest frame, a half up, whatever the double nearest to the seconds given.
TEST_F(QuorvelHost, RoundsTheTailToTheNearestFrame)
{
    struct TailRow
    {
        std::uint32_t rate;
        std::string seconds;
        int frames;
    };
    const std::vector<TailRow> rows = {
        {44100, "0.7", 30870},
        {44100, "0.007", 309},
        {44100, "0.015", 662},
        {48000, "0.009", 432},
        {48000, "0.071", 3408},
        {192000, "0.141", 27072},
        {8000, "1.001", 8008},
        {11025, "0.02", 221},
        {1000000, "1.001", 1001000},
        {1, "0.5", 1},
        {1, "0.499", 0},
        {22050, "0", 0},
        {96000, "59.999", 5759904},
        {44100, "60", 2646000},
    };
    for (const auto& row : rows)
    {
        const std::string name = "empty-" + std::to_string(row.rate) + ".wav";
        write(name, wav(row.rate, 2, 16, 1, 0));
        const auto result =
            runHost({"--block", "65536", "--tail", row.seconds, "--render", path(name), path("out.wav")});
        EXPECT_EQ(result.exitCode, 0) << row.seconds << " s\n" << shownRun(result);
        EXPECT_EQ(lastLine(result.out), "rendered " + std::to_string(row.frames) + " frames at " +
                                            std::to_string(row.rate) + " Hz in blocks of 65536 to " +
                                            path("out.wav") + "\n")
            << row.seconds << " s at " << row.rate << " Hz";
    }
}

struct LinkedPath
{
    std::string path; // under the test's folder
    bool refused;     // more than 40 links on the way
};

// Links in folder parts count toward the limit of 40 as the kernel counts them, also those in the text of a
// link the path ends in; what the kernel refuses is not written.
TEST_F(QuorvelHost, CountsEveryLinkOnThePathTowardTheLimit)
{
    fs::create_directory(path("d"));
    write("d/target.chunk", "kept");
    fs::create_symlink("target.chunk", path("d/c1"));
    for (int i = 2; i <= 40; ++i)
        fs::create_symlink("c" + std::to_string(i - 1), path("d/c" + std::to_string(i)));
    fs::create_directory_symlink("d", path("dl"));
    fs::create_directory_symlink("dl", path("dl2"));
    fs::create_symlink("dl/c39", path("through-dl"));
    fs::create_symlink("dl/c38", path("through-dl-short"));
    const std::vector<LinkedPath> paths = {
        {"d/c40", false},
        {"dl/c39", false},
        {"dl/c40", true},
        {"dl2/c38", false},
        {"dl2/c39", true},
        {"through-dl", true},
        {"through-dl-short", false},
    };
    for (const auto& linked : paths)
    {
        const auto target = path(linked.path);
        // The kernel's own count, for the same path.
        const int fd = ::open(target.c_str(), O_WRONLY);
        ASSERT_EQ(fd < 0 && errno == ELOOP, linked.refused) << linked.path;
        if (fd >= 0)
            ::close(fd);

        write("d/target.chunk", "kept");
        const auto before = snapshot();
        const auto result = runHost({"--save-state", target});
        if (linked.refused)
        {
            EXPECT_EQ(result.exitCode, 1) << linked.path << "\n" << shownRun(result);
            EXPECT_EQ(result.err,
                      "quorvel-host: cannot write " + target + ": Too many levels of symbolic links\n");
            EXPECT_EQ(snapshot(), before) << linked.path;
        }
        else
        {
            EXPECT_EQ(result.exitCode, 0) << linked.path << "\n" << shownRun(result);
            EXPECT_EQ(changes(before, snapshot()), std::set<std::string>{"d/target.chunk"}) << linked.path;
        }
    }
}

struct StickyPath
{
    std::string path;    // under the test's folder
    std::string written; // the entry a write makes or replaces
};

// In a sticky folder that others may write to (as /tmp), the system follows only the symbolic links of
// the follower or of the folder's owner, and opens for writing only their files, where it is set to
// (fs.protected_symlinks, fs.protected_regular): the host refuses what the system refuses and writes
// where it writes.
TEST_F(QuorvelHost, FollowsLinksAndReplacesFilesInAStickyFolderOnlyAsTheSystemOpensThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give links to other users";
    fs::create_directory(path("tmp"));
    ASSERT_EQ(::chmod(path("tmp").c_str(), 01777), 0);
    fs::create_directory(path("plain"));
    write("tmp/theirs.chunk", "kept");
    write("tmp/mine.chunk", "kept");
    fs::create_symlink("../victim.chunk", path("tmp/their-link"));
    fs::create_symlink("../victim.chunk", path("tmp/my-link"));
    fs::create_directory_symlink("../folder", path("tmp/their-folder"));
    fs::create_symlink("../victim.chunk", path("plain/their-link"));
    for (const auto* name : {"tmp/theirs.chunk", "tmp/their-link", "tmp/their-folder", "plain/their-link"})
        ASSERT_EQ(::lchown(path(name).c_str(), 12345, 12345), 0) << name;
    const std::vector<StickyPath> paths = {
        {"tmp/their-link", "victim.chunk"},       {"tmp/their-folder/new.chunk", "folder/new.chunk"},
        {"tmp/theirs.chunk", "tmp/theirs.chunk"}, {"tmp/my-link", "victim.chunk"},
        {"tmp/mine.chunk", "tmp/mine.chunk"},     {"plain/their-link", "victim.chunk"},
    };
    for (const auto& sticky : paths)
    {
        const auto target = path(sticky.path);
        write("victim.chunk", "kept");
        // What the system does with the same path, as a program writing through it opens it.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const int code = errno;
        ASSERT_TRUE(fd >= 0 || code == EACCES) << sticky.path << ": " << std::strerror(code);
        if (fd >= 0)
            ::close(fd);
        fs::remove(path("folder/new.chunk"));

        const auto before = snapshot();
        const auto result = runHost({"--save-state", target});
        if (fd < 0)
        {
            EXPECT_EQ(result.exitCode, 1) << sticky.path << "\n" << shownRun(result);
            EXPECT_EQ(result.err, "quorvel-host: cannot write " + target + ": Permission denied\n");
            EXPECT_EQ(snapshot(), before) << sticky.path;
        }
        else
        {
            EXPECT_EQ(result.exitCode, 0) << sticky.path << "\n" << shownRun(result);
            EXPECT_EQ(changes(before, snapshot()), std::set<std::string>{sticky.written}) << sticky.path;
        }
    }
}

// What a preloaded library saw of the temporary file as it was made.
struct Birth
{
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::vector<Birth> readBirths(const std::string& log)
{
    std::vector<Birth> births;
    std::ifstream in(log);
    unsigned mode = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    while (in >> std::oct >> mode >> std::dec >> uid >> gid)
        births.push_back({static_cast<mode_t>(mode), static_cast<uid_t>(uid), static_cast<gid_t>(gid)});
    return births;
}

// ASan wants its runtime first among the libraries loaded; the watch is preloaded before it.
std::string asanOptionsWithPreload()
{
    const char* given = std::getenv("ASAN_OPTIONS");
    return std::string(given != nullptr ? given : "") + ":verify_asan_link_order=0";
}

// While it is written, the file that will replace another can be read by no one the old file keeps out:
// from the moment it exists, its writer alone, and only as far as the old file lets its owner.
TEST_F(QuorvelHost, AReplacementIsBornNoMoreReadableThanTheFileItReplaces)
{
    for (const mode_t mode : {0600, 0640, 0604, 0400, 0666})
    {
        for (const auto& args : {std::vector<std::string>{"--save-state", path("private")},
                                 std::vector<std::string>{"--render", path("sound.wav"), path("private")}})
        {
            write("private", "kept");
            ASSERT_EQ(::chmod(path("private").c_str(), mode), 0);
            const auto log = path("creation.log");
            fs::remove(log);
            RunOptions options;
            options.environment = {{"LD_PRELOAD", TW_CREATION_WATCH},
                                   {"TW_CREATION_LOG", log},
                                   {"ASAN_OPTIONS", asanOptionsWithPreload()}};
            const auto result = runHost(args, options);
            char over[16];
            std::snprintf(over, sizeof(over), " over %o", static_cast<unsigned>(mode));
            const auto command = ::testing::PrintToString(args) + over;
            ASSERT_EQ(result.exitCode, 0) << command << "\n" << shownRun(result);
            const auto births = readBirths(log);
            ASSERT_EQ(births.size(), 1u) << command;
            EXPECT_EQ(births[0].mode & 077, 0u) << command << ": born " << std::oct << births[0].mode;
            EXPECT_EQ(births[0].mode & ~mode & 0777, 0u)
                << command << ": born " << std::oct << births[0].mode;
            struct stat info;
            ASSERT_EQ(::stat(path("private").c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, mode) << command;
            EXPECT_NE(read("private"), "kept") << command;
        }
    }
}

struct Owned
{
    std::string name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

// Gives a file in the folder its owner, group and mode.
void own(const std::string& path, const Owned& owned)
{
    ASSERT_EQ(::chown(path.c_str(), owned.uid, owned.gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), owned.mode), 0) << path; // after chown, which clears set-ID bits
}

std::string shownOwner(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    char text[64];
    std::snprintf(text, sizeof(text), "%u:%u %o", static_cast<unsigned>(info.st_uid),
                  static_cast<unsigned>(info.st_gid), static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

std::string shownOwner(const Owned& owned)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%u:%u %o", static_cast<unsigned>(owned.uid),
                  static_cast<unsigned>(owned.gid), static_cast<unsigned>(owned.mode));
    return text;
}

const std::vector<std::vector<std::string>> replacingRuns = {{"--save-state", "@"},
                                                             {"--render", "@sound.wav", "@"}};

// The run with "@" standing for the file replaced, as a path.
std::vector<std::string> replacing(const std::vector<std::string>& run, const std::string& target,
                                   const std::string& folder)
{
    std::vector<std::string> args;
    for (const auto& a : run)
        args.push_back(a == "@" ? target : a[0] == '@' ? folder + "/" + a.substr(1) : a);
    return args;
}

// Root replacing another user's file keeps its owner, group and every mode bit, set-ID bits too; in a
// set-group-ID folder the file keeps its own group, not the folder's.
TEST_F(QuorvelHost, KeepsTheOwnerGroupAndModeOfTheFileItReplaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";
    fs::create_directory(path("shared"));
    ASSERT_EQ(::chown(path("shared").c_str(), 0, 12347), 0);
    ASSERT_EQ(::chmod(path("shared").c_str(), 02770), 0);
    const std::vector<Owned> files = {
        {"private", 12345, 12345, 0600},
        {"set-ids", 12345, 12346, 06755},
        {"shared/private", 12345, 12345, 0640},
        {"shared/set-group-id", 12345, 12346, 02750},
    };
    for (const auto& file : files)
    {
        for (const auto& run : replacingRuns)
        {
            const auto target = path(file.name);
            write(file.name, "kept");
            own(target, file);
            const auto args = replacing(run, target, dir.string());
            const auto result = runHost(args);
            const auto command = ::testing::PrintToString(args);
            ASSERT_EQ(result.exitCode, 0) << command << "\n" << shownRun(result);
            EXPECT_EQ(shownOwner(target), shownOwner(file)) << command;
            EXPECT_NE(read(file.name), "kept") << command;
        }
    }
}

struct Changed
{
    Owned before;
    Owned after;
};

// A user who cannot give the file its owner keeps its group where the user belongs to it, and no set-ID
// bit: the file is not made to run as its old owner or group with what this user wrote.
TEST_F(QuorvelHost, AWriterWhoCannotKeepTheOwnerKeepsNoSetIdBit)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the host as another user";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    fs::create_directory(path("open"));
    ASSERT_EQ(::chmod(path("open").c_str(), 0777), 0);
    const std::vector<Changed> files = {
        {{"open/group-member", 12347, 12346, 06770}, {"", 12345, 12346, 0770}},
        {{"open/no-member", 12347, 12348, 02755}, {"", 12345, 12345, 0755}},
        {{"open/other-group", 12347, 12348, 0640}, {"", 12345, 12345, 0600}},
    };
    RunOptions user;
    user.user = 12345;
    user.groups = {12346};
    // The build may stand where only root can reach it.
    const auto probe = runHost({"--info"}, user);
    if (probe.exitCode != 0)
        GTEST_SKIP() << "user 12345 cannot run the built host here: " << shownRun(probe);
    for (const auto& file : files)
    {
        for (const auto& run : replacingRuns)
        {
            const auto target = path(file.before.name);
            write(file.before.name, "kept");
            own(target, file.before);
            const auto args = replacing(run, target, dir.string());
            const auto result = runHost(args, user);
            const auto command = ::testing::PrintToString(args);
            ASSERT_EQ(result.exitCode, 0) << command << "\n" << shownRun(result);
            EXPECT_EQ(shownOwner(target), shownOwner(file.after)) << command;
        }
    }
}

// An access control list as the system stores it: entries of tag, permissions and user or group.
std::string accessList(const std::vector<std::array<std::uint32_t, 3>>& entries)
{
    std::string list = le(2, 4); // the format's version
    for (const auto& [tag, permissions, id] : entries)
        list += le(tag, 2) + le(permissions, 2) + le(id, 4);
    return list;
}

const char* const accessListName = "system.posix_acl_access";

std::string readAccessList(const std::string& path)
{
    char list[1024];
    const ssize_t n = ::lgetxattr(path.c_str(), accessListName, list, sizeof(list));
    return n < 0 ? (errno == ENODATA ? "none" : std::strerror(errno))
                 : std::string(list, static_cast<size_t>(n));
}

// A file replaced keeps its access control list, and takes none from its folder's default list: the
// group bits of a file with a list are the list's mask, which alone would open the file to its group.
TEST_F(QuorvelHost, AReplacedFileKeepsItsAccessControlListAndTakesNoOther)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";
    constexpr std::uint32_t none = 0xffffffff;
    // The file's owner reads and writes, user 12345 reads, its group and everyone else nothing.
    const auto readByOneUser =
        accessList({{0x01, 6, none}, {0x02, 4, 12345}, {0x04, 0, none}, {0x10, 4, none}, {0x20, 0, none}});
    write("listed", "kept");
    ASSERT_EQ(::chown(path("listed").c_str(), 0, 12347), 0);
    if (::setxattr(path("listed").c_str(), accessListName, readByOneUser.data(), readByOneUser.size(), 0) !=
        0)
        GTEST_SKIP() << "no access control lists here: " << std::strerror(errno);
    // Files made in the folder would let user 12346 read and write them.
    fs::create_directory(path("defaults"));
    const auto byDefault =
        accessList({{0x01, 7, none}, {0x02, 6, 12346}, {0x04, 5, none}, {0x10, 7, none}, {0x20, 5, none}});
    ASSERT_EQ(::setxattr(path("defaults").c_str(), "system.posix_acl_default", byDefault.data(),
                         byDefault.size(), 0),
              0);
    write("defaults/unlisted", "kept");
    ASSERT_EQ(::removexattr(path("defaults/unlisted").c_str(), accessListName) == 0 || errno == ENODATA,
              true);
    ASSERT_EQ(::chmod(path("defaults/unlisted").c_str(), 0640), 0);
    // Without /proc the list is read otherwise, where /proc can be hidden (the sanitizers' runtime needs it).
    std::vector<bool> withoutProc = {false};
#ifndef __SANITIZE_ADDRESS__
    RunOptions hiding;
    hiding.withoutProc = true;
    hiding.module = false;
    if (runHost({"--help"}, hiding).exitCode == 0)
        withoutProc.push_back(true);
#endif
    for (const auto* name : {"listed", "defaults/unlisted"})
    {
        const auto list = readAccessList(path(name));
        const auto owner = shownOwner(path(name));
        for (const auto& run : replacingRuns)
        {
            for (const bool hidden : withoutProc)
            {
                RunOptions options;
                options.withoutProc = hidden;
                const auto args = replacing(run, path(name), dir.string());
                const auto result = runHost(args, options);
                const auto command = ::testing::PrintToString(args) + (hidden ? " without /proc" : "");
                ASSERT_EQ(result.exitCode, 0) << command << "\n" << shownRun(result);
                EXPECT_NE(read(name), "kept") << command;
                EXPECT_EQ(readAccessList(path(name)), list) << command;
                EXPECT_EQ(shownOwner(path(name)), owner) << command;
                write(name, "kept");
            }
        }
    }

    // A user who cannot keep the file's group (in a set-group-ID folder it takes the folder's) gives the
    // list's mask no more than everyone had, from the moment the list is set.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    fs::create_directory(path("shared"));
    ASSERT_EQ(::chown(path("shared").c_str(), 0, 12347), 0);
    ASSERT_EQ(::chmod(path("shared").c_str(), 02777), 0);
    write("shared/listed", "kept");
    ASSERT_EQ(::chown(path("shared/listed").c_str(), 12345, 12348), 0);
    const auto readByOther =
        accessList({{0x01, 6, none}, {0x02, 4, 12349}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}});
    ASSERT_EQ(
        ::setxattr(path("shared/listed").c_str(), accessListName, readByOther.data(), readByOther.size(), 0),
        0);
    const auto log = path("shared/list.log"); // where the user may write
    RunOptions user;
    user.user = 12345;
    user.groups = {12346};
    user.environment = {
        {"LD_PRELOAD", TW_CREATION_WATCH}, {"TW_LIST_LOG", log}, {"ASAN_OPTIONS", asanOptionsWithPreload()}};
    const auto result = runHost({"--save-state", path("shared/listed")}, user);
    if (result.exitCode != 0 && runHost({"--info"}, user).exitCode != 0)
        GTEST_SKIP() << "user 12345 cannot run the built host here";
    ASSERT_EQ(result.exitCode, 0) << shownRun(result);
    const auto lists = readBirths(log);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].mode & 070, 0u) << std::oct << lists[0].mode;
    EXPECT_EQ(shownOwner(path("shared/listed")), "12345:12347 600");
    EXPECT_EQ(
        readAccessList(path("shared/listed")),
        accessList({{0x01, 6, none}, {0x02, 4, 12349}, {0x04, 4, none}, {0x10, 0, none}, {0x20, 0, none}}));
}

// Where the writer cannot give the new file the old file's group (in a set-group-ID folder it takes the
// folder's), that other group may do no more with it than everyone could with the old file.
TEST_F(QuorvelHost, AGroupThatCannotBeKeptGetsNoMoreThanEveryone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the host as another user";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    fs::create_directory(path("shared"));
    ASSERT_EQ(::chown(path("shared").c_str(), 0, 12347), 0);
    ASSERT_EQ(::chmod(path("shared").c_str(), 02777), 0);
    const std::vector<Changed> files = {
        {{"shared/own-secret", 12345, 12348, 0640}, {"", 12345, 12347, 0600}},
        {{"shared/own-group-writable", 12345, 12348, 0664}, {"", 12345, 12347, 0644}},
        {{"shared/theirs", 12349, 12348, 0664}, {"", 12345, 12347, 0644}},
        {{"shared/kept-group", 12345, 12346, 0640}, {"", 12345, 12346, 0640}},
    };
    RunOptions user;
    user.user = 12345;
    user.groups = {12346};
    const auto probe = runHost({"--info"}, user);
    if (probe.exitCode != 0)
        GTEST_SKIP() << "user 12345 cannot run the built host here: " << shownRun(probe);
    for (const auto& file : files)
    {
        for (const auto& run : replacingRuns)
        {
            const auto target = path(file.before.name);
            write(file.before.name, "kept");
            own(target, file.before);
            const auto args = replacing(run, target, dir.string());
            const auto result = runHost(args, user);
            const auto command = ::testing::PrintToString(args);
            ASSERT_EQ(result.exitCode, 0) << command << "\n" << shownRun(result);
            EXPECT_EQ(shownOwner(target), shownOwner(file.after)) << command;
        }
    }
}

// Writes through path as user with the groups given, as a program that opens the file and writes to it;
// false if it could not.
bool writeThroughAs(uid_t user, const std::vector<gid_t>& groups, const std::string& path)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(1);
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ::_exit(fd >= 0 && ::write(fd, "new", 3) == 3 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A writer who owns the file keeps no set-ID bit that a write through the path would clear: the
// set-user-ID bit, and the set-group-ID bit of a file its group may run, go unless the writer may keep
// them (root may).
TEST_F(QuorvelHost, AWriterKeepsNoSetIdBitThatWritingThroughThePathWouldClear)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the host as another user";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    fs::create_directory(path("own"));
    ASSERT_EQ(::chown(path("own").c_str(), 12345, 12345), 0);
    const std::vector<Owned> files = {
        {"own/set-user-id", 12345, 12345, 04755},       {"own/set-user-id-private", 12345, 12345, 04700},
        {"own/set-ids", 12345, 12346, 06750},           {"own/set-group-id", 12345, 12346, 02750},
        {"own/set-group-id-no-x", 12345, 12346, 02640}, {"own/plain", 12345, 12346, 0750},
    };
    RunOptions user;
    user.user = 12345;
    user.groups = {12346};
    const auto probe = runHost({"--info"}, user);
    if (probe.exitCode != 0)
        GTEST_SKIP() << "user 12345 cannot run the built host here: " << shownRun(probe);
    for (const auto& file : files)
    {
        // What the system leaves of the bits when the same user writes through the path.
        const auto written = path(file.name + "-written");
        write(file.name + "-written", "kept");
        own(written, {"", file.uid, file.gid, file.mode});
        ASSERT_TRUE(writeThroughAs(file.uid, user.groups, written)) << written;
        for (const auto& run : replacingRuns)
        {
            const auto target = path(file.name);
            write(file.name, "kept");
            own(target, file);
            const auto args = replacing(run, target, dir.string());
            const auto result = runHost(args, user);
            const auto command = ::testing::PrintToString(args);
            ASSERT_EQ(result.exitCode, 0) << command << "\n" << shownRun(result);
            EXPECT_EQ(shownOwner(target), shownOwner(written)) << command;
        }
    }
}

// Sends signal to a run once its temporary file for the file name in folder holds some of the output;
// seen tells whether it came to that.
std::function<void(pid_t)> interruptWhileWriting(const fs::path& folder, const std::string& name, int signal,
                                                 bool& seen)
{
    return [=, &seen](pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (!seen && std::chrono::steady_clock::now() < deadline)
        {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error))
            {
                const auto entryName = entry.path().filename().string();
                seen = seen || (entryName.rfind("." + name + ".quorvel-host-", 0) == 0 &&
                                fs::file_size(entry.path(), error) > 0);
            }
            if (!seen)
                ::usleep(2000);
        }
        ::kill(pid, signal);
    };
}

// SIGINT or SIGTERM during a render removes the temporary file, keeps the old one and ends the run by the
// signal, as an interrupted program ends.
TEST_F(QuorvelHost, AnInterruptDuringARenderLeavesTheOldFileAndNoTemporaryFile)
{
    for (const int signal : {SIGINT, SIGTERM})
    {
        const auto before = snapshot();
        bool seen = false;
        RunOptions options;
        options.meanwhile = interruptWhileWriting(dir, "kept.wav", signal, seen);
        // A long render: a minute of tail in blocks of one frame.
        const auto result = runHost(
            {"--block", "1", "--tail", "60", "--render", path("sound.wav"), path("kept.wav")}, options);
        EXPECT_TRUE(seen) << "signal " << signal;
        EXPECT_EQ(result.signal, signal) << shownRun(result);
        EXPECT_EQ(snapshot(), before) << "signal " << signal;
    }
}

struct LateSignal
{
    const char* when;
    int sent;      // sent once the temporary file holds some output, if not 0
    int inRemoval; // raised as the host removes its temporary file
    rlim_t fileSizeLimit;
    std::string tail; // long enough for the signal sent to come during the write
};

// A signal that comes while the temporary file is being removed, by the handler of an earlier one or after
// a failed write, still leaves no temporary file behind.
TEST_F(QuorvelHost, ASignalDuringTheRemovalOfTheTemporaryFileLeavesNoneBehind)
{
    const std::vector<LateSignal> signals = {
        {"SIGTERM as SIGINT removes the file", SIGINT, SIGTERM, 0, "60"},
        {"SIGHUP as SIGTERM removes the file", SIGTERM, SIGHUP, 0, "60"},
        {"SIGINT as a failed write removes the file", 0, SIGINT, 4096, "0"},
    };
    for (const auto& late : signals)
    {
        const auto before = snapshot();
        bool seen = false;
        RunOptions options;
        options.environment = {{"LD_PRELOAD", TW_SIGNAL_IN_REMOVAL},
                               {"TW_SIGNAL_IN_REMOVAL", std::to_string(late.inRemoval)},
                               {"ASAN_OPTIONS", asanOptionsWithPreload()}};
        options.fileSizeLimit = late.fileSizeLimit;
        if (late.sent != 0)
            options.meanwhile = interruptWhileWriting(dir, "kept.wav", late.sent, seen);
        const auto result = runHost(
            {"--block", "1", "--tail", late.tail, "--render", path("sound.wav"), path("kept.wav")}, options);
        EXPECT_TRUE(seen || late.sent == 0) << late.when;
        EXPECT_NE(result.signal, 0) << late.when << "\n" << shownRun(result);
        EXPECT_EQ(snapshot(), before) << late.when;
        for (const auto& [name, what] : snapshot()) // so that the next run is not stopped by this one's
            if (name.rfind(".kept.wav.quorvel-host-", 0) == 0)
                fs::remove(path(name));
    }
}

struct FreedNameSignal
{
    const char* when;
    int signal;
    rlim_t fileSizeLimit; // 0: none, the render ends well and renames its file over the target
};

// Once the temporary file is gone (removed, or renamed over the target), an interrupt removes no file that
// another program has made under its name since.
TEST_F(QuorvelHost, AnInterruptAfterTheTemporaryFileIsGoneRemovesNoFileOfItsName)
{
    const std::vector<FreedNameSignal> signals = {
        {"SIGINT after a failed write removed the file", SIGINT, 4096},
        {"SIGTERM after the file was renamed over the target", SIGTERM, 0},
    };
    for (const auto& late : signals)
    {
        RunOptions options;
        options.environment = {{"LD_PRELOAD", TW_SIGNAL_IN_REMOVAL},
                               {"TW_SIGNAL_AFTER_NAME_FREED", std::to_string(late.signal)},
                               {"ASAN_OPTIONS", asanOptionsWithPreload()}};
        options.fileSizeLimit = late.fileSizeLimit;
        const auto result =
            runHost({"--tail", "0", "--render", path("sound.wav"), path("kept.wav")}, options);
        EXPECT_EQ(result.signal, late.signal) << late.when << "\n" << shownRun(result);
        int others = 0;
        for (const auto& [name, what] : snapshot())
            if (name.rfind(".kept.wav.quorvel-host-", 0) == 0)
            {
                ++others;
                EXPECT_EQ(read(name), "another's") << late.when;
                fs::remove(path(name));
            }
        EXPECT_EQ(others, 1) << late.when;
    }
}

struct CreationInterrupt
{
    int signal;
    bool takenByAnother; // a file of the temporary file's name stands there first
};

// An interrupt that comes as the temporary file is made removes that file if the host made it, and no
// other's of its name, then ends the run by the signal. A plug-in's threads, which hold no signal back,
// take the process's signals while the host's thread makes the file.
TEST_F(QuorvelHost, AnInterruptAsTheTemporaryFileIsMadeRemovesItAndNoOtherFile)
{
    const std::vector<CreationInterrupt> interrupts = {
        {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGTERM, true},
    };
    for (const auto& interrupt : interrupts)
    {
        for (const auto& args : {std::vector<std::string>{"--save-state", path("kept.wav")},
                                 std::vector<std::string>{"--render", path("sound.wav"), path("kept.wav")}})
        {
            const auto what = ::testing::PrintToString(args) + " signal " + std::to_string(interrupt.signal) +
                              (interrupt.takenByAnother ? ", name taken by another" : "");
            const auto before = snapshot();
            RunOptions options;
            options.environment = {{"LD_PRELOAD", TW_INTERRUPT_IN_CREATION},
                                   {"TW_INTERRUPT_IN_CREATION", std::to_string(interrupt.signal)},
                                   {"ASAN_OPTIONS", asanOptionsWithPreload()}};
            if (interrupt.takenByAnother)
                options.environment.emplace_back("TW_TAKEN_BY_ANOTHER", "1");
            const auto result = runHost(args, options);
            EXPECT_EQ(result.signal, interrupt.signal) << what << "\n" << shownRun(result);
            const auto changed = changes(before, snapshot());
            if (!interrupt.takenByAnother)
            {
                EXPECT_EQ(changed, std::set<std::string>{}) << what;
                continue;
            }
            ASSERT_EQ(changed.size(), 1u) << what;
            const auto& other = *changed.begin();
            EXPECT_EQ(other.rfind(".kept.wav.quorvel-host-", 0), 0u) << what << ": " << other;
            EXPECT_EQ(read(other), "another's") << what;
            fs::remove(path(other));
        }
    }
}

// A render stops at its first failed write: it reads and plays no more of its input, tells the failure in
// one line and leaves the old file and no temporary file.
TEST_F(QuorvelHost, ARenderStopsAtItsFirstFailedWrite)
{
    // A million frames of one byte: sixteen blocks of 64K frames, the first of which fails to be written.
    write("long.wav", wav(44100, 1, 8, 1, 1000000));
    const std::string log = path("read.log");
    for (const char* block : {"1", "512", "65536"})
    {
        const auto before = snapshot();
        RunOptions options;
        options.fileSizeLimit = 4096;
        options.environment = {{"LD_PRELOAD", TW_INPUT_READ_WATCH},
                               {"TW_READ_WATCHED", path("long.wav")},
                               {"TW_READ_LOG", log},
                               {"ASAN_OPTIONS", asanOptionsWithPreload()}};
        const auto result = runHost(
            {"--tail", "0", "--block", block, "--render", path("long.wav"), path("kept.wav")}, options);
        EXPECT_EQ(result.exitCode, 1) << "block " << block << "\n" << shownRun(result);
        EXPECT_EQ(result.err, "quorvel-host: cannot write " + path("kept.wav") + ": File too large\n")
            << "block " << block;
        long long farthest = 0;
        std::ifstream(log) >> farthest;
        fs::remove(log);
        EXPECT_GT(farthest, 0) << "block " << block;
        EXPECT_LE(farthest, 44 + 2 * 65536) << "block " << block;
        EXPECT_EQ(snapshot(), before) << "block " << block;
    }
}

// Frames are read, played and written a block at a time: a ten times longer input takes no more memory.
// Holding them whole took 24 bytes a frame (input, output and an interleaved copy): over 100 MB more here.
TEST_F(QuorvelHost, RendersALongInputInNoMoreMemoryThanAShortOne)
{
    write("short.wav", wav(44100, 1, 8, 1, 500000));
    write("long.wav", wav(44100, 1, 8, 1, 5000000));
    std::map<std::string, long> peakKb;
    for (const auto* name : {"short.wav", "long.wav"})
    {
        const auto result =
            runHost({"--tail", "0", "--block", "4096", "--render", path(name), path("out.wav")});
        ASSERT_EQ(result.exitCode, 0) << name << "\n" << shownRun(result);
        peakKb[name] = result.maxResidentKb;
    }
    EXPECT_LT(peakKb["long.wav"] - peakKb["short.wav"], 32 * 1024)
        << "short " << peakKb["short.wav"] << " kB, long " << peakKb["long.wav"] << " kB";
}
} // namespace