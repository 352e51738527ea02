// mired-cli.exe and mired.exe writing to a console window, as in cmd: the
// console's own screen must hold the Japanese text, not one replacement
// character per byte. And paths that begin with / or \, which are no options.
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "row_name.h"
#include "start_process_win.h"

namespace CliTests {
namespace {

// A console of the test's own, made for one test and given up after it; a
// program started with its handles writes into its screen buffer.
class TConsole {
public:
    TConsole() {
        ::FreeConsole();
        if (!::AllocConsole())
            return;
        SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        FOut =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit, OPEN_EXISTING, 0, nullptr);
        FIn =
            ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &Inherit, OPEN_EXISTING, 0, nullptr);
    }
    ~TConsole() {
        for (const HANDLE Handle : {FOut, FIn})
            if (Handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(Handle);
        ::FreeConsole();
    }
    bool Ready() const { return FOut != INVALID_HANDLE_VALUE && FIn != INVALID_HANDLE_VALUE; }

    /// Runs Command with the console as stdin, stdout and stderr (or, when
    /// NoHandles, with no standard handles at all, as a windowed program
    /// started from cmd has them); its exit status.
    int Run(std::wstring Command, bool NoHandles = false) const {
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        if (!NoHandles) {
            Startup.dwFlags = STARTF_USESTDHANDLES;
            Startup.hStdInput = FIn;
            Startup.hStdOutput = FOut;
            Startup.hStdError = FOut;
        }
        PROCESS_INFORMATION Process{};
        DWORD Error = 0;
        if (!StartTestProcess(Command, nullptr, Startup, Process, Error))
            return -1;
        ::WaitForSingleObject(Process.hProcess, INFINITE);
        DWORD Code = 0;
        ::GetExitCodeProcess(Process.hProcess, &Code);
        ::CloseHandle(Process.hProcess);
        ::CloseHandle(Process.hThread);
        return static_cast<int>(Code);
    }

    /// Every character of the screen buffer, row after row.
    std::wstring Screen() const {
        CONSOLE_SCREEN_BUFFER_INFO Info{};
        if (!::GetConsoleScreenBufferInfo(FOut, &Info))
            return {};
        const DWORD Cells = static_cast<DWORD>(Info.dwSize.X) * static_cast<DWORD>(Info.dwSize.Y);
        std::wstring Text(Cells, L' ');
        DWORD Read = 0;
        ::ReadConsoleOutputCharacterW(FOut, Text.data(), Cells, COORD{0, 0}, &Read);
        Text.resize(Read);
        return Text;
    }

private:
    HANDLE FOut = INVALID_HANDLE_VALUE;
    HANDLE FIn = INVALID_HANDLE_VALUE;
};

std::wstring Wide(const std::string& Utf8) {
    return fs::u8path(Utf8).wstring();
}

// The screen for a failure's message, its rows' trailing blanks dropped.
std::string Shown(const std::wstring& Screen) {
    std::string Text;
    for (const wchar_t Ch : Screen)
        Text += Ch >= 0xD800 && Ch <= 0xDFFF ? std::string("?")
                                             : fs::path(std::wstring(1, Ch)).u8string();
    std::string Squeezed;
    for (std::size_t At = 0; At < Text.size(); ++At)
        if (Text[At] != ' ' || (At + 1 < Text.size() && Text[At + 1] != ' '))
            Squeezed += Text[At];
    return Squeezed;
}

class ConsoleTest : public CliTest {};

TEST_F(ConsoleTest, ShowsTheNamesAsTheyAre) {
    const TConsole Console;
    ASSERT_TRUE(Console.Ready()) << "no console could be made";
    EXPECT_EQ(Console.Run(QuotedArgument(MIRED_CLI_PATH) + L" list countries " +
                          QuotedArgument(Save.u8string())),
              0);
    const std::wstring Screen = Console.Screen();
    EXPECT_NE(Screen.find(Wide("表川")), std::wstring::npos) << "the first country's name";
    EXPECT_NE(Screen.find(Wide("ソラ国")), std::wstring::npos);
    EXPECT_EQ(Screen.find(L'\xFFFD'), std::wstring::npos) << "a replacement character";
}

TEST_F(ConsoleTest, ShowsAMessageAsItIs) {
    const TConsole Console;
    ASSERT_TRUE(Console.Ready()) << "no console could be made";
    EXPECT_EQ(Console.Run(QuotedArgument(MIRED_CLI_PATH) + L" list countries " +
                          QuotedArgument((Dir / fs::u8path("ない.tvk")).u8string())),
              1);
    const std::wstring Screen = Console.Screen();
    EXPECT_NE(Screen.find(Wide("ない.tvk")), std::wstring::npos)
        << "the file's name in: " << Shown(Screen);
    EXPECT_EQ(Screen.find(L'\xFFFD'), std::wstring::npos) << "a replacement character";
}

// A name with an unpaired surrogate has no UTF-8 form: replacing it would
// name another file, so it is refused before anything is read.
TEST_F(ConsoleTest, RefusesAnArgumentThatIsNoText) {
    const TConsole Console;
    ASSERT_TRUE(Console.Ready()) << "no console could be made";
    EXPECT_EQ(Console.Run(QuotedArgument(MIRED_CLI_PATH) + L" list countries a" +
                          static_cast<wchar_t>(0xD800) + L".tvk"),
              2);
    EXPECT_NE(Console.Screen().find(L"mired-cli: argument 3 is no Unicode text"),
              std::wstring::npos)
        << Shown(Console.Screen());
}

#ifdef MIRED_GUI_PATH
// mired.exe has no console of its own: started from one, it writes there.
TEST_F(ConsoleTest, WindowedProgramAnswersInTheConsoleItWasStartedFrom) {
    const TConsole Console;
    ASSERT_TRUE(Console.Ready()) << "no console could be made";
    EXPECT_EQ(Console.Run(QuotedArgument(MIRED_GUI_PATH) + L" --help", true), 0);
    const std::wstring Screen = Console.Screen();
    EXPECT_NE(Screen.find(L"Usage: mired"), std::wstring::npos);
    EXPECT_NE(Screen.find(Wide("ファイル読み込み")), std::wstring::npos);
    EXPECT_EQ(Screen.find(L'\xFFFD'), std::wstring::npos) << "a replacement character";
}
#endif

// ---- only - and -- begin an option ----

struct TRootedCase {
    const char* Name;
    char Separator;
};
void PrintTo(const TRootedCase& Case, std::ostream* Os) {
    *Os << Case.Name;
}

// The save's path as it begins with Separator: under Wine, where / begins a
// path of the build machine (Z:), the save's own there for '/'; elsewhere
// its path without the drive, read on the drive of the current folder.
std::string RootedPath(const fs::path& Path, char Separator) {
    using TUnixName = char*(__cdecl*)(const wchar_t*);
    const FARPROC Proc =
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
    if (Separator == '/' && Proc != nullptr) {
        char* Unix = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(Proc))(Path.c_str());
        const std::string Name = Unix != nullptr ? Unix : "";
        ::HeapFree(::GetProcessHeap(), 0, Unix);
        return Name;
    }
    std::string Rooted = Path.u8string().substr(2);
    for (char& Ch : Rooted)
        if (Ch == '\\')
            Ch = Separator;
    return Rooted;
}

class RootedPathTest : public CliTest, public testing::WithParamInterface<TRootedCase> {};

// The argument parser must not take /… or \… for a Windows-style option.
TEST_P(RootedPathTest, IsAPathNotAnOption) {
    const std::string Rooted = RootedPath(Save, GetParam().Separator);
    ASSERT_EQ(Rooted.substr(0, 1), std::string(1, GetParam().Separator));
    TRunHow How;
    How.WorkingDirectory = Dir;
    const TRun Result = RunWith({"list", "countries", Rooted}, How);
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Lines(Result.Out).size(), 38u);
}

INSTANTIATE_TEST_SUITE_P(Paths, RootedPathTest,
                         testing::Values(TRootedCase{"Slash", '/'}, TRootedCase{"Backslash", '\\'}),
                         RowName);

} // namespace
} // namespace CliTests
