#pragma once

// The fixture of the mired-cli tests: the real executable run on saves in a
// temporary folder, its stdout, stderr and exit status captured.

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "examples/sample_save.h"
#include "temp_dir.h"

extern char** environ;

namespace CliTests {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

// Positions in the save, stated here on their own so that the tests do not
// take them from the code under test.
constexpr std::size_t CountryAt(std::size_t Index) {
    return 13372 + 64 * Index;
}
constexpr std::size_t WarlordAt(std::size_t Index) {
    return 2150 + 44 * Index;
}
constexpr std::size_t Gold = 12, Provisions = 16, FloodControl = 24, Castle = 44;
constexpr std::size_t Age = 16, Action = 25, Soldiers = 37;

/// How RunWith starts mired-cli.
struct TRunHow {
    std::string Input;                    ///< on stdin
    bool StdinPipe = false;               ///< stdin a pipe (else a file)
    bool CloseStdin = false;              ///< stdin closed
    bool CloseStdout = false;             ///< stdout closed
    fs::path OutTo;                       ///< stdout into this file
    std::vector<std::string> Environment; ///< "NAME=VALUE" added
    std::optional<uid_t> User;            ///< run as this user and group (needs root)
};

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline std::string Replace(std::string Text, const std::string& From, const std::string& To) {
    for (std::size_t At = Text.find(From); At != std::string::npos;
         At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

inline std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Result;
    std::istringstream Stream(Text);
    for (std::string Line; std::getline(Stream, Line);)
        Result.push_back(Line);
    return Result;
}

class CliTest : public testing::Test {
protected:
    const TTempDir Temp{"mired-cli-test"};
    const fs::path Dir = Temp.Path();
    const fs::path Save = Dir / "savedat.tvk";
    TBytes Sample = MakeSampleSave();

    void SetUp() override { ASSERT_TRUE(WriteBytesToFile(Save.string(), Sample)); }

    /// "{FILE}" stands for the save, "{DIR}" for the temporary folder.
    std::string Expand(const std::string& Text) const {
        return Replace(Replace(Text, "{FILE}", Save.string()), "{DIR}", Dir.string());
    }

    /// Runs mired-cli with Args (expanded), Input on stdin, and waits for it.
    /// Its stdout goes to OutTo when that is given, and Out is then left empty.
    TRun Run(const std::vector<std::string>& Args, const std::string& Input = {},
             const fs::path& OutTo = {}) const {
        TRunHow How;
        How.Input = Input;
        How.OutTo = OutTo;
        return RunWith(Args, How);
    }

    /// Run with the choices of How.
    TRun RunWith(const std::vector<std::string>& Args, const TRunHow& How) const {
        const fs::path In = Dir / "run.stdin", Err = Dir / "run.stderr";
        const fs::path Out = How.OutTo.empty() ? Dir / "run.stdout" : How.OutTo;
        EXPECT_TRUE(WriteBytesToFile(In.string(), TBytes(How.Input.begin(), How.Input.end())));
        std::vector<std::string> Words{MIRED_CLI_PATH};
        for (const std::string& Arg : Args)
            Words.push_back(Expand(Arg));
        std::vector<char*> Argv;
        for (std::string& Word : Words)
            Argv.push_back(Word.data());
        Argv.push_back(nullptr);
        std::vector<std::string> EnvText;
        for (char** e = environ; *e; ++e)
            EnvText.emplace_back(*e);
        std::vector<std::string> Extras = How.Environment;
        if (How.User) {
            // Another user cannot write the test's own history folder: give
            // it one of its own, so its warnings are not the test's subject.
            const fs::path Data = Dir / ("data-" + std::to_string(*How.User));
            fs::create_directories(Data);
            fs::permissions(Data, fs::perms::all);
            Extras.insert(Extras.begin(), "XDG_DATA_HOME=" + Data.string());
        }
        for (const std::string& Extra : Extras) {
            const std::string Name = Extra.substr(0, Extra.find('=') + 1);
            EnvText.erase(std::remove_if(EnvText.begin(), EnvText.end(),
                                         [&](const std::string& Each) {
                                             return Each.compare(0, Name.size(), Name) == 0;
                                         }),
                          EnvText.end());
            EnvText.push_back(Extra);
        }
        std::vector<char*> Env;
        for (std::string& Each : EnvText)
            Env.push_back(Each.data());
        Env.push_back(nullptr);

        const int InFd = How.StdinPipe ? -1 : ::open(In.c_str(), O_RDONLY | O_CLOEXEC);
        const int OutFd = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int ErrFd = ::open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int Pipe[2] = {-1, -1};
        if (How.StdinPipe && ::pipe2(Pipe, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe";
        const pid_t Pid = ::fork();
        if (Pid == 0) {
            ::dup2(How.StdinPipe ? Pipe[0] : InFd, 0);
            ::dup2(OutFd, 1);
            ::dup2(ErrFd, 2);
            if (How.CloseStdin)
                ::close(0);
            if (How.CloseStdout)
                ::close(1);
            if (How.User && (::setgroups(0, nullptr) != 0 ||
                             ::setresgid(*How.User, *How.User, *How.User) != 0 ||
                             ::setresuid(*How.User, *How.User, *How.User) != 0))
                ::_exit(126);
            ::execve(Argv[0], Argv.data(), Env.data());
            ::_exit(127);
        }
        if (How.StdinPipe) {
            ::close(Pipe[0]);
            std::size_t Done = 0;
            while (Done < How.Input.size()) {
                const ssize_t Put =
                    ::write(Pipe[1], How.Input.data() + Done, How.Input.size() - Done);
                if (Put <= 0)
                    break;
                Done += static_cast<std::size_t>(Put);
            }
            ::close(Pipe[1]);
        }
        for (const int Fd : {InFd, OutFd, ErrFd})
            if (Fd >= 0)
                ::close(Fd);
        TRun Result;
        int WaitStatus = 0;
        if (Pid < 0 || ::waitpid(Pid, &WaitStatus, 0) != Pid) {
            ADD_FAILURE() << "cannot start " << MIRED_CLI_PATH;
            return Result;
        }
        Result.Status =
            WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
        if (How.OutTo.empty())
            Result.Out = Text(Out);
        Result.Err = Text(Err);
        return Result;
    }

    static TBytes Bytes(const fs::path& Path) {
        return ReadBytesFromFile(Path.string()).value_or(TBytes{});
    }
    static std::string Text(const fs::path& Path) {
        const TBytes Content = Bytes(Path);
        return std::string(Content.begin(), Content.end());
    }
    void WriteText(const fs::path& Path, const std::string& Content) const {
        ASSERT_TRUE(WriteBytesToFile(Path.string(), TBytes(Content.begin(), Content.end())));
    }
    fs::path BackUp() const { return Dir / "savedat.BAK"; }

    /// The save and its folder as they were set up: nothing written, no backup.
    void ExpectUntouched() const {
        EXPECT_EQ(Bytes(Save), Sample);
        EXPECT_FALSE(fs::exists(BackUp()));
    }
};

} // namespace CliTests
