// The command-line host run as a child process on files and paths made in a temporary folder.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

struct HostRun
{
    int exitCode = -1;
    std::string output; // standard output and errors together
};

// Runs quorvel-host on the plug-in module with args. A file size limit above 0 stands in for a full disk.
HostRun runHost(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0)
{
    std::vector<std::string> all{TW_QUORVEL_HOST, TW_VST_MODULE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        if (fileSizeLimit > 0)
        {
            std::signal(SIGXFSZ, SIG_IGN); // writes past the limit then fail with EFBIG
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // A run that blocks (on a FIFO, say) is killed after a minute and fails.
    HostRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            ::kill(pid, SIGKILL);
            run.output += "(killed: no end after a minute)";
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
        if (n > 0)
            run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string le(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

std::string be(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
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

// An AIFF file holding frames frames whose common chunk claims countedFrames.
std::string aiff(unsigned channels, unsigned bits, std::uint32_t frames, std::uint32_t countedFrames)
{
    // The rate 44100 as an 80-bit extended number.
    const std::string rate = be(0x400e, 2) + be(0xac44000000000000ull, 8);
    const std::string data(static_cast<size_t>(frames) * channels * ((bits + 7) / 8), '\x10');
    const std::string body = "AIFFCOMM" + be(18, 4) + be(channels, 2) + be(countedFrames, 4) + be(bits, 2) +
                             rate + "SSND" + be(8 + data.size(), 4) + be(0, 8) + data;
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

    // Every entry of the folder with its kind and, for files, a hash of their bytes, for links, their target.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::directory_iterator(dir))
        {
            const auto name = entry.path().filename().string();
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

    fs::path dir;
};

struct RefusedRun
{
    std::vector<std::string> args;
    std::string message;
};

// Each is refused with one line and exit code 1 and leaves every entry of the folder as it was.
TEST_F(QuorvelHost, RefusesBadInputsAndPathsWithOneLineAndChangesNothing)
{
    const std::string block = "--block takes a whole number of frames from 1 to 65536";
    const std::string tail = "--tail takes a number of seconds from 0 to 60";
    const std::string set = "--set takes NAME=VALUE with a number from 0 to 1 for VALUE";
    const std::string bits = " samples are not read (8, 16, 24 or 32-bit integer, or 32-bit float)";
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
        {{"--load-state", "@folder"}, "cannot read state file @folder: not a regular file"},
        {{"--load-state", "@fifo"}, "cannot read state file @fifo: not a regular file"},
        {{"--load-state", "@text.txt"}, "the plug-in refused the state in @text.txt"},
        {{"--render", "@sound.wav", "@fifo"}, "will not replace @fifo: not a regular file"},
        {{"--render", "@sound.wav", "@folder"}, "will not replace @folder: not a regular file"},
        {{"--render", "@sound.wav", "@folder-link"}, "will not replace @folder-link: not a regular file"},
        {{"--render", "@sound.wav", "@dangling-link"},
         "will not replace @dangling-link: a symbolic link to nothing"},
        {{"--save-state", "@fifo"}, "will not replace @fifo: not a regular file"},
        {{"--save-state", "@folder"}, "will not replace @folder: not a regular file"},
        {{"--block", "1e3"}, block},
        {{"--block", "1.9"}, block},
        {{"--block", "4294967808"}, block},
        {{"--block", "0"}, block},
        {{"--block", ""}, block},
        {{"--tail", "1e6"}, tail},
        {{"--tail", "-1"}, tail},
        {{"--tail", "abc"}, tail},
        {{"--tail", "1,5"}, tail},
        {{"--set", "wet_mix=1e39"}, set},
        {{"--set", "wet_mix=-0.5"}, set},
        {{"--set", "wet_mix=0,5"}, set},
        {{"--set", "wet_mix="}, set},
    };
    for (const auto& run : runs)
    {
        const auto before = snapshot();
        std::vector<std::string> args;
        for (const auto& a : run.args)
            args.push_back(expand(a));
        const auto result = runHost(args);
        const auto command = ::testing::PrintToString(args);
        EXPECT_EQ(result.exitCode, 1) << command << "\n" << result.output;
        EXPECT_NE(result.output.find("quorvel-host: " + expand(run.message) + "\n"), std::string::npos)
            << command << "\n"
            << result.output;
        EXPECT_EQ(snapshot(), before) << command;
    }
}

TEST_F(QuorvelHost, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const auto before = snapshot();
    for (const auto& args : {std::vector<std::string>{"--render", path("sound.wav"), path("kept.wav")},
                             std::vector<std::string>{"--save-state", path("kept.wav")}})
    {
        const auto result = runHost(args, 16);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("quorvel-host: cannot write " + path("kept.wav") + ": "),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(snapshot(), before) << result.output;
    }
}

TEST_F(QuorvelHost, ReplacesARegularFileAlsoThroughALinkAndKeepsItsMode)
{
    ::chmod(path("kept.wav").c_str(), 0640);
    fs::create_symlink(path("kept.wav"), path("kept-link.wav"));
    const auto entries = snapshot().size();
    auto result = runHost({"--render", path("sound.wav"), path("kept-link.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(fs::is_symlink(path("kept-link.wav")));
    const auto rendered = read("kept.wav");
    EXPECT_EQ(rendered.substr(0, 4), "RIFF");
    EXPECT_EQ(fs::status(path("kept.wav")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    result = runHost({"--render", path("sound.wav"), path("kept.wav")});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(read("kept.wav"), rendered);
    EXPECT_EQ(snapshot().size(), entries); // no temporary file left
}

TEST_F(QuorvelHost, TakesBackEveryStateItSaves)
{
    // The default state is the one a fresh plug-in has: loading it changes nothing and is no refusal.
    for (const auto& set : {"dry_mix=0.5", "wet_mix=0.25"})
    {
        auto result = runHost({"--set", set, "--save-state", path("a.state")});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        result = runHost({"--load-state", path("a.state"), "--save-state", path("b.state")});
        EXPECT_EQ(result.exitCode, 0) << set << "\n" << result.output;
        EXPECT_EQ(read("b.state"), read("a.state")) << set;
    }
}
} // namespace
