#include "components/path_name.h"

#include <filesystem>
#include <system_error>

#include <windows.h>

#include "components/utf16.h"

// Mired hands every file name to the file layer as UTF-8, which it widens to
// UTF-16 for the system; the ANSI code page (GetACP) never applies to them.
// Taking 932 there would read a UTF-8 byte as the lead of a double-byte
// character and put the backup of a save in a Japanese-named folder beside
// the wrong name.
int SystemCodePage() {
    return 65001;
}

namespace {

// "\\?\C:\x" is "C:\x", "\\?\UNC\server\share" is "\\server\share".
std::wstring WithoutPrefix(const std::wstring& Path) {
    if (Path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + Path.substr(8);
    if (Path.rfind(L"\\\\?\\", 0) == 0 && Path.size() >= 6 && Path[5] == L':')
        return Path.substr(4);
    return Path;
}

// The final path of an existing file or folder, as the system resolves it.
bool FinalPath(const std::wstring& Path, std::wstring& Final) {
    const HANDLE Handle =
        ::CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        return false;
    std::wstring Text(512, L'\0');
    DWORD Length = ::GetFinalPathNameByHandleW(Handle, Text.data(), static_cast<DWORD>(Text.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (Length >= Text.size()) {
        Text.resize(Length + 1);
        Length = ::GetFinalPathNameByHandleW(Handle, Text.data(), static_cast<DWORD>(Text.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    ::CloseHandle(Handle);
    if (Length == 0 || Length >= Text.size())
        return false;
    Text.resize(Length);
    Final = WithoutPrefix(Text);
    return true;
}

// Absolute's longest existing head resolved by the system, the rest (names
// not there yet) as given.
std::wstring Resolved(const std::filesystem::path& Absolute) {
    std::filesystem::path Head = Absolute;
    std::filesystem::path Tail;
    for (int Steps = 0; Steps < 4096; ++Steps) {
        std::wstring Final;
        if (FinalPath(Head.wstring(), Final))
            return (std::filesystem::path(Final) / Tail).lexically_normal().wstring();
        if (!Head.has_relative_path())
            break;
        Tail = Head.filename() / Tail;
        Head = Head.parent_path();
    }
    return Absolute.wstring();
}

} // namespace

bool ResolvePath(const std::string& Path, std::string& Resolved, std::string& ErrMsg) {
    namespace fs = std::filesystem;
    Resolved = Path;
    std::wstring Wide;
    if (!Widen(Path, Wide)) {
        ErrMsg = "cannot resolve " + Path + ": the name is no UTF-8";
        return false;
    }
    std::error_code Error;
    const fs::path Absolute = fs::absolute(fs::path(WithoutPrefix(Wide)), Error).lexically_normal();
    std::string Text;
    if (!Error && Narrow(::Resolved(Absolute), Text)) {
        // A trailing separator names the same folder.
        while (Text.size() > 3 && (Text.back() == '\\' || Text.back() == '/'))
            Text.pop_back();
        Resolved = Text;
        return true;
    }
    ErrMsg = "cannot resolve " + Path + ": " +
             (Error ? Error.message() : std::string("the name is no UTF-16"));
    return false;
}

std::string NameIdentity(const std::string& Resolved) {
    std::wstring Wide;
    if (!Widen(Resolved, Wide) || Wide.empty())
        return Resolved;
    // As NTFS compares names: each UTF-16 unit in upper case, no locale's
    // rules (the invariant one), nothing composed or decomposed.
    std::wstring Upper(Wide.size(), L'\0');
    const int Length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, Wide.c_str(),
                                       static_cast<int>(Wide.size()), Upper.data(),
                                       static_cast<int>(Upper.size()), nullptr, nullptr, 0);
    std::string Text;
    if (Length <= 0 || !Narrow(Upper.substr(0, static_cast<std::size_t>(Length)), Text))
        return Resolved;
    return Text;
}
