#include "components/qevbkup.h"

#include <new>

#include "components/blanks.h"
#include "components/path_name.h"
#include "components/safe_file.h"

// Choices made here, and why:
//
// - The backup name follows the path-name rule (components/path_name.h),
//   in the code page of file names.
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

std::string Trimmed(const std::string& Text) {
    return std::string(TrimBlanks(Text));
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
    // A copy in place whose folder could not be synced is a backup all the same.
    if (const SafeFile::TStatus Status = SafeFile::CopyOver(Source, Target, Link);
        Status == SafeFile::TStatus::Ok || Status == SafeFile::TStatus::NotDurable)
        return true;
    Files.ErrMsg = FailedText;
    Files.ErrCode = SafeFile::LastError();
    return false;
}

// The names of a backup: the save's (Source, trimmed) and, when none is
// set, the backup's derived from it into BackUpFileName. False, with the
// failure in ErrMsg, when there is no save's name or no backup's name can be
// derived (MakeBackUpFileName leaves its message).
bool BackUpNames(TQevBackUpFile& Files, std::string& Source) {
    Source = Trimmed(Files.OrgFileName);
    if (Source.empty()) {
        Files.ErrMsg = NoSourceText;
        Files.ErrCode = 0;
        return false;
    }
    if (Trimmed(Files.BackUpFileName).empty()) {
        Files.BackUpFileName = Files.MakeBackUpFileName(Source);
        if (Trimmed(Files.BackUpFileName).empty()) {
            Files.ErrCode = 0;
            return false;
        }
    }
    return true;
}

} // namespace

TQevBackUpFile::TQevBackUpFile(TComponent* Owner) : TComponent(Owner) {}

bool TQevBackUpFile::BackUp() {
    return ReportingNoMemory(ErrMsg, [this] {
        std::string Source;
        if (!BackUpNames(*this, Source))
            return false;
        // The backup's name is ours, derived from the save's: a link found
        // there (planted by anyone who may write the folder) is replaced, never
        // written through.
        return CopyReporting(*this, Source, Trimmed(BackUpFileName), SafeFile::TTargetLink::Replace,
                             BackUpFailedText);
    });
}

bool TQevBackUpFile::StageBackUp() {
    return StageBackUp(SafeFile::NoHandle);
}

bool TQevBackUpFile::StageBackUp(std::intptr_t Held) {
    return ReportingNoMemory(ErrMsg, [this, Held] {
        FStaged.Discard();
        std::string Source;
        if (!BackUpNames(*this, Source))
            return false;
        if (FStaged.Stage(Source, Trimmed(BackUpFileName), Held) == SafeFile::TStatus::Ok)
            return true;
        ErrMsg = BackUpFailedText;
        ErrCode = SafeFile::LastError();
        return false;
    });
}

bool TQevBackUpFile::CommitBackUp() {
    return ReportingNoMemory(ErrMsg, [this] {
        // In place, though perhaps not yet durable: the backup is there.
        if (const SafeFile::TStatus Status = FStaged.Commit();
            Status == SafeFile::TStatus::Ok || Status == SafeFile::TStatus::NotDurable)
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
