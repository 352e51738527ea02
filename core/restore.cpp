#include "core/restore.h"

#include <vector>

#include "components/safe_file.h"
#include "components/save_lock.h"

TRestore::TStatus TRestore::Run(const std::string& FileName, const THistory::TVersion& Wanted,
                                const TOptions& Options, TQevBackUpFile& BackUpFile) {
    Message.clear();
    ErrCode = 0;
    WasGone = false;
    Cause = TCause::None;
    TSaveLock Lock;
    if (!Options.DryRun && !Lock.Acquire(FileName, Options.LockTimeoutMs)) {
        Message = Lock.ErrMsg;
        Cause = TCause::Lock;
        return Status = TStatus::Refused;
    }
    // A link there, even one that leads nowhere, is no save that is gone: the
    // load reports what it finds.
    SafeFile::TKind Kind = SafeFile::TKind::Missing;
    std::string Unknown;
    const bool Gone =
        SafeFile::KindOf(FileName, false, Kind, Unknown) && Kind == SafeFile::TKind::Missing;
    if (!Gone) {
        Current.FileName = FileName;
        if (!Current.LoadFile()) {
            Message = Current.ErrMsg;
            ErrCode = Current.ErrCode;
            Cause = TCause::File;
            return Status = TStatus::Refused;
        }
    }
    std::vector<std::uint8_t> Bytes;
    if (!THistory::Current().ReadVersion(FileName, Wanted, Bytes, Message)) {
        Cause = TCause::Version;
        return Status = TStatus::Refused;
    }
    // The image is filled from the bytes that were checked, not read again.
    Version.Offset = 0;
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Version.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
    if (static_cast<std::size_t>(Version.GetSize()) != Bytes.size()) {
        Message = Version.ErrMsg;
        Cause = TCause::Version;
        return Status = TStatus::Refused;
    }
    Differences = CompareSaves(Current, Version);
    if (!Differences.Any())
        return Status = TStatus::Same;
    if (Options.DryRun)
        return Status = TStatus::Checked;
    // A save that is gone has nothing to back up, and its backup cannot be
    // asked for.
    WasGone = Gone;
    THistory& History = THistory::Current();
    {
        // The version written back makes no room for the file it replaces,
        // and stays until the save holding its bytes is written.
        const THistory::TSpare Spare(History, FileName, Wanted.Name);
        Result = BackUpAndSave(Version, BackUpFile, FileName,
                               Gone ? TBackUpPolicy::Skip : Options.Policy);
    }
    if (!Result.Saved)
        return Status = TStatus::Failed;
    const std::string Later = History.LetGo(FileName);
    Result.HistoryWarning += (Result.HistoryWarning.empty() || Later.empty() ? "" : "\n") + Later;
    return Status = TStatus::Restored;
}
