#pragma once

#include <cstdint>
#include <string>

class TPrivateFolder;

/// Internal to TFileLock: one try at the lock, without waiting, is each
/// system's own (file_lock.cpp: flock(2); file_lock_win.cpp: LockFileEx);
/// the wait, its deadline and the messages are file_lock_common.cpp's, the
/// same on both.
namespace FileLockSystem {

enum class TTry {
    Held,     ///< locked, and the name still names the locked file; Handle holds it
    NoFile,   ///< the name opens no regular file: there is nothing to lock
    Unopened, ///< the name opens nothing just now (missing, or held without
              ///< sharing): perhaps a writer replacing it; try again shortly
    Busy,     ///< another holder has the lock
    Replaced, ///< locked, but the name now names another file; let go again
    Failed,   ///< the lock itself failed; Error holds the errno value
};

/// One try at the lock on the file FileName (a symbolic link is followed).
TTry TryFile(const std::string& FileName, std::intptr_t& Handle, int& Error);

/// One try at the lock on the open Folder.
TTry TryFolder(const TPrivateFolder& Folder, std::intptr_t& Handle, int& Error);

/// Lets go of the lock Handle that a try gave.
void Unlock(std::intptr_t Handle) noexcept;

/// What Holder says when the system keeps a table of locks but no process
/// in it can be shown to hold the file (gone, another user's, or the table
/// not read in time).
inline constexpr char UnknownHolder[] = "holder unknown";

/// Who holds a lock on the file FileName or on Folder, as the system tells:
/// "process 1234, flock", or UnknownHolder; empty when it does not tell.
std::string HolderOfFile(const std::string& FileName);
std::string HolderOfFolder(const TPrivateFolder& Folder);

} // namespace FileLockSystem
