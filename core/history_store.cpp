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

// The list of every version with its size, so that a write needs not read
// the whole folder. It is provably whole and current, or it is not taken:
// - whole: written to a temporary, flushed and renamed into place, and its
//   body carries its own checksum and ends in "end";
// - current against Mired's own changes: every change to the folder, under
//   its lock, first removes the list and makes that reach the disk, and the
//   list is written anew (after the folder's names reached the disk) only
//   once the change is done, so that a run killed or a power cut in between
//   leaves no list at all;
// - current against changes by hand: it names the folder's stamp
//   (TPrivateFolder::Stamp) as it was after the list's own rename, written
//   in place into the renamed list; a list whose stamp no longer holds is
//   not taken. Where the folder's times are whole seconds (ext4 with small
//   inodes, FAT) a change in the same second keeps the stamp, so there no
//   list is taken at all.
constexpr char ListName[] = "versions";
constexpr char ListHead[] = "mired-versions 2";
// Where the stamp goes until it can be known.
constexpr char NoStamp[] = "-";
constexpr std::size_t MaxListSize = std::size_t(1) << 20;

// Whether the folder's stamp shows both its times in whole seconds.
bool WholeSeconds(const std::string& Stamp) {
    // "dev:ino ctime.nsec mtime.nsec size links"
    std::size_t Fields = 0, At = 0;
    for (std::size_t Space; Fields < 3 && (Space = Stamp.find(' ', At)) != std::string::npos;
         At = Space + 1, ++Fields)
        if (Fields > 0 && Stamp.compare(Space - 2, 2, ".0") != 0)
            return false;
    return Fields == 3;
}

bool ReadList(TPrivateFolder& Folder, std::vector<TStored>& Versions) {
    Versions.clear();
    std::string Stamp;
    std::vector<std::uint8_t> Bytes;
    if (!Folder.Stamp(Stamp) || WholeSeconds(Stamp) ||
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
    if (!Line() || !Is(ListHead) || (At = End + 1, !Line()) || !Is(Stamp) ||
        (At = End + 1, !Line()))
        return false;
    // The checksum of everything after its line.
    const std::string Sum(Text + At, End - At);
    At = End + 1;
    if (Sum != HistoryNames::ContentHash(Bytes.data() + At, Size - At))
        return false;
    std::uint64_t Total = 0;
    if (!Line() || End - At > 6 || !Number(End, Total))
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
    // Whole: "end" and nothing after it.
    return Line() && Is("end") && End + 1 == Size;
}

// Before the first change to the folder: the list goes, and its going
// reaches the disk before the change can. False (Folder.ErrMsg says why)
// when that cannot be made sure of: then nothing may change.
bool Spoil(TPrivateFolder& Folder, bool& Spoiled) {
    std::string Stamp;
    if (Spoiled || !Folder.Stamp(Stamp))
        return Spoiled = true;
    if (!Folder.Remove(ListName) && Folder.ErrCode != ENOENT)
        return false;
    return Spoiled = Folder.Sync();
}

// Last of a change to the folder, after the index of the newest: what the
// list says must be all there is. The change's names reach the disk first.
void WriteList(TPrivateFolder& Folder, const std::vector<TStored>& Versions) {
    // The list carries no kinds: with a link among the versions the next
    // write reads the folder.
    if (std::any_of(Versions.begin(), Versions.end(), [](const TStored& S) { return S.Link; }))
        return;
    std::string Before;
    if (!Folder.Stamp(Before) || WholeSeconds(Before) || !Folder.Sync())
        return;
    std::string Body = std::to_string(Versions.size()) + "\n";
    Body.reserve(Versions.size() * 80 + 16);
    for (const TStored& Stored : Versions) {
        Body += std::to_string(Stored.Size);
        Body += '\t';
        Body += Stored.Name;
        Body += '\n';
    }
    Body += "end\n";
    const std::string Sum =
        HistoryNames::ContentHash(reinterpret_cast<const std::uint8_t*>(Body.data()), Body.size());
    const auto Text = [&](const std::string& Stamp) {
        return std::string(ListHead) + "\n" + Stamp + "\n" + Sum + "\n" + Body;
    };
    // Whole first, under no stamp: the rename changes the folder's stamp,
    // which is only then known.
    const std::string Unstamped = Text(NoStamp);
    std::string After;
    if (!Folder.WriteFile(ListName, reinterpret_cast<const std::uint8_t*>(Unstamped.data()),
                          Unstamped.size(), true) ||
        !Folder.Stamp(After))
        return;
    // In place, no flush: a rewrite torn or lost leaves a stamp that does not
    // hold or a body that fails its checksum, and the next write reads the
    // folder.
    const std::string Stamped = Text(After);
    std::string Still;
    if (Folder.RewriteFile(ListName, reinterpret_cast<const std::uint8_t*>(Stamped.data()),
                           Stamped.size()) &&
        (!Folder.Stamp(Still) || Still != After))
        Folder.Remove(ListName); // written anew after all (a link was there): not current
}

enum class TCompare { Same, Differs, Unreadable };

// Whether the version Stored holds the Size bytes at Data. One damaged, a
// link or no file of the user's holds no copy of them; one that cannot be
// read (an I/O error) may hold them (Error then says why).
TCompare Compare(TPrivateFolder& Folder, const TStored& Stored, const std::uint8_t* Data,
                 std::size_t Size, std::string& Error) {
    std::vector<std::uint8_t> Bytes;
    switch (Folder.ReadFile(Stored.Name, MaxCopySize, Bytes)) {
    case TPrivateFolder::TRead::Ok:
        return Bytes.size() == Size && (Size == 0 || std::memcmp(Bytes.data(), Data, Size) == 0)
                   ? TCompare::Same
                   : TCompare::Differs;
    case TPrivateFolder::TRead::Failed:
        Error = Folder.ErrMsg;
        return TCompare::Unreadable;
    default:
        return TCompare::Differs;
    }
}

bool ByAge(const TStored& A, const TStored& B) {
    return HistoryNames::Newer(A.Version, B.Version);
}

} // namespace

