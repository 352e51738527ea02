/*
 * Starts a program through CreateProcessW, its output on a pipe if asked, and waits for its exit
 * code. The constructor quotes the words into one command line, hands it to StartTestProcess and
 * keeps the process handle and the pipe's read end, which the destructor closes. Read a large
 * output before calling Wait, since a child facing a full pipe blocks and never ends.
 */
#include "child_process.h"

#include <filesystem>

#include <windows.h>

#include <gtest/gtest.h>

#include "start_process_win.h"

bool StartTestProcess(std::wstring Command, const wchar_t* WorkingDirectory, STARTUPINFOW& Startup,
                      PROCESS_INFORMATION& Process, DWORD& Error, DWORD Flags) {
    DWORD Pause = 100;
    for (int Try = 0;; ++Try) {
        // CreateProcessW may write into the command line: a fresh copy each time.
        std::wstring Line = Command;
        if (CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, Flags, nullptr,
                           WorkingDirectory, &Startup, &Process)) {
            Error = 0;
            return true;
        }
        Error = GetLastError();
        // Only ERROR_INTERNAL_ERROR is tried again, up to six starts in all, with pauses of 100,
        // 200, 400, 800 and 1600 ms between them. Other errors return at once, with the code in
        // Error.
        if (Error != ERROR_INTERNAL_ERROR || Try == 5)
            return false;
        Sleep(Pause);
        Pause *= 2;
    }
}

std::wstring QuotedArgument(const std::string& Word) {
    const std::wstring Wide = std::filesystem::u8path(Word).wstring();
    std::wstring Out = L"\"";
    std::size_t Backslashes = 0;
    for (const wchar_t Ch : Wide) {
        if (Ch == L'\\') {
            ++Backslashes;
            continue;
        }
        // Backslashes matter only before a quote: a\"b needs 2 * 1 + 1 = 3 of them there, while
        // those in a\b stay single.
        Out.append(Ch == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
        Backslashes = 0;
        Out += Ch;
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise the last one would
    // escape it.
    Out.append(2 * Backslashes, L'\\');
    return Out + L"\"";
}

TChildProcess::TChildProcess(const std::vector<std::string>& Argv, bool PipeStdout,
                             bool PipeStderr) {
    PipeStdout = PipeStdout || PipeStderr;
    std::wstring Command;
    for (const std::string& Word : Argv)
        Command += (Command.empty() ? L"" : L" ") + QuotedArgument(Word);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    HANDLE Write = nullptr;
    if (PipeStdout) {
        SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE Read = nullptr;
        if (!CreatePipe(&Read, &Write, &Inherit, 0)) {
            ADD_FAILURE() << "CreatePipe: " << GetLastError();
            return;
        }
        // Only the child's end is inherited: the pipe ends with the child.
        SetHandleInformation(Read, HANDLE_FLAG_INHERIT, 0);
        FRead = Read;
        // This flag replaces all three standard handles, so stderr and stdin must be filled in as
        // well.
        Startup.dwFlags = STARTF_USESTDHANDLES;
        Startup.hStdOutput = Write;
        Startup.hStdError = PipeStderr ? Write : GetStdHandle(STD_ERROR_HANDLE);
        Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION Process{};
    DWORD Error = 0;
    const bool Started = StartTestProcess(Command, nullptr, Startup, Process, Error);
    // While this process held the write end, ReadByte would never see the end.
    if (Write != nullptr)
        CloseHandle(Write);
    if (!Started) {
        ADD_FAILURE() << "cannot start " << Argv[0] << ": " << Error;
        return;
    }
    CloseHandle(Process.hThread);
    FProcess = Process.hProcess;
    FPid = Process.dwProcessId;
    FStarted = true;
}

TChildProcess::~TChildProcess() {
    // The 9 becomes the exit code that Wait then reads.
    if (FStarted && !FEnded)
        TerminateProcess(static_cast<HANDLE>(FProcess), 9);
    Wait();
    if (FProcess != nullptr)
        CloseHandle(static_cast<HANDLE>(FProcess));
    if (FRead != nullptr)
        CloseHandle(static_cast<HANDLE>(FRead));
}

int TChildProcess::ReadByte() {
    char Byte = 0;
    DWORD Got = 0;
    if (FRead == nullptr || !ReadFile(static_cast<HANDLE>(FRead), &Byte, 1, &Got, nullptr) ||
        Got != 1)
        return -1;
    // Without the cast a byte 0xFF would come back as -1 and pass for the end.
    return static_cast<unsigned char>(Byte);
}

int TChildProcess::Wait() {
    if (!FStarted || FEnded)
        return FStatus;
    WaitForSingleObject(static_cast<HANDLE>(FProcess), INFINITE);
    DWORD Code = 0;
    GetExitCodeProcess(static_cast<HANDLE>(FProcess), &Code);
    FEnded = true;
    FStatus = static_cast<int>(Code);
    return FStatus;
}
