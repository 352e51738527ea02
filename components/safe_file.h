#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

/// Internal to mired_core: writing a file so that it ends up whole or untouched,
/// shared by the file image's SaveFile and the backup component's copies.
///
/// A target name that is a symbolic link (or a chain of them) stands for the file
/// it points at, which is what gets replaced; a dangling link names the file to
/// create. No function here throws std::bad_alloc to its caller's caller: the
/// callers catch it.
///
/// On Windows, names are UTF-8 and widened for the system's calls, so any
/// name works; a name that is no UTF-8 cannot be opened or created. A save
/// held open by another program without sharing (a sharing violation) is
/// waited for briefly, then refused as CannotCreate with the file untouched;
/// a read-only file is refused as CannotCreate too.
namespace SafeFile {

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
};

/// Replaces Target with the Size bytes at Data. The new file keeps the
/// permission bits (and, where allowed, the owner) of the file it replaces; a
/// new file gets the usual creation mode. When the directory refuses a
/// temporary file but the file itself may be written, the file is written in
/// place, read back and compared: only then can a failure leave it changed.
TStatus ReplaceWithBytes(const std::string& Target, const std::uint8_t* Data, std::size_t Size);

/// Copies the regular file Source over Target (created when missing), which
/// is replaced only once the copy is whole, with Source's permission bits.
/// A failed copy leaves Target as it was and no temporary file behind.
TStatus CopyOver(const std::string& Source, const std::string& Target);

/// What LoadWhole found.
enum class TLoadStatus {
    Ok,
    /// The file cannot be opened, or it is not a regular file (a directory,
    /// a device, a FIFO).
    CannotOpen,
    /// Its length cannot be had, or fewer bytes arrived than it is long.
    ReadError,
    /// It is longer than MaxSize.
    TooLarge,
    /// Allocate gave no block.
    NoMemory,
};

/// Reads the whole regular file Name: calls Allocate once with the file's
/// length, then fills the block it returns (Allocate may return null for a
/// length of 0). Allocate may throw std::bad_alloc, which passes through.
TLoadStatus LoadWhole(const std::string& Name, std::size_t MaxSize,
                      const std::function<std::uint8_t*(std::size_t Size)>& Allocate);

/// Removes the file (or, on POSIX, the symbolic link) Name; never a directory.
/// Whether it was there is not reported.
void RemoveName(const std::string& Name) noexcept;

/// The code page of file names on this system: on Windows the ANSI code
/// page, GetACP(); elsewhere 932 when the codeset of the locale the
/// environment names is Shift-JIS (SHIFT_JIS, SJIS, CP932, WINDOWS-31J,
/// MS932), else 65001. The process's locale is not touched.
int SystemCodePage();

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
