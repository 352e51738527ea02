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
    // No flush, and written in place: a lost or torn index costs one listing
    // of the folder, nothing more (Newest checks what it reads).
    Folder.RewriteFile(IndexName, reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size());
}

// The list of every version with its size, and the folder's stamp
// (TPrivateFolder::Stamp) as it was when the list was written: while the
// stamp holds, no name in the folder has changed since, and a write takes the
// list from here instead of reading the whole folder. Written in place under
// the folder's lock, no flush; a list that is torn, of another form, or whose
// stamp no longer holds is not taken.
constexpr char ListName[] = "versions";
constexpr char ListHead[] = "mired-versions 1";
constexpr std::size_t MaxListSize = std::size_t(1) << 20;

bool ReadList(TPrivateFolder& Folder, std::vector<TStored>& Versions) {
    Versions.clear();
    std::string Stamp;
    std::vector<std::uint8_t> Bytes;
    if (!Folder.Stamp(Stamp) ||
        Folder.ReadFile(ListName, MaxListSize, Bytes) != TPrivateFolder::TRead::Ok)
        return false;
    // Read in place: a write reads every line of it.
    const char* const Text = reinterpret_cast<const char*>(Bytes.data());
    const std::size_t Size = Bytes.size();
    std::size_t At = 0, End = 0;
    const auto Line = [&] {
        const void* Found = std::memchr(Text + At, '\n', Size - At);
        if (!Found)
            return false;
        End = static_cast<std::size_t>(static_cast<const char*>(Found) - Text);
        return true;
    };
    const auto Is = [&](const std::string& Expected) {
        return End - At == Expected.size() &&
               std::memcmp(Text + At, Expected.data(), End - At) == 0;
    };
    // A run of decimal digits from At to Stop, at most 19 of them.
    const auto Number = [&](std::size_t Stop, std::uint64_t& Value) {
        if (Stop == At || Stop - At > 19)
            return false;
        Value = 0;
        for (std::size_t i = At; i < Stop; ++i) {
            if (Text[i] < '0' || Text[i] > '9')
                return false;
            Value = Value * 10 + static_cast<unsigned>(Text[i] - '0');
        }
        return true;
    };
    std::uint64_t Total = 0;
    if (!Line() || !Is(ListHead) || (At = End + 1, !Line()) || !Is(Stamp) ||
        (At = End + 1, !Line()) || End - At > 6 || !Number(End, Total))
        return false;
    At = End + 1;
    // One more for the version a write adds.
    Versions.reserve(static_cast<std::size_t>(Total) + 1);
    for (std::uint64_t i = 0; i < Total; ++i, At = End + 1) {
        if (!Line())
            return false;
        const void* Tab = std::memchr(Text + At, '\t', End - At);
        TStored Stored;
        if (!Tab ||
            !Number(static_cast<std::size_t>(static_cast<const char*>(Tab) - Text), Stored.Size))
            return false;
        const std::size_t NameAt =
            static_cast<std::size_t>(static_cast<const char*>(Tab) - Text) + 1;
        Stored.Name.assign(Text + NameAt, End - NameAt);
        if (!HistoryNames::ParseVersionName(Stored.Name, Stored.Version) ||
            (Stored.Version.HasSize && Stored.Version.Size != Stored.Size) ||
            (!Versions.empty() && HistoryNames::Newer(Stored.Version, Versions.back().Version)))
            return false;
        Versions.push_back(std::move(Stored));
    }
    // Whole: "end" and nothing after it, so that a list cut short, or one
    // written over a longer one and not yet cut, is not taken.
    return Line() && Is("end") && End + 1 == Size;
}

