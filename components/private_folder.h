#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// A folder of the user's own, for files no other user may read, change or
/// plant: the history of the saves. Everything in it is reached relative to
/// the folder as it was opened and checked, never again through its path, and
/// no symbolic link is ever followed inside it: a link where a folder or file
/// is expected is refused, a link at the name of a file written is replaced.
///
/// Private means, on POSIX: a folder (not a link to one) owned by the user
/// (the effective user id), that neither its group nor others may write. A
/// folder Mired makes is given mode 0700 and a file 0600, whatever the umask.
/// On Windows the folders lie in the user's own profile, whose permissions
/// keep other users out; there a folder or file is refused only when it is a
/// link (a reparse point) or of the wrong kind. A portable copy's data
/// folder (KnownFolder::PortableFolder) lies outside the profile: there the
/// permissions are checked as the modes are on POSIX ("FOLDER may be read by
/// other users (Everyone)", "... may be written by other users (Users)",
/// "... is owned by another user (NAME)", "FOLDER may be read and written by
/// anyone: its file system (FAT32) keeps no permissions"), the program's
/// folder may be written by no other user, and a data folder Mired makes is
/// open to the user, SYSTEM and Administrators only.
///
/// No function throws but std::bad_alloc; a failure leaves its cause in
/// ErrMsg (English, naming the folder or file) and ErrCode (an errno value,
/// 0 when the cause is no system error).
class TPrivateFolder {
public:
    TPrivateFolder() = default;
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    /// Opens the folder Steps[0]/Steps[1]/... under Base, each step private as
    /// above; with Create, the missing steps are made (and Base too, as
    /// mkdir -p makes it, with mode 0700 for what it makes). Base itself is
    /// the user's choice (their data folder) and is not checked, and a link
    /// there is followed. False, with ErrMsg and Missing (a step is not there
    /// and Create is false) set, when a step is not private or cannot be made:
    /// "FOLDER is owned by another user", "FOLDER may be written by other
    /// users (mode 0777)", "FOLDER is a symbolic link", "FOLDER is no folder",
    /// "cannot create FOLDER: REASON", and for a folder made here that the
    /// file system shows open to others after its chmod, "FOLDER may be read
    /// by other users (mode 0755): the file system there does not keep the
    /// modes Mired sets".
    bool Open(const std::string& Base, const std::vector<std::string>& Steps, bool Create);

    /// Opens the private folder Name inside this one into Sub, as Open does.
    bool OpenFolder(const std::string& Name, bool Create, TPrivateFolder& Sub);

    bool IsOpen() const noexcept { return FHandle != -1; }
    /// The folder's path (Base and the steps joined).
    const std::string& Path() const noexcept { return FPath; }
    /// The path of Name in the folder.
    std::string PathOf(const std::string& Name) const;

    /// The names of the regular files in the folder (no links, no folders),
    /// in no particular order; Links (optional) receives the names of the
    /// symbolic links (on Windows the reparse points that are no folder),
    /// none of them followed. False when the folder cannot be read.
    bool ListFiles(std::vector<std::string>& Names, std::vector<std::string>* Links = nullptr);

    enum class TRead {
        Ok,
        Missing,    ///< no file of that name
        NotPrivate, ///< a link, no regular file, another user's, or writable by others
        TooLarge,   ///< longer than MaxSize
        Failed,     ///< it could not be opened or read
    };
    /// Reads the whole file Name, when it is a regular file of the user's own
    /// of at most MaxSize bytes that no one else may write; a FIFO or a
    /// device never hangs it. ErrMsg says why when the result is not Ok.
    TRead ReadFile(const std::string& Name, std::size_t MaxSize, std::vector<std::uint8_t>& Bytes);

