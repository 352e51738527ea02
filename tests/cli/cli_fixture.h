#pragma once

// The fixture of the mired-cli tests: the real executable run on saves in a
// temporary folder, its stdout, stderr and exit status captured.

#ifdef _WIN32
#include <windows.h>

#include "start_process_win.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "examples/sample_save.h"
#include "run_as.h"
#include "temp_dir.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace CliTests {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

/// A reason line's cause as the system words it: Posix (strerror's text)
/// on POSIX; on Windows the system's own message for WindowsError, asked of
/// FormatMessageW here, never the POSIX text.
inline std::string SystemReason(const char* Posix, unsigned long WindowsError) {
#ifdef _WIN32
    wchar_t* Buffer = nullptr;
    const DWORD Length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, WindowsError, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::wstring Wide(Buffer, Length);
    ::LocalFree(Buffer);
    while (!Wide.empty() && (Wide.back() == L'\r' || Wide.back() == L'\n' || Wide.back() == L' '))
        Wide.pop_back();
    std::string Text(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, Wide.data(),
                                                                    static_cast<int>(Wide.size()),
                                                                    nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), Text.data(),
                          static_cast<int>(Text.size()), nullptr, nullptr);
    (void)Posix;
    return Text;
#else
    (void)WindowsError;
    return Posix;
#endif
}

// The causes the tests meet (the Windows errors by number: ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_DIRECTORY).
inline const std::string NotFound = SystemReason("No such file or directory", 2);
inline const std::string Denied = SystemReason("Permission denied", 5);
inline const std::string IsFolder = SystemReason("Is a directory", 267);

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
    bool BrokenPipeOut = false;           ///< stdout a pipe whose reader is gone (POSIX)
    fs::path OutTo;                       ///< stdout into this file
    std::vector<std::string> Environment; ///< "NAME=VALUE" added
    fs::path WorkingDirectory;            ///< the current folder (else the test's)
#ifdef _WIN32
    std::optional<unsigned> User; ///< POSIX only: a Windows run with it fails
#else
    std::optional<uid_t> User; ///< run as this user and group (needs root)
#endif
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

