#include "components/save_lock.h"

#include <map>
#include <mutex>

// The names this process holds the save's lock on, and how many locks hold
// each: a lock taken inside another's hold (the write step under a caller's
// lock never takes one, but a test or a second window may) is counted.
namespace {

std::mutex Guard;

std::map<std::string, int>& HeldNames() {
    static std::map<std::string, int> Names;
    return Names;
}

} // namespace

TSaveLock::~TSaveLock() {
    Release();
}

bool TSaveLock::Acquire(const std::string& FileName, int TimeoutMs) {
    Release();
    if (!AcquireFile(FileName, TimeoutMs))
        return false;
    std::lock_guard<std::mutex> Hold(Guard);
    ++HeldNames()[FileName];
    FName = FileName;
    FRegistered = true;
    return true;
}

void TSaveLock::Release() noexcept {
    if (FRegistered) {
        std::lock_guard<std::mutex> Hold(Guard);
        const auto Found = HeldNames().find(FName);
        if (Found != HeldNames().end() && --Found->second == 0)
            HeldNames().erase(Found);
        FRegistered = false;
    }
    TFileLock::Release();
}

bool TSaveLock::HeldHere(const std::string& FileName) {
    std::lock_guard<std::mutex> Hold(Guard);
    return HeldNames().count(FileName) > 0;
}