// Last of a change to the folder, after the index of the newest: what the
// list says must be all there is.
void WriteList(TPrivateFolder& Folder, const std::vector<TStored>& Versions) {
    std::string Body = std::to_string(Versions.size()) + "\n";
    Body.reserve(Versions.size() * 80 + 16);
    for (const TStored& Stored : Versions) {
        Body += std::to_string(Stored.Size);
        Body += '\t';
        Body += Stored.Name;
        Body += '\n';
    }
    Body += "end\n";
    // The first time the list is a new file, which changes the folder's
    // stamp: it is then written again, in place.
    for (int Turn = 0; Turn < 2; ++Turn) {
        std::string Stamp, After;
        if (!Folder.Stamp(Stamp))
            return;
        const std::string Text = std::string(ListHead) + "\n" + Stamp + "\n" + Body;
        if (!Folder.RewriteFile(ListName, reinterpret_cast<const std::uint8_t*>(Text.data()),
                                Text.size()) ||
            !Folder.Stamp(After) || After == Stamp)
            return;
    }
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
    if (!ReadList(Folder, Versions)) {
        std::vector<std::string> Leftovers;
        if (!List(Folder, Versions, &Leftovers))
            return "history: " + Folder.ErrMsg + "; no copy kept";
        // Under the lock no one else writes here: a temporary is a killed
        // program's. (A killed program changed the folder, so its leftovers
        // are found here, where the list's stamp does not hold.)
        for (const std::string& Name : Leftovers)
            Folder.Remove(Name);
    }
    if (OnLoad && !Versions.empty() &&
        HistoryNames::SameLocalDay(Versions.front().Version.Time, Now)) {
        SetNewest(Folder, Versions);
        WriteList(Folder, Versions);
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
    const bool Seen = Same != Versions.end();
    if (Seen) {
        // Seen again: the one copy takes the new time, so that the keep rule
        // counts it as young as it is.
        if (!Folder.Rename(Same->Name, New.Name))
            return "history: " + Folder.ErrMsg;
        Versions.erase(Same);
    }
    // Into its place in the order, which the rest keeps.
    Versions.insert(std::upper_bound(Versions.begin(), Versions.end(), New, ByAge), New);

    // What goes is known before the new version is written, so that the
    // oldest that goes can carry its bytes (TPrivateFolder::WriteFileOver).
    std::vector<HistoryKeep::TKept> Kept;
    Kept.reserve(Versions.size());
    for (const TStored& Stored : Versions) {
        // The rule reads the time and the size alone: no copy of the hash.
        HistoryKeep::TKept Each;
        Each.Name.Time = Stored.Version.Time;
        Each.Name.Counter = Stored.Version.Counter;
        Each.Size = Stored.Size;
        Kept.push_back(std::move(Each));
    }
    const std::vector<std::size_t> Gone = HistoryKeep::ToRemove(Kept, OnLoad ? INT_MAX : Keep, Now);
    // The file of the version at a position of Gone that has none to remove:
    // the new one, beyond the caps at once (a history full of versions dated
    // ahead) and so never written, or the oldest that goes, whose file now
    // holds the new version. Gone is in ascending order: its last is the
    // oldest that goes.
    std::size_t NoFile = Versions.size();
    if (!Seen) {
        const std::size_t NewIndex = static_cast<std::size_t>(
            std::find_if(Versions.begin(), Versions.end(),
                         [&](const TStored& Stored) { return Stored.Name == New.Name; }) -
            Versions.begin());
        if (std::find(Gone.begin(), Gone.end(), NewIndex) != Gone.end()) {
            NoFile = NewIndex;
        } else {
            const bool Over = !Gone.empty();
            const bool Written =
                Over ? Folder.WriteFileOver(Versions[Gone.back()].Name, New.Name, Data, Size, true)
                     : Folder.WriteFile(New.Name, Data, Size, true);
            if (!Written) {
                const bool Disk =
                    Folder.ErrCode == ENOSPC || Folder.ErrCode == EIO || Folder.ErrCode == EFBIG;
                // The folder may have changed (the oldest taken, then the write
                // failed): its list no longer holds.
                Folder.Remove(ListName);
                return "history: cannot keep a copy in " + Folder.Path() +
                       (Disk ? " (the disk is full or failed)"
                             : " (the folder may not be written)");
            }
            if (Over)
                NoFile = Gone.back();
        }
    }
    for (auto It = Gone.rbegin(); It != Gone.rend(); ++It) {
        if (*It != NoFile)
            Folder.Remove(Versions[*It].Name);
        Versions.erase(Versions.begin() + static_cast<std::ptrdiff_t>(*It));
    }
    SetNewest(Folder, Versions);
    WriteList(Folder, Versions);
    return {};
}

} // namespace HistoryStore
