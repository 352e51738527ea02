#include "components/save_lock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "components/save_lock_common.h"

// The wait polls with short sleeps, growing from 1 ms to 32 ms, so that a
// time limit needs no signal (an alarm would reach the whole process) and a
// lock let go soon is taken soon.

TSaveLock::~TSaveLock() {
    Release();
}

void TSaveLock::Release() noexcept {
    if (FFd >= 0) {
        SaveLockSystem::Unlock(FFd);
        FFd = -1;
    }
}

bool TSaveLock::Acquire(const std::string& FileName, int TimeoutMs) {
    Release();
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs);
    auto Pause = std::chrono::milliseconds(1);
    for (;;) {
        int Fd = -1;
        int Error = 0;
        switch (SaveLockSystem::TryLock(FileName, Fd, Error)) {
        case SaveLockSystem::TTry::Held:
            FFd = Fd;
            return true;
        case SaveLockSystem::TTry::NoFile:
            return true;
        case SaveLockSystem::TTry::Replaced:
            // The lock that counts is the new file's: at once, no pause.
            continue;
        case SaveLockSystem::TTry::Failed:
            ErrCode = Error;
            ErrMsg = FileName + " cannot be locked";
            return false;
        case SaveLockSystem::TTry::Busy:
            break;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            ErrCode = EWOULDBLOCK;
            ErrMsg = FileName + " is locked by another program; gave up after " +
                     std::to_string(TimeoutMs / 1000) +
                     (TimeoutMs % 1000 != 0 ? "." + std::to_string(TimeoutMs % 1000 / 100) : "") +
                     " s";
            return false;
        }
        std::this_thread::sleep_for(Pause);
        if (Pause < std::chrono::milliseconds(20))
            Pause *= 2;
    }
}
