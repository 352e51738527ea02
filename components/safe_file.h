#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// The file layer of the components: writing a file so that it ends up whole or
/// untouched, for the file image's SaveFile, the backup component's copies and
/// the history, and the words for a failure's cause (ErrorText).
///
/// A target name that is a symbolic link (or a chain of them) stands for the file
/// it points at, which is what gets replaced; a dangling link names the file to
/// create (a copy may ask to replace the link itself instead). Everything past
/// the directory works relative to a descriptor of it, so any path the system
/// can open can be written. No function here throws std::bad_alloc to its
/// caller's caller: the callers catch it.
///
/// On Windows, names are UTF-8 and widened for the system's calls, so any
/// name works; a name that is no UTF-8 cannot be opened or created. A save
/// held open by another program without sharing (a sharing violation) is
/// waited for briefly, then refused as CannotCreate with the file untouched;
/// a read-only file is refused as CannotCreate too. The causes LastError
/// reports there are errno values too, mapped from the system's errors.
namespace SafeFile {

/// Causes that are no errno value, as LastError reports them.
constexpr int ErrNotRegular = -1; ///< a FIFO, a device, a socket
constexpr int ErrSameFile = -2;   ///< a copy's source and target are one file

enum class TStatus {
    Ok,
    /// The target cannot be created or replaced: it is a directory or not a
    /// regular file, it exists but may not be written, or neither a temporary
    /// file beside it nor (where allowed) the file itself can be opened.
    CannotCreate,
    /// The bytes did not all reach the disk: short write, full disk, I/O error,
    /// failed fsync or failed rename. The target keeps its previous content
    /// unless it was being written in place.
    WriteError,
    /// A copy's source cannot be opened, is not a regular file, or cannot be read.
    SourceError,
    /// A copy's source and target are one file; nothing was touched.
    SameFile,
    /// The new file is in place (the rename happened), but the folder could
    /// not be synced afterwards (EIO, ENOSPC): a power cut may yet bring back
    /// the file it replaced. A success that may not be durable, never a
    /// failure; LastError holds the folder's cause.
    NotDurable,
};

/// Replaces Target with the Size bytes at Data. The new file keeps the
/// permission bits, owner and group, ACL and other extended attributes of the
/// file it replaces; a new file gets the usual creation mode. When the
/// directory refuses a temporary file, or a new file could not carry the
/// owner or an attribute (a foreign file, a file system that refuses the
/// attribute), but the file itself may be written, the file is written in
/// place, read back and compared: only then can a failure leave it changed.
TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size);

/// No handle: the functions that take one then work from the name alone.
constexpr std::intptr_t NoHandle = -1;

/// ReplaceWithBytes of a file its caller holds open as Held (the save under
/// its lock, TSaveLock): while Target still names Held's file, what the new
/// file takes over of the old one is read through Held, so that the file
/// replaced is not opened again; otherwise, and with NoHandle, as above.
TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size,
                         std::intptr_t Held);

/// What a copy does with a symbolic link at its target's name.
enum class TTargetLink {
    Follow,  ///< the file it names is replaced (a user's own link)
    Replace, ///< the link itself is replaced by the copy (a name we derived)
};

/// Copies the regular file Source over Target (created when missing), which
/// is replaced only once the copy is whole, with Source's permission bits,
/// extended attributes (its ACL) and, where the copier may give a file away
/// (root), its owner and group; where the group cannot be kept, the copy
/// grants its group nothing. A failed copy leaves Target as it was and no
/// temporary file behind.
TStatus CopyOver(const std::string& Source, const std::string& Target,
                 TTargetLink Link = TTargetLink::Follow);

/// A copy in two steps, for a backup that may replace its predecessor only
/// once the write it guards has happened. Stage puts a whole copy of the
/// regular file Source (its content, and what CopyOver would give it of
/// permission bits, owner and group, extended attributes) under a temporary
/// name beside Target, checking first that Target's place could then be taken
/// (a directory, a file that may not be written or, in a sticky folder,
/// another user's file there fails the Stage); Target itself is untouched.
/// Commit renames it over Target (a symbolic link there is replaced, never
/// followed); Discard, or the destructor of a copy not committed, removes it,
/// so that Target stays as it was. A process killed in between leaves the
/// temporary name (TemporaryPrefix of Target's name), which the next
/// replacement of Target removes.
///
/// Where Source will be replaced by a rename, the copy costs nothing: on
/// POSIX the staged name is a second link to Source's own file (when it is
/// the user's own and has no other name), which the rename then leaves to
/// the backup alone. Should that file be written in
/// place after all (a write that cannot carry its owner or attributes to a
/// new file), the in-place write first turns the staged name into a copy of
/// its own, so that a backup never shares its file with a file written in
/// place. Windows always copies.
class TStagedCopy {
public:
    TStagedCopy();
    ~TStagedCopy();
    TStagedCopy(const TStagedCopy&) = delete;
    TStagedCopy& operator=(const TStagedCopy&) = delete;

    /// Discards what an earlier Stage left, then stages anew. Ok, or the
    /// status CopyOver would give (SameFile when Target is Source's file).
    TStatus Stage(const std::string& Source, const std::string& Target);
    /// Stage of a Source its caller holds open as Held (the save under its
    /// lock): while Source still names Held's file, the copy (or the second
    /// link) is taken from Held, not from Source opened again; otherwise, and
    /// with NoHandle, as Stage. Windows copies from the name.
    TStatus Stage(const std::string& Source, const std::string& Target, std::intptr_t Held);
    /// Puts the staged copy in Target's place and syncs the folder; after a
    /// failure the staged copy is removed and Target is as it was. Nothing
    /// staged: CannotCreate. NotDurable: in place, the folder's sync failed.
    TStatus Commit();
    /// Removes the staged copy, if any; Target is as it was.
    void Discard() noexcept;
    /// Whether a copy is staged and neither committed nor discarded.
    bool Staged() const noexcept;

