#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

/// Internal to mired_core: writing a file so that it ends up whole or untouched,
/// shared by the file image's SaveFile and the backup component's copies.
///
/// A target name that is a symbolic link (or a chain of them) stands for the file
/// it points at, which is what gets replaced; a dangling link names the file to
/// create. No function here throws std::bad_alloc to its caller's caller: the
/// callers catch it.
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

/// Calls Call again while it fails with EINTR: a signal that interrupts a
/// call is no failure of the file.
template <class TCall> auto RetryOnEintr(TCall Call) -> decltype(Call()) {
    decltype(Call()) Result;
    do {
        Result = Call();
    } while (Result == -1 && errno == EINTR);
    return Result;
}

/// Reads up to Size bytes from Fd, looping over short reads and EINTR; returns
/// how many arrived before end of file or an error.
std::size_t ReadAll(int Fd, std::uint8_t* Data, std::size_t Size) noexcept;

/// Whether temporaries may be unnamed (O_TMPFILE). On by default; tests turn it
/// off to exercise the named temporaries used where the file system lacks them.
void SetUseUnnamedTemporaries(bool Use) noexcept;

/// The prefix of the names of the named temporaries made for Target's final
/// component: ".<name>.~mired-", followed by the creator's process id, a dash
/// and a random part. Leftovers whose creator is gone are removed at the next
/// replacement in that directory.
std::string TemporaryPrefix(const std::string& FinalComponent);

} // namespace SafeFile