bool List(TPrivateFolder& Folder, std::vector<TStored>& Versions,
          std::vector<std::string>* Leftovers) {
    Versions.clear();
    std::vector<std::string> Names, Links;
    if (!Folder.ListFiles(Names, &Links))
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
    // A link in a version's place is no version, but passing over it would
    // make one vanish from every list without a word.
    for (std::string& Name : Links) {
        TStored Stored;
        if (!HistoryNames::ParseVersionName(Name, Stored.Version))
            continue;
        Stored.Link = true;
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
        Error = Folder.ErrCode == ELOOP ? Path + " is a symbolic link, which is not followed"
                                        : Folder.ErrMsg;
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

namespace {

// The room a file of Bytes takes: whole blocks of the common 4 KiB.
std::uint64_t Blocks(std::uint64_t Bytes) {
    return (Bytes + 4095) / 4096 * 4096;
}

// What the folder's inodes, extents and names may take beside the files.
constexpr std::uint64_t Slack = 16 * 1024;

// The versions as they are under the folder's lock: from the list while it
// holds, else from the folder, whose leftover temporaries are then noted.
struct TState {
    std::vector<TStored> Versions;
    std::vector<std::string> Leftovers;
    bool FromList = false;
    bool Spoiled = false;
};

bool Load(TPrivateFolder& Folder, TState& State) {
    State.FromList = ReadList(Folder, State.Versions);
    return State.FromList || List(Folder, State.Versions, &State.Leftovers);
}

// The first change: the list goes, then what a killed program left. Under
// the lock no one else writes here, so a temporary is a killed program's (a
// killed program changed the folder, so no list was there to take).
bool BeginChange(TPrivateFolder& Folder, TState& State) {
    if (!Spoil(Folder, State.Spoiled))
        return false;
    for (const std::string& Name : State.Leftovers)
        Folder.Remove(Name);
    State.Leftovers.clear();
    return true;
}

std::string CannotChange(TPrivateFolder& Folder) {
    return "history: " + Folder.ErrMsg + "; no copy kept";
}

// Removes the versions at the positions Gone (ascending) but NoFile, whose
// file is no more there, and ends the change with the index and the list.
void Finish(TPrivateFolder& Folder, std::vector<TStored>& Versions,
            const std::vector<std::size_t>& Gone, std::size_t NoFile) {
    for (auto It = Gone.rbegin(); It != Gone.rend(); ++It) {
        // A version that could not be removed is still there: it stays in the
        // list, which must name what the folder holds, and the next change
        // tries again.
        if (*It != NoFile && !Folder.Remove(Versions[*It].Name) && Folder.ErrCode != ENOENT)
            continue;
        Versions.erase(Versions.begin() + static_cast<std::ptrdiff_t>(*It));
    }
    SetNewest(Folder, Versions);
    WriteList(Folder, Versions);
}

std::vector<std::size_t> ToGo(const std::vector<TStored>& Versions, int Keep,
                              HistoryNames::TTime Now, const std::string& Spare) {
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
    std::vector<std::size_t> Gone = HistoryKeep::ToRemove(Kept, Keep, Now);
    // The spared version makes no room: it goes later (Trim).
    Gone.erase(std::remove_if(Gone.begin(), Gone.end(),
                              [&](std::size_t At) { return Versions[At].Name == Spare; }),
               Gone.end());
    return Gone;
}

} // namespace

std::string Add(TPrivateFolder& Folder, const std::uint8_t* Data, std::size_t Size,
                HistoryNames::TTime Now, bool OnLoad, int Keep, const TAddOptions& Options) {
    TFileLock Lock;
    if (!Lock.AcquireFolder(Folder, LockTimeoutMs))
        return "history: " + Lock.ErrMsg + "; no copy kept";
    TState State;
    if (!Load(Folder, State))
        return "history: " + Folder.ErrMsg + "; no copy kept";
    std::vector<TStored>& Versions = State.Versions;
    if (OnLoad && !Versions.empty() &&
        HistoryNames::SameLocalDay(Versions.front().Version.Time, Now)) {
        if (!State.FromList && BeginChange(Folder, State))
            Finish(Folder, Versions, {}, Versions.size());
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

    std::string Warning;
    auto Same = Versions.end();
    for (auto It = Versions.begin(); It != Versions.end(); ++It) {
        if (It->Version.Hash != New.Version.Hash || It->Size != Size)
            continue;
        std::string Error;
        const TCompare Found = Compare(Folder, *It, Data, Size, Error);
        if (Found == TCompare::Same) {
            Same = It;
            break;
        }
        if (Found == TCompare::Unreadable)
            Warning = "history: " + Error +
                      "; it could not be compared, so the same bytes may now be kept twice";
    }
    const bool Seen = Same != Versions.end();
    std::string SameName;
    if (Seen) {
        SameName = Same->Name;
        Versions.erase(Same);
        Warning.clear();
    }
    // Into its place in the order, which the rest keeps.
    const auto At = std::upper_bound(Versions.begin(), Versions.end(), New, ByAge);
    const std::size_t NewIndex = static_cast<std::size_t>(At - Versions.begin());
    Versions.insert(At, New);

    // What goes is known before the new version is written, so that the
    // oldest that goes can carry its bytes (TPrivateFolder::WriteFileOver).
    std::vector<std::size_t> Gone = ToGo(Versions, OnLoad ? INT_MAX : Keep, Now, Options.Spare);
    // The new one beyond the caps at once (a history full of versions dated
    // ahead) is never written.
    const bool NewGoes = std::find(Gone.begin(), Gone.end(), NewIndex) != Gone.end();
    const bool Over = !Seen && !NewGoes && !Gone.empty();

    // On the save's own disk the save comes first: a copy that would leave
    // it too little room is given up.
    std::uint64_t Free = 0;
    if (!Seen && !NewGoes && !Options.SaveFile.empty() &&
        Folder.FreeBeside(Options.SaveFile, Free)) {
        const std::uint64_t Taken = Over && Versions[Gone.back()].Size >= Size ? 0 : Blocks(Size);
        const std::uint64_t Needed =
            Taken + Blocks(Versions.size() * 80 + 64) + Blocks(Options.SaveSize) + Slack;
        if (Free < Needed)
            return "history: the disk of " + Folder.Path() + " is nearly full (" +
                   std::to_string(Free / 1024) +
                   " KiB free); no copy kept, so that the save has the room";
    }

    if (!BeginChange(Folder, State))
        return CannotChange(Folder);
    std::size_t NoFile = Versions.size();
    if (Seen) {
        // Seen again: the one copy takes the new time, so that the keep rule
        // counts it as young as it is.
        if (!Folder.Rename(SameName, New.Name))
            return "history: " + Folder.ErrMsg + "; its copy keeps its older time";
    } else if (NewGoes) {
        NoFile = NewIndex;
    } else {
        const bool Written =
            Over ? Folder.WriteFileOver(Versions[Gone.back()].Name, New.Name, Data, Size, true)
                 : Folder.WriteFile(New.Name, Data, Size, true);
        if (!Written) {
            if (Folder.ErrCode == EPERM)
                return CannotChange(Folder);
            const bool Disk =
                Folder.ErrCode == ENOSPC || Folder.ErrCode == EIO || Folder.ErrCode == EFBIG;
            return "history: cannot keep a copy in " + Folder.Path() +
                   (Disk ? " (the disk is full or failed)" : " (the folder may not be written)");
        }
        // Gone is in ascending order: its last is the oldest that goes,
        // whose file now holds the new version.
        if (Over)
            NoFile = Gone.back();
    }
    Finish(Folder, Versions, Gone, NoFile);
    return Warning;
}

std::string Trim(TPrivateFolder& Folder, HistoryNames::TTime Now, int Keep) {
    TFileLock Lock;
    if (!Lock.AcquireFolder(Folder, LockTimeoutMs))
        return "history: " + Lock.ErrMsg;
    TState State;
    if (!Load(Folder, State))
        return "history: " + Folder.ErrMsg;
    const std::vector<std::size_t> Gone = ToGo(State.Versions, Keep, Now, {});
    if (Gone.empty() && State.FromList)
        return {};
    if (!BeginChange(Folder, State))
        return "history: " + Folder.ErrMsg;
    Finish(Folder, State.Versions, Gone, State.Versions.size());
    return {};
}

} // namespace HistoryStore
