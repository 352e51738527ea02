#include "components/qevbkup.h"

#include <atomic>
#include <new>

#include "components/safe_file.h"

// Choices made here, and why:
//
// - The name rule reads the path byte by byte and steps over the second byte
//   of a double-byte character, because in Shift-JIS that byte may be 0x5C,
//   the backslash (ソ, 表, 能 end in it). Which bytes lead a double-byte
//   character depends on the code page of the paths: only 932 has any. Under
//   UTF-8 every byte of a multi-byte character is 0x80 or above, so none of
//   them can be taken for a separator, dot, colon or wildcard, and no byte
//   needs stepping over.
// - The code page is the system's (SafeFile::SystemCodePage): the codeset of
//   the locale the environment names, or on Windows the ANSI code page.
// - Copies go through SafeFile::CopyOver: the backup (or, for Restore, the
//   save file) is replaced only once the copy is whole and on disk, so a
//   failed backup leaves the previous backup as it was, and a failed restore
//   the save file. A copy onto the source itself is refused as a failure: no
//   backup would exist afterwards, whatever the result said.
// - DeleteBackUp deletes a file (or a symbolic link), never a directory, and
//   its result is not examined.

namespace {

constexpr const char* NoSourceText = "バックアップ対象のファイル名が指定されていません。";
constexpr const char* BackUpFailedText = "バックアップ処理でエラーが発生しました。";
constexpr const char* WildcardText = "ファイル名にワイルドカードが含まれています。";
constexpr const char* NoRestoreTargetText = "復元先のファイル名が指定されていません。";
constexpr const char* NoRestoreSourceText = "復元もとのファイル名が指定されていません。";
constexpr const char* RestoreFailedText = "復元処理でエラーが発生しました。";
constexpr const char* NoDeleteNameText = "削除するファイル名が指定されていません。";
constexpr const char* NoMemoryText = "ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました";

// 0 until the system's code page has been looked up.
std::atomic<int> PathCodePage{0};

std::string Trimmed(const std::string& Text) {
    std::size_t Begin = 0;
    std::size_t End = Text.size();
    while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= 0x20)
        ++Begin;
    while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= 0x20)
        --End;
    return Text.substr(Begin, End - Begin);
}

bool IsLeadByte(unsigned char Byte, int CodePage) {
    return CodePage == 932 && ((Byte >= 0x81 && Byte <= 0x9F) || (Byte >= 0xE0 && Byte <= 0xFC));
}

} // namespace

int GetPathCodePage() {
    int CodePage = PathCodePage.load();
    if (CodePage == 0) {
        int Unset = 0;
        PathCodePage.compare_exchange_strong(Unset, SafeFile::SystemCodePage());
        CodePage = PathCodePage.load();
    }
    return CodePage;
}

void SetPathCodePage(int CodePage) {
    PathCodePage.store(CodePage);
}

TQevBackUpFile::TQevBackUpFile(TComponent* Owner) : TComponent(Owner) {}

bool TQevBackUpFile::BackUp() {
    try {
        const std::string Source = Trimmed(OrgFileName);
        if (Source.empty()) {
            ErrMsg = NoSourceText;
            return false;
        }
        if (Trimmed(BackUpFileName).empty()) {
            BackUpFileName = MakeBackUpFileName(Source);
            if (Trimmed(BackUpFileName).empty())
                return false;
        }
        if (SafeFile::CopyOver(Source, Trimmed(BackUpFileName)) != SafeFile::TStatus::Ok) {
            ErrMsg = BackUpFailedText;
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        ErrMsg = NoMemoryText;
        return false;
    }
}

bool TQevBackUpFile::Restore() {
    try {
        const std::string Target = Trimmed(OrgFileName);
        if (Target.empty()) {
            ErrMsg = NoRestoreTargetText;
            return false;
        }
        const std::string Source = Trimmed(BackUpFileName);
        if (Source.empty()) {
            ErrMsg = NoRestoreSourceText;
            return false;
        }
        if (SafeFile::CopyOver(Source, Target) != SafeFile::TStatus::Ok) {
            ErrMsg = RestoreFailedText;
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        ErrMsg = NoMemoryText;
        return false;
    }
}

bool TQevBackUpFile::DeleteBackUp() {
    try {
        const std::string Name = Trimmed(BackUpFileName);
        if (Name.empty()) {
            ErrMsg = NoDeleteNameText;
            return false;
        }
        SafeFile::RemoveName(Name);
        return true;
    } catch (const std::bad_alloc&) {
        ErrMsg = NoMemoryText;
        return false;
    }
}

std::string TQevBackUpFile::MakeBackUpFileName(const std::string& path) {
    const int CodePage = GetPathCodePage();
    const std::size_t Size = path.size();
    const auto Byte = [&path](std::size_t At) { return static_cast<unsigned char>(path[At]); };

    // The drive: two bytes whose second is a colon (not the trail of a character).
    std::size_t FinalStart = Size >= 2 && Byte(1) == ':' && !IsLeadByte(Byte(0), CodePage) ? 2 : 0;
    for (std::size_t At = FinalStart; At < Size; ++At) {
        if (IsLeadByte(Byte(At), CodePage) && At + 1 < Size)
            ++At;
        else if (Byte(At) == '\\' || Byte(At) == '/')
            FinalStart = At + 1;
    }
    // "." and ".." name directories: they belong to the directory part.
    const std::size_t FinalLength = Size - FinalStart;
    if ((FinalLength == 1 || FinalLength == 2) &&
        path.find_first_not_of('.', FinalStart) == std::string::npos)
        FinalStart = Size;

    std::size_t Dot = Size;
    bool Wildcard = false;
    for (std::size_t At = FinalStart; At < Size; ++At) {
        if (IsLeadByte(Byte(At), CodePage) && At + 1 < Size)
            ++At;
        else if (Byte(At) == '.')
            Dot = At;
        else if (Byte(At) == '*' || Byte(At) == '?')
            Wildcard = true;
    }
    if (Wildcard) {
        ErrMsg = WildcardText;
        return std::string();
    }
    // Drive, directory and base name are the path up to the extension's dot.
    std::string Result = path.substr(0, Dot);
    if (Result.empty())
        Result = "~QEVBKUP";
    return Result + ".BAK";
}
