#include "components/save_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "components/save_lock_common.h"

// The wait polls with short sleeps, growing from 1 ms to 32 ms, so that a
// time limit needs no signal (an alarm would reach the whole process) and a
// lock let go soon is taken soon.
//
// A name that opens nothing for a moment (Windows: a writer's replace in
// progress, which is no single step there) is tried again for a while
// within the deadline; when it stays so, there is nothing to lock and the
// load that follows says what the matter is, as for a missing file.
namespace {
constexpr std::chrono::milliseconds UnopenedGrace(2000);
}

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
    const auto GraceEnd = std::min(Deadline, std::chrono::steady_clock::now() + UnopenedGrace);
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
        case SaveLockSystem::TTry::Unopened:
            if (std::chrono::steady_clock::now() >= GraceEnd)
                return true;
            break; // the grace ends before the deadline: a pause, then again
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