#ifdef _WIN32
    /// Run with the choices of How; of them, Windows knows Input, OutTo,
    /// WorkingDirectory and Environment (set in this process for the child to
    /// inherit, then put back).
    TRun RunWith(const std::vector<std::string>& Args, const TRunHow& How) const {
        TRun Result;
        if (How.StdinPipe || How.CloseStdin || How.CloseStdout || How.BrokenPipeOut || How.User) {
            ADD_FAILURE() << "this run is POSIX only";
            return Result;
        }
        const fs::path In = Dir / "run.stdin", Err = Dir / "run.stderr";
        const fs::path Out = How.OutTo.empty() ? Dir / "run.stdout" : How.OutTo;
        EXPECT_TRUE(WriteBytesToFile(In.string(), TBytes(How.Input.begin(), How.Input.end())));
        std::vector<std::pair<std::wstring, std::optional<std::wstring>>> Saved;
        for (const std::string& Extra : How.Environment) {
            const std::size_t Equals = Extra.find('=');
            const std::wstring Name = fs::u8path(Extra.substr(0, Equals)).wstring();
            const std::wstring Value = fs::u8path(Extra.substr(Equals + 1)).wstring();
            wchar_t Old[32768];
            const DWORD Length = GetEnvironmentVariableW(Name.c_str(), Old, 32768);
            Saved.emplace_back(Name, Length > 0 ? std::optional<std::wstring>(Old)
                                                : std::optional<std::wstring>());
            SetEnvironmentVariableW(Name.c_str(), Value.c_str());
        }
        SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto Open = [&](const fs::path& Path, bool Write) {
            return CreateFileW(Path.c_str(), Write ? GENERIC_WRITE : GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit,
                               Write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        };
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        Startup.dwFlags = STARTF_USESTDHANDLES;
        Startup.hStdInput = Open(In, false);
        Startup.hStdOutput = Open(Out, true);
        Startup.hStdError = Open(Err, true);
        std::wstring Command = QuotedArgument(MIRED_CLI_PATH);
        for (const std::string& Arg : Args)
            Command += L" " + QuotedArgument(Expand(Arg));
        PROCESS_INFORMATION Process{};
        DWORD Error = 0;
        const bool Started = StartTestProcess(
            Command, How.WorkingDirectory.empty() ? nullptr : How.WorkingDirectory.c_str(), Startup,
            Process, Error);
        for (const HANDLE Handle : {Startup.hStdInput, Startup.hStdOutput, Startup.hStdError})
            CloseHandle(Handle);
        for (const auto& [Name, Value] : Saved)
            SetEnvironmentVariableW(Name.c_str(), Value ? Value->c_str() : nullptr);
        if (!Started) {
            ADD_FAILURE() << "cannot start " << MIRED_CLI_PATH << ": " << Error;
            return Result;
        }
        WaitForSingleObject(Process.hProcess, INFINITE);
        DWORD Code = 0;
        GetExitCodeProcess(Process.hProcess, &Code);
        Result.Status = static_cast<int>(Code);
        CloseHandle(Process.hProcess);
        CloseHandle(Process.hThread);
        if (How.OutTo.empty())
            Result.Out = Text(Out);
        Result.Err = Text(Err);
        return Result;
    }
#else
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
        int Gone[2] = {-1, -1};
        if (How.BrokenPipeOut) {
            if (::pipe2(Gone, O_CLOEXEC) != 0)
                ADD_FAILURE() << "pipe";
            ::close(Gone[0]);
        }
        const int Program = OpenProgramFor(Argv[0], How.User);
        const pid_t Pid = ::fork();
        if (Pid == 0) {
            ::dup2(How.StdinPipe ? Pipe[0] : InFd, 0);
            ::dup2(How.BrokenPipeOut ? Gone[1] : OutFd, 1);
            // As a shell starts a pipeline: SIGPIPE as the system has it.
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(ErrFd, 2);
            if (How.CloseStdin)
                ::close(0);
            if (How.CloseStdout)
                ::close(1);
            if (!How.WorkingDirectory.empty() && ::chdir(How.WorkingDirectory.c_str()) != 0)
                ::_exit(125);
            ExecAs(Program, Argv.data(), Env.data(), How.User);
        }
        if (Program >= 0)
            ::close(Program);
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
        for (const int Fd : {InFd, OutFd, ErrFd, Gone[1]})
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

#endif

    /// Starts mired-cli with Args (expanded) without waiting for it; its
    /// stdout goes into a pipe nobody reads (a few lines fit), its stderr
    /// is the test's.
    std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& Args) const {
        std::vector<std::string> Argv{MIRED_CLI_PATH};
        for (const std::string& Arg : Args)
            Argv.push_back(Expand(Arg));
        return std::make_unique<TChildProcess>(Argv, true);
    }

    /// The file's bytes (none when it cannot be read), through the path
    /// itself, so that a Windows name outside the ANSI code page works too.
    static TBytes Bytes(const fs::path& Path) {
#ifdef _WIN32
        std::ifstream In(Path, std::ios::binary);
        return In ? TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>())
                  : TBytes{};
#else
        return ReadBytesFromFile(Path.string()).value_or(TBytes{});
#endif
    }
    static std::string Text(const fs::path& Path) {
        const TBytes Content = Bytes(Path);
        return std::string(Content.begin(), Content.end());
    }
    void WriteText(const fs::path& Path, const std::string& Content) const {
        ASSERT_TRUE(WriteBytesToFile(Path.string(), TBytes(Content.begin(), Content.end())));
    }
    fs::path BackUp() const {
        return Dir / "savedat.BAK";
    }

    /// The save and its folder as they were set up: nothing written, no backup.
    void ExpectUntouched() const {
        EXPECT_EQ(Bytes(Save), Sample);
        EXPECT_FALSE(fs::exists(BackUp()));
    }
};

} // namespace CliTests
