#include "components/known_folder.h"

#include <filesystem>
#include <string>

#include <windows.h>

#include "components/library_entry_win.h"
#include "components/utf16.h"

// %LOCALAPPDATA% first, when it names an absolute folder, as XDG_DATA_HOME on
// POSIX: Windows sets it to the known folder for every process, so nothing
// changes for a user, and a program (a test, a portable setup) can point the
// data elsewhere with the variable a Windows user knows. Only when it is
// unset or relative is the shell asked, and shell32 is loaded then and not
// before: the programs do not import it at start (its load pulls in much of
// the shell for nothing).

namespace KnownFolder {

namespace {

std::string Utf8(const std::wstring& Wide) {
    std::string Text;
    return Narrow(Wide, Text) ? Text : std::string();
}

// FOLDERID_LocalAppData, written out so that no import library is needed.
constexpr GUID LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

std::string FromShell() {
    using TGetKnownFolderPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
    using TFree = void(WINAPI*)(void*);
    const HMODULE Shell = ::LoadLibraryW(L"shell32.dll");
    const HMODULE Com = ::LoadLibraryW(L"ole32.dll");
    std::string Folder;
    const auto Get = LibraryEntry<TGetKnownFolderPath>(Shell, "SHGetKnownFolderPath");
    const auto Free = LibraryEntry<TFree>(Com, "CoTaskMemFree");
    PWSTR Wide = nullptr;
    if (Get && Free && Get(LocalAppData, 0, nullptr, &Wide) == S_OK && Wide)
        Folder = Utf8(Wide);
    if (Wide && Free)
        Free(Wide);
    if (Com)
        ::FreeLibrary(Com);
    if (Shell)
        ::FreeLibrary(Shell);
    return Folder;
}

} // namespace

std::string PortableFolder() {
    std::wstring Program(32768, L'\0');
    const DWORD Length =
        ::GetModuleFileNameW(nullptr, Program.data(), static_cast<DWORD>(Program.size()));
    if (Length == 0 || Length >= Program.size())
        return {};
    Program.resize(Length);
    const std::filesystem::path Folder = std::filesystem::path(Program).parent_path();
    const DWORD Marker = ::GetFileAttributesW((Folder / L"portable.txt").c_str());
    if (Marker == INVALID_FILE_ATTRIBUTES || (Marker & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {};
    return Utf8((Folder / L"data").wstring());
}

std::string UserDataFolder(std::string* Reason) {
    // A portable copy keeps its data beside itself, whatever the environment.
    if (std::string Portable = PortableFolder(); !Portable.empty())
        return Portable;
    // The process's own environment, which children inherit and _putenv
    // changes too.
    std::wstring Local(32768, L'\0');
    const DWORD Length =
        ::GetEnvironmentVariableW(L"LOCALAPPDATA", Local.data(), static_cast<DWORD>(Local.size()));
    if (Length > 0 && Length < Local.size()) {
        Local.resize(Length);
        if (std::filesystem::path(Local).is_absolute())
            return Utf8(Local);
    }
    std::string Folder = FromShell();
    if (Folder.empty() && Reason)
        *Reason = "neither LOCALAPPDATA nor the local application data folder is known";
    return Folder;
}

std::string Join(const std::string& Folder, const std::string& Name) {
    if (!Folder.empty() && (Folder.back() == '\\' || Folder.back() == '/'))
        return Folder + Name;
    return Folder + "\\" + Name;
}

} // namespace KnownFolder
