#pragma once

#include <string>

#include <windows.h>

/// The one start of every program the tests start on Windows (the child
/// processes of child_process.h, mired-cli of the CLI fixture, the console
/// tests' programs): CreateProcessW(nullptr, Command, nullptr, nullptr, TRUE,
/// Flags, nullptr, WorkingDirectory, &Startup, &Process).
///
/// Wine, starting many programs at once on few cores, now and then fails a
/// start with ERROR_INTERNAL_ERROR (1359) that a later try does not: the
/// wineserver's reply to the new process came too late. That is no fault of
/// the program under test, so the start is tried again, up to six times in
/// all with growing pauses (0.1 s to 1.6 s). Every other failure stands at
/// once: a missing program, a bad command line, a denied access are the
/// test's to report. False with Error (GetLastError's value) when it did not
/// start.
bool StartTestProcess(std::wstring Command, const wchar_t* WorkingDirectory, STARTUPINFOW& Startup,
                      PROCESS_INFORMATION& Process, DWORD& Error, DWORD Flags = 0);
