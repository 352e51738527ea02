#include "components/qevbkup.h"

#include <atomic>
#include <new>

#include "components/blanks.h"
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
// - A Shift-JIS lead byte swallows the byte after it only when that byte can
//   end a character (0x40-0x7E, 0x80-0xFC): under a Shift-JIS locale a UTF-8
//   folder name may end in a lead byte, and taking the '/' after it for a
//   trail byte would put the backup in another folder, over another file.
// - The code page is the system's (SafeFile::SystemCodePage): the codeset of
//   the locale the environment names, or on Windows the ANSI code page.
// - Copies go through SafeFile::CopyOver: the backup (or, for Restore, the
//   save file) is replaced only once the copy is whole and on disk, so a
//   failed backup leaves the previous backup as it was, and a failed restore
//   the save file. The backup's name is derived by us, so a symbolic link at
//   it is replaced, not followed: in a folder others may write, a planted
//   link would otherwise have the save's bytes written over any file of the
//   user's. Restore's target is the save, whose link is the user's own. A
//   copy onto the source itself is refused as a failure: no backup would
//   exist afterwards, whatever the result said.
// - The write of a save stages its backup (StageBackUp) and commits it only
//   once the save is written: a save that is refused must not cost the user
//   the backup of the write before. Staging first keeps the order a crash
//   sees: the copy of the old file is whole before the save is touched.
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
    return std::string(TrimBlanks(Text));
}

bool IsLeadByte(unsigned char Byte, int CodePage) {
    return CodePage == 932 && ((Byte >= 0x81 && Byte <= 0x9F) || (Byte >= 0xE0 && Byte <= 0xFC));
}

bool IsTrailByte(unsigned char Byte) {
    return (Byte >= 0x40 && Byte <= 0x7E) || (Byte >= 0x80 && Byte <= 0xFC);
}

// Whether the byte at At and the one after it make one double-byte character.
// A lead byte followed by a byte that can never end a character of code page
// 932 ('/', '.', ':', a UTF-8 byte 0xFD-0xFF, the end) stands alone, so that
// the byte after it keeps its meaning: a UTF-8 folder name read as Shift-JIS
// must not swallow the separator that ends it.
bool IsDoubleByte(const std::string& Path, std::size_t At, int CodePage) {
    return At + 1 < Path.size() && IsLeadByte(static_cast<unsigned char>(Path[At]), CodePage) &&
           IsTrailByte(static_cast<unsigned char>(Path[At + 1]));
}

// Runs Body, which reports its own failures in ErrMsg; running out of
// memory on the way is a failure too, with the memory message.
template <class TBody> bool ReportingNoMemory(std::string& ErrMsg, TBody Body) {
    try {
        return Body();
    } catch (const std::bad_alloc&) {
        ErrMsg = NoMemoryText;
        return false;
    }
}

// The copy of BackUp or Restore: a failed one leaves FailedText and its cause.
bool CopyReporting(TQevBackUpFile& Files, const std::string& Source, const std::string& Target,
                   SafeFile::TTargetLink Link, const char* FailedText) {
    if (SafeFile::CopyOver(Source, Target, Link) == SafeFile::TStatus::Ok)
        return true;
    Files.ErrMsg = FailedText;
    Files.ErrCode = SafeFile::LastError();
    return false;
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
    return ReportingNoMemory(ErrMsg, [this] {
        const std::string Source = Trimmed(OrgFileName);
        if (Source.empty()) {
            ErrMsg = NoSourceText;
            ErrCode = 0;
            return false;
        }
        if (Trimmed(BackUpFileName).empty()) {
            BackUpFileName = MakeBackUpFileName(Source);
            if (Trimmed(BackUpFileName).empty()) {
                ErrCode = 0;
                return false;
            }
        }
        // The backup's name is ours, derived from the save's: a link found
        // there (planted by anyone who may write the folder) is replaced, never
        // written through.
        return CopyReporting(*this, Source, Trimmed(BackUpFileName), SafeFile::TTargetLink::Replace,
                             BackUpFailedText);
    });
}