    /// The system's side of a staged copy (internal to the file layer).
    struct TState;

private:
    std::unique_ptr<TState> FState;
};

/// The cause of this thread's last failed ReplaceWithBytes, CopyOver,
/// LoadWhole or TStagedCopy step: an errno value or one of the codes above; 0
/// after a success.
int LastError() noexcept;

/// The cause in words: the system's (SystemMessage: strerror's text, on
/// Windows the system's message for the Windows error), or ours for the
/// codes above; empty for 0.
std::string ErrorText(int Code);

/// What LoadWhole found.
enum class TLoadStatus {
    Ok,
    /// The file cannot be opened, or it is not a regular file (a directory,
    /// a device, a FIFO).
    CannotOpen,
    /// Its length cannot be had, or reading it failed.
    ReadError,
    /// It is longer than MaxSize.
    TooLarge,
    /// Grow gave no block.
    NoMemory,
};

/// Reads the whole regular file Name to its end, whatever length it reports
/// (files of /proc report 0). Grow(Capacity) is asked for a block of at least
/// Capacity bytes that keeps the bytes read so far (realloc's contract; it may
/// round Capacity up and say so through its argument, and returns null when
/// there is no memory); the first call asks for the reported length plus one.
/// Size receives how many bytes were read. Grow may throw std::bad_alloc,
/// which passes through. LastError tells the cause of a failure.
TLoadStatus LoadWhole(const std::string& Name, std::size_t MaxSize,
                      const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                      std::size_t& Size);

/// LoadWhole of a file that reports at most WholeUpTo bytes; of a longer one
/// only its first Head bytes (it must hold them: one that ends sooner was cut
/// while it was read, a ReadError). Length receives the length the file
/// reports, and a file longer than MaxSize is TooLarge as in LoadWhole.
TLoadStatus LoadHead(const std::string& Name, std::size_t MaxSize, std::size_t WholeUpTo,
                     std::size_t Head,
                     const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                     std::size_t& Size, std::uint64_t& Length);

/// LoadHead of the regular file held open as Held (for reading: the save's
/// lock's handle), read from its start whatever its position, without
/// opening it again. The same results and causes as LoadHead; a Held that
/// is no regular file is CannotOpen.
TLoadStatus LoadHeldHead(std::intptr_t Held, std::size_t MaxSize, std::size_t WholeUpTo,
                         std::size_t Head,
                         const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                         std::size_t& Size, std::uint64_t& Length);

/// Whether Name, its links followed as a replacement of it follows them,
/// names the file held open as Held: false when it names another file (one
/// put in its place by a rename), nothing, or cannot be looked at. On POSIX
/// it opens no file (the folders on the way only).
bool StillNames(std::intptr_t Held, const std::string& Name);

#ifndef _WIN32
/// Opens the file Name for the save's lock: its links followed one hop at a
/// time relative to the folder each lies in, as a replacement follows them,
/// and the file itself opened without following a link (for reading, else
/// for writing where it may not be read; non-blocking, so that a FIFO cannot
/// hang the open). The descriptor, or -1 with errno.
int OpenToHold(const std::string& Name);
#endif

/// What a name is, as KindOf tells it.
enum class TKind {
    Missing, ///< nothing there, or a file on the way where a folder should be
             ///< (with FollowLink: or a link that leads nowhere)
    Regular, ///< a regular file
    Folder,  ///< a directory
    Link,    ///< a symbolic link (without FollowLink)
    Other,   ///< a FIFO, a device, a socket
};

/// What Name is: with FollowLink, what a symbolic link there leads to, else
/// the link itself. False, with ErrMsg naming Name and the cause, when the
/// system cannot tell (a folder on the way may not be searched, a name that
/// is no UTF-8 on Windows); Kind is then Missing.
bool KindOf(const std::string& Name, bool FollowLink, TKind& Kind, std::string& ErrMsg);

/// Removes the file (or, on POSIX, the symbolic link) Name; never a directory.
/// Whether it was there is not reported.
void RemoveName(const std::string& Name) noexcept;

/// Calls Call again while it fails with EINTR: a signal that interrupts a
/// call is no failure of the file.
template <class TCall> auto RetryOnEintr(TCall Call) -> decltype(Call()) {
    decltype(Call()) Result;
    do {
        Result = Call();
    } while (Result == -1 && errno == EINTR);
    return Result;
}

#ifndef _WIN32
/// Reads up to Size bytes from Fd, looping over short reads and EINTR; returns
/// how many arrived before end of file or an error.
std::size_t ReadAll(int Fd, std::uint8_t* Data, std::size_t Size) noexcept;
#endif

/// Whether temporaries may be unnamed (O_TMPFILE). On by default; tests turn it
/// off to exercise the named temporaries used where the file system lacks them.
/// Windows has no unnamed files: there it changes nothing.
void SetUseUnnamedTemporaries(bool Use) noexcept;

/// The prefix of the names of the named temporaries made for Target's final
/// component: ".<name>.~mired-", followed by the creator's process id, a dash
/// and a random part. Leftovers whose creator is gone are removed at the next
/// replacement in that directory.
std::string TemporaryPrefix(const std::string& FinalComponent);

} // namespace SafeFile
