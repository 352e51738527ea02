#include "core/history_store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "components/file_lock.h"
#include "components/private_folder.h"
#include "core/history_keep.h"

namespace HistoryStore {

namespace {

using HistoryNames::TVersionName;

// The index of the newest version's name: read at every load, so that the
// question "is there a version of today?" needs no listing of the folder.
constexpr char IndexName[] = "newest";
constexpr std::size_t MaxIndexSize = 256;

// Two processes adding to one save's history take turns; one that cannot
// have its turn within a moment gives up with a warning rather than hold up
// the write it comes before.
constexpr int LockTimeoutMs = 2000;

void SetNewest(TPrivateFolder& Folder, const std::vector<TStored>& Versions) {
    if (Versions.empty()) {
        Folder.Remove(IndexName);
        return;
    }
    const std::string Text = Versions.front().Name + "\n";
    // No flush: a lost index costs one listing of the folder, nothing more.
    Folder.WriteFile(IndexName, reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size(),
                     false);
}

bool SameBytes(TPrivateFolder& Folder, const TStored& Stored, const std::uint8_t* Data,
               std::size_t Size) {
    std::vector<std::uint8_t> Bytes;
    std::string Error;
    return Read(Folder, Stored.Name, Bytes, Error) && Bytes.size() == Size &&
           (Size == 0 || std::memcmp(Bytes.data(), Data, Size) == 0);
}

bool ByAge(const TStored& A, const TStored& B) {
    return HistoryNames::Newer(A.Version, B.Version);
}

} // namespace

bool List(TPrivateFolder& Folder, std::vector<TStored>& Versions,
          std::vector<std::string>* Leftovers) {
    Versions.clear();
    std::vector<std::string> Names;
    if (!Folder.ListFiles(Names))
        return false;
    for (std::string& Name : Names) {
        if (Leftovers && TPrivateFolder::IsTemporary(Name))
            Leftovers->push_back(Name);
        TStored Stored;
        if (!HistoryNames::ParseVersionName(Name, Stored.Version))
            continue;
        Stored.Size = Stored.Version.Size;
        // Only the versions of an older Mired carry no size in their name.
        if (!Stored.Version.HasSize && !Folder.SizeOf(Name, Stored.Size))
            continue;
        Stored.Name = std::move(Name);
        Versions.push_back(std::move(Stored));
    }
    std::sort(Versions.begin(), Versions.end(), ByAge);
    return true;
}

bool Read(TPrivateFolder& Folder, const std::string& Name, std::vector<std::uint8_t>& Bytes,
          std::string& Error) {
    Bytes.clear();
    TVersionName Version;
    const std::string Path = Folder.PathOf(Name);
    if (!HistoryNames::ParseVersionName(Name, Version)) {
        Error = Path + " is no version's name";
        return false;
    }
    if (Folder.ReadFile(Name, MaxCopySize, Bytes) != TPrivateFolder::TRead::Ok) {
        Error = Folder.ErrMsg;
        return false;
    }
    if (Version.HasSize && Bytes.size() != Version.Size) {
        Error = Path + " is damaged: it holds " + std::to_string(Bytes.size()) +
                " bytes, its name says " + std::to_string(Version.Size);
    } else if (HistoryNames::ContentHash(Bytes.data(), Bytes.size()) != Version.Hash) {
        Error = Path + " is damaged: its content does not match the hash in its name";
    } else {
        return true;
    }
    Bytes.clear();
    return false;
}

bool Newest(TPrivateFolder& Folder, TVersionName& Version) {
    std::vector<std::uint8_t> Bytes;
    if (Folder.ReadFile(IndexName, MaxIndexSize, Bytes) != TPrivateFolder::TRead::Ok)
        return false;
    std::string Name(Bytes.begin(), Bytes.end());
    if (!Name.empty() && Name.back() == '\n')
        Name.pop_back();
    // The index may be stale only where a program of another kind (an older
    // Mired) changed the folder; the version it names must still be there.
    std::uint64_t Size = 0;
    return HistoryNames::ParseVersionName(Name, Version) && Folder.SizeOf(Name, Size);
}

std::string Add(TPrivateFolder& Folder, const std::uint8_t* Data, std::size_t Size,
                HistoryNames::TTime Now, bool OnLoad, int Keep) {
    TFileLock Lock;
    if (!Lock.AcquireFolder(Folder, LockTimeoutMs))
        return "history: " + Lock.ErrMsg + "; no copy kept";
    std::vector<TStored> Versions;
    std::vector<std::string> Leftovers;
    if (!List(Folder, Versions, &Leftovers))
        return "history: " + Folder.ErrMsg + "; no copy kept";
    // Under the lock no one else writes here: a temporary is a killed
    // program's.
    for (const std::string& Name : Leftovers)
        Folder.Remove(Name);
    if (OnLoad && !Versions.empty() &&
        HistoryNames::SameLocalDay(Versions.front().Version.Time, Now)) {
        SetNewest(Folder, Versions);
        return {};
    }
    TStored New;
    New.Version.Time = Now;
    New.Version.HasSize = true;
    New.Version.Size = Size;
    New.Version.Hash = HistoryNames::ContentHash(Data, Size);
    New.Size = Size;
    // Named by the time it was kept; a second version in the same
    // microsecond (a clock that stands still or stepped back) takes the next
    // counter, so that no name is ever taken twice.
    for (const TStored& Stored : Versions)
        if (Stored.Version.Time == Now && Stored.Version.Counter >= New.Version.Counter)
            New.Version.Counter = Stored.Version.Counter + 1;
    New.Name = HistoryNames::VersionName(New.Version);

    const auto Same = std::find_if(Versions.begin(), Versions.end(), [&](const TStored& Stored) {
        return Stored.Version.Hash == New.Version.Hash && Stored.Size == Size &&
               SameBytes(Folder, Stored, Data, Size);
    });
    if (Same != Versions.end()) {
        // Seen again: the one copy takes the new time, so that the keep rule
        // counts it as young as it is.
        if (!Folder.Rename(Same->Name, New.Name))
            return "history: " + Folder.ErrMsg;
        *Same = New;
    } else {
        if (!Folder.WriteFile(New.Name, Data, Size, true)) {
            const bool Disk =
                Folder.ErrCode == ENOSPC || Folder.ErrCode == EIO || Folder.ErrCode == EFBIG;
            return "history: cannot keep a copy in " + Folder.Path() +
                   (Disk ? " (the disk is full or failed)" : " (the folder may not be written)");
        }
        Versions.push_back(New);
    }
    std::sort(Versions.begin(), Versions.end(), ByAge);

    std::vector<HistoryKeep::TKept> Kept;
    Kept.reserve(Versions.size());
    for (const TStored& Stored : Versions)
        Kept.push_back({Stored.Version, Stored.Size});
    const std::vector<std::size_t> Gone = HistoryKeep::ToRemove(Kept, OnLoad ? INT_MAX : Keep, Now);
    for (auto It = Gone.rbegin(); It != Gone.rend(); ++It) {
        Folder.Remove(Versions[*It].Name);
        Versions.erase(Versions.begin() + static_cast<std::ptrdiff_t>(*It));
    }
    SetNewest(Folder, Versions);
    return {};
}

} // namespace HistoryStore