bool TQevBackUpFile::StageBackUp() {
    return ReportingNoMemory(ErrMsg, [this] {
        FStaged.Discard();
        const std::string Source = Trimmed(OrgFileName);
        if (Source.empty()) {
            ErrMsg = NoSourceText;
            ErrCode = 0;
            return false;
        }
        if (Trimmed(BackUpFileName).empty()) {
            BackUpFileName = MakeBackUpFileName(Source);
            if (Trimmed(BackUpFileName).empty()) {
                ErrCode = 0;
                return false;
            }
        }
        if (FStaged.Stage(Source, Trimmed(BackUpFileName)) == SafeFile::TStatus::Ok)
            return true;
        ErrMsg = BackUpFailedText;
        ErrCode = SafeFile::LastError();
        return false;
    });
}

bool TQevBackUpFile::CommitBackUp() {
    return ReportingNoMemory(ErrMsg, [this] {
        if (FStaged.Commit() == SafeFile::TStatus::Ok)
            return true;
        ErrMsg = BackUpFailedText;
        ErrCode = SafeFile::LastError();
        return false;
    });
}

void TQevBackUpFile::DiscardBackUp() noexcept {
    FStaged.Discard();
}

bool TQevBackUpFile::Restore() {
    return ReportingNoMemory(ErrMsg, [this] {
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
        return CopyReporting(*this, Source, Target, SafeFile::TTargetLink::Follow,
                             RestoreFailedText);
    });
}

bool TQevBackUpFile::DeleteBackUp() {
    return ReportingNoMemory(ErrMsg, [this] {
        const std::string Name = Trimmed(BackUpFileName);
        if (Name.empty()) {
            ErrMsg = NoDeleteNameText;
            return false;
        }
        SafeFile::RemoveName(Name);
        return true;
    });
}

TPathName SplitPathName(const std::string& Path, int CodePage) {
    const std::size_t Size = Path.size();
    const auto Byte = [&Path](std::size_t At) { return static_cast<unsigned char>(Path[At]); };

    // The drive: two bytes whose second is a colon (not the trail of a character).
    std::size_t NameStart = Size >= 2 && Byte(1) == ':' && !IsDoubleByte(Path, 0, CodePage) ? 2 : 0;
    for (std::size_t At = NameStart; At < Size; ++At) {
        if (IsDoubleByte(Path, At, CodePage))
            ++At;
        else if (Byte(At) == '\\' || Byte(At) == '/')
            NameStart = At + 1;
    }
    // "." and ".." name directories: they belong to the directory part.
    const std::size_t NameLength = Size - NameStart;
    if ((NameLength == 1 || NameLength == 2) &&
        Path.find_first_not_of('.', NameStart) == std::string::npos)
        NameStart = Size;

    TPathName Parts{NameStart, Size, false};
    for (std::size_t At = NameStart; At < Size; ++At) {
        if (IsDoubleByte(Path, At, CodePage))
            ++At;
        else if (Byte(At) == '.')
            Parts.Dot = At;
        else if (Byte(At) == '*' || Byte(At) == '?')
            Parts.Wildcard = true;
    }
    return Parts;
}

std::string ChangeFileExt(const std::string& Path, const std::string& Extension) {
    return Path.substr(0, SplitPathName(Path, GetPathCodePage()).Dot) + Extension;
}

std::string TQevBackUpFile::MakeBackUpFileName(const std::string& path) {
    const TPathName Parts = SplitPathName(path, GetPathCodePage());
    if (Parts.Wildcard) {
        ErrMsg = WildcardText;
        return std::string();
    }
    // Drive, directory and base name are the path up to the extension's dot.
    std::string Result = path.substr(0, Parts.Dot);
    if (Result.empty())
        Result = "~QEVBKUP";
    return Result + ".BAK";
}
