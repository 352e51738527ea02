#pragma once

#include <cstdint>
#include <string>

#include "components/file_lock.h"

/// The writers' lock on a save file, held from the read of the file to the
/// replacement of it, so that two writers take turns: the second waits and
/// then reads what the first wrote. Every write of a save takes it, the
/// windows' as well as mired-cli's: the core's one write step takes it
/// itself unless its caller already holds it (HeldHere), so that no caller
/// can forget it. Programs that do not take it (the game, other tools) do not
/// wait.
///
/// The lock is a TFileLock on the save itself (flock(2) on POSIX, LockFileEx
/// of one byte far beyond any end of file on Windows). A write replaces the
/// save by a new file (a rename), so a waiter may get the lock on the file
/// that was replaced: after every grant the name is checked to still be that
/// file, and the new one is locked instead when it is not. Nothing else is
/// created in the folder, so a folder the user may not write (the in-place
/// write) and a read-only file still lock, and no lock file can be planted or
/// left behind.
///
/// Within one process a second lock on the same file would wait for the
/// first (both systems lock per open file, not per process): a caller that
/// holds the lock is therefore known by the name it locked, and the write
/// step asks HeldHere before it locks.
class TSaveLock : public TFileLock {
public:
    TSaveLock() = default;
    ~TSaveLock();
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

    /// AcquireFile(FileName, TimeoutMs): "FILE is locked by another program
    /// (process 1234, flock); gave up after N s" when the time runs out.
    /// Once it succeeds, HeldHere(FileName) is true until Release.
    bool Acquire(const std::string& FileName, int TimeoutMs);

    /// Lets go of the lock (also done by the destructor).
    void Release() noexcept;

    /// Whether a TSaveLock of this process holds the lock on FileName (the
    /// name as it was given to Acquire).
    static bool HeldHere(const std::string& FileName);

    /// The handle of the file a TSaveLock of this process holds the lock on
    /// under the name FileName (Handle()), -1 when none does or the name
    /// opened no regular file: the one descriptor through which the write
    /// step reads, copies and replaces the save (SafeFile's LoadHeldHead,
    /// ReplaceWithBytes and TStagedCopy::Stage with it), so that a write
    /// opens the save only for the lock and for its replacement.
    static std::intptr_t HeldHandle(const std::string& FileName);

private:
    std::string FName;
    bool FRegistered = false;
};
