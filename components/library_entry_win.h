#pragma once

#ifdef _WIN32

#include <windows.h>

/// Internal to the components on Windows: the entry Name of Module as a
/// function of type TFunction, null when Module is null or has no such
/// entry. For a system library loaded at need (LoadLibraryW), so that a
/// program that never takes the path does not load it at start.
template <class TFunction> TFunction LibraryEntry(HMODULE Module, const char* Name) {
    if (!Module)
        return nullptr;
    // GetProcAddress gives a FARPROC; through the generic function pointer
    // type the cast to the real type is one the compiler takes without a word.
    return reinterpret_cast<TFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(Module, Name)));
}

#endif