    /// Writes Size bytes at Data as the file Name (mode 0600): into a new
    /// temporary of its own first, flushed to the disk when Sync, then
    /// renamed over Name, so that Name holds the old file or the whole new
    /// one. A link at Name is replaced, never written through. Where the
    /// file system shows the temporary open to others whatever Mired sets
    /// (it ignores chmod or forces modes), nothing is written and the
    /// temporary goes: "PATH may be read by other users (mode 0644): …".
    bool WriteFile(const std::string& Name, const std::uint8_t* Data, std::size_t Size, bool Sync);

    /// Writes Size bytes at Data into the file Name as it is, no flush: where
    /// Name is a regular file of the user's own with no other name (on POSIX)
    /// it is written over and cut to Size, so that no file is made and none
    /// removed; else (a link there, none at all, Windows) as WriteFile. A
    /// reader at the same time may find part of the old bytes or of the new:
    /// for a file whose reader checks what it finds (an index).
    bool RewriteFile(const std::string& Name, const std::uint8_t* Data, std::size_t Size);

    /// As WriteFile, where the file Old is let go at the same time: on POSIX
    /// Old's own file carries Name's bytes (renamed to a temporary, written
    /// over and cut to Size there, flushed when Sync, renamed to Name; with
    /// Sync the first rename reaches the disk before the bytes do) when
    /// it is a regular file of the user's own with no other name, so that no
    /// file is made and none removed; else, and on Windows, a new file is
    /// written and Old removed. Old is gone after a success; after a failure
    /// Name is as it was and Old may be gone too.
    bool WriteFileOver(const std::string& Old, const std::string& Name, const std::uint8_t* Data,
                       std::size_t Size, bool Sync);

    /// The length of the regular file Name (a link is not followed); false
    /// when there is none.
    bool SizeOf(const std::string& Name, std::uint64_t& Size);

    /// A text that changes whenever a name in the folder is made, removed or
    /// renamed (on POSIX its inode and its change and modification times, to
    /// the file system's precision), for an index of the folder to tell
    /// whether it still holds; false where the system tells none (Windows),
    /// so that the folder is read instead.
    bool Stamp(std::string& Text);

    /// Renames From to To inside the folder (a link at To is replaced).
    bool Rename(const std::string& From, const std::string& To);

    /// Whether the file Path lies on the folder's file system; when it does,
    /// Free receives the bytes an unprivileged writer may still take there.
    /// False where that cannot be told (and on Windows).
    bool FreeBeside(const std::string& Path, std::uint64_t& Free);

    /// Makes the folder's names as they are now reach the disk (fsync of the
    /// folder on POSIX), so that a change made after it is never found
    /// without the ones made before it.
    bool Sync();

    /// Whether Name is one of WriteFile's temporaries. One that a killed
    /// program left behind may be removed while no one else writes into the
    /// folder (under its lock): another's temporary in progress would go too.
    static bool IsTemporary(const std::string& Name);

    /// Removes the file (or link) Name; false when it could not be removed.
    bool Remove(const std::string& Name);

    /// The folder's handle (a descriptor on POSIX, a HANDLE on Windows), for
    /// a lock on it; -1 when not open.
    std::intptr_t Handle() const noexcept { return FHandle; }

    std::string ErrMsg;
    int ErrCode = 0;
    bool Missing = false;

private:
    void Close() noexcept;
    bool Fail(const std::string& Message, int Code);
    /// From the open base, opens Steps one inside the other (OpenFolder).
    bool OpenSteps(const std::vector<std::string>& Steps, bool Create);
    /// WriteFile and WriteFileOver: Old (may be null) is the file to take.
    bool Write(const std::string* Old, const std::string& Name, const std::uint8_t* Data,
               std::size_t Size, bool Sync);

#ifdef _WIN32
    /// Open holds the portable copy's data folder: the checks of its
    /// permissions are made on the base and every step.
    bool OpenPortable(const std::vector<std::string>& Steps, bool Create);
    bool FGuarded = false; // in a portable copy's data folder
#endif
    std::intptr_t FHandle = -1;
    std::string FPath;
};
