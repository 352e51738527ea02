#include "components/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "components/file_lock_common.h"
#include "components/private_folder.h"

// The wait polls with short pauses, growing from 1 ms to 32 ms, so that a
// time limit needs no signal (an alarm would reach the whole process) and a
// lock let go soon is taken soon.
//
// A name that opens nothing for a moment (Windows: a writer's replace in
// progress, which is no single step there) is tried again for a while
// within the deadline; when it stays so, there is nothing to lock and the
// load that follows says what the matter is, as for a missing file.
//
// After a time-out the holder is named where the system tells, so that a
// user who cannot wait learns whom they wait for: another mired-cli, or a
// reader holding a shared lock (flock -s), which blocks the exclusive lock
// just as well and would otherwise hold up every write without a word.
namespace {

constexpr std::chrono::milliseconds UnopenedGrace(2000);

using TTry = FileLockSystem::TTry;

std::string Seconds(int TimeoutMs) {
    return std::to_string(TimeoutMs / 1000) +
           (TimeoutMs % 1000 != 0 ? "." + std::to_string(TimeoutMs % 1000 / 100) : "");
}

} // namespace

namespace FileLockWait {

// The wait of both kinds of lock: Try makes one attempt, Holder names the
// holder after a time-out.
bool Wait(const std::string& Name, int TimeoutMs,
          const std::function<TTry(std::intptr_t&, int&)>& Try,
          const std::function<std::string()>& Holder, std::intptr_t& Handle, std::string& ErrMsg,
          int& ErrCode, std::string& HolderText) {
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs < 0 ? 0 : TimeoutMs);
    const auto GraceEnd = std::min(Deadline, std::chrono::steady_clock::now() + UnopenedGrace);
    auto Pause = std::chrono::milliseconds(1);
    for (;;) {
        std::intptr_t Got = -1;
        int Error = 0;
        switch (Try(Got, Error)) {
        case TTry::Held:
            Handle = Got;
            return true;
        case TTry::NoFile:
            return true;
        case TTry::Unopened:
            if (std::chrono::steady_clock::now() >= GraceEnd)
                return true;
            break; // the grace ends before the deadline: a pause, then again
        case TTry::Replaced:
            // The lock that counts is the new file's: at once, no pause.
            continue;
        case TTry::Failed:
            ErrCode = Error;
            ErrMsg = Name + " cannot be locked";
            return false;
        case TTry::Busy:
            break;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            ErrCode = EWOULDBLOCK;
            HolderText = Holder();
            ErrMsg = Name + " is locked by another program" +
                     (HolderText.empty() ? std::string() : " (" + HolderText + ")") +
                     "; gave up after " + Seconds(TimeoutMs) + " s";
            return false;
        }
        std::this_thread::sleep_for(Pause);
        if (Pause < std::chrono::milliseconds(20))
            Pause *= 2;
    }
}

} // namespace FileLockWait

TFileLock::~TFileLock() {
    Release();
}

void TFileLock::Release() noexcept {
    if (FHandle != -1) {
        FileLockSystem::Unlock(FHandle);
        FHandle = -1;
    }
}

bool TFileLock::AcquireFile(const std::string& FileName, int TimeoutMs) {
    Release();
    FHolder.clear();
    return FileLockWait::Wait(
        FileName, TimeoutMs,
        [&](std::intptr_t& Handle, int& Error) {
            return FileLockSystem::TryFile(FileName, Handle, Error);
        },
        [&] { return FileLockSystem::HolderOfFile(FileName); }, FHandle, ErrMsg, ErrCode, FHolder);
}

bool TFileLock::AcquireFolder(const TPrivateFolder& Folder, int TimeoutMs) {
    Release();
    FHolder.clear();
    if (!Folder.IsOpen()) {
        ErrCode = EBADF;
        ErrMsg = Folder.Path() + " cannot be locked";
        return false;
    }
    const bool Got = FileLockWait::Wait(
        Folder.Path(), TimeoutMs,
        [&](std::intptr_t& Handle, int& Error) {
            return FileLockSystem::TryFolder(Folder, Handle, Error);
        },
        [&] { return FileLockSystem::HolderOfFolder(Folder); }, FHandle, ErrMsg, ErrCode, FHolder);
    return Got && Held();
}
