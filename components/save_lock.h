#pragma once

#include <string>

#include "components/file_lock.h"

/// The writers' lock on a save file, held from the read of the file to the
/// replacement of it, so that two writers take turns: the second waits and
/// then reads what the first wrote. Only programs that take the same lock
/// (mired-cli, the editors' restore) wait for each other.
///
/// The lock is a TFileLock on the save itself (flock(2) on POSIX, LockFileEx
/// of one byte far beyond any end of file on Windows). A write replaces the
/// save by a new file (a rename), so a waiter may get the lock on the file
/// that was replaced: after every grant the name is checked to still be that
/// file, and the new one is locked instead when it is not. Nothing else is
/// created in the folder, so a folder the user may not write (the in-place
/// write) and a read-only file still lock, and no lock file can be planted or
/// left behind.
class TSaveLock : public TFileLock {
public:
    /// AcquireFile(FileName, TimeoutMs): "FILE is locked by another program
    /// (process 1234, flock); gave up after N s" when the time runs out.
    bool Acquire(const std::string& FileName, int TimeoutMs) {
        return AcquireFile(FileName, TimeoutMs);
    }
};
