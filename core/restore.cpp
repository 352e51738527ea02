#include "core/restore.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "components/safe_file.h"
#include "components/save_lock.h"

bool ReadCurrentSave(const std::string& FileName, TQevFileDump& Current, bool& Gone) {
    SafeFile::TKind Kind = SafeFile::TKind::Missing;
    std::string Unknown;
    Gone = SafeFile::KindOf(FileName, false, Kind, Unknown) && Kind == SafeFile::TKind::Missing;
    if (Gone)
        return true;
    Current.FileName = FileName;
    return Current.LoadFile(TSaveLock::HeldHandle(FileName));
}

bool ReadVersionImage(const std::string& FileName, const THistory::TVersion& Version,
                      TQevFileDump& Image, std::string& Error) {
    std::vector<std::uint8_t> Bytes;
    return ReadVersionImage(FileName, Version, Image, Error, Bytes);
}

bool ReadVersionImage(const std::string& FileName, const THistory::TVersion& Version,
                      TQevFileDump& Image, std::string& Error, std::vector<std::uint8_t>& Bytes) {
    if (!THistory::Current().ReadVersion(FileName, Version, Bytes, Error))
        return false;
    Image.Offset = 0;
    if (Bytes.size() <= static_cast<std::size_t>(INT32_MAX))
        Image.WriteBlock(Bytes.data(), 0, static_cast<std::int32_t>(Bytes.size()));
    if (static_cast<std::size_t>(Image.GetSize()) != Bytes.size()) {
        Error = Image.ErrMsg;
        return false;
    }
    return true;
}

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
    // Read through the lock's handle: the write step takes its copies and
    // its look at the file from the same one.
    bool Gone = false;
    if (!ReadCurrentSave(FileName, Current, Gone)) {
        Message = Current.ErrMsg;
        ErrCode = Current.ErrCode;
        Cause = TCause::File;
        return Status = TStatus::Refused;
    }
    if (!ReadVersionImage(FileName, Wanted, Version, Message)) {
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
    Result.HistoryWarning = JoinedWarnings(Result.HistoryWarning, Later);
    return Status = TStatus::Restored;
}
