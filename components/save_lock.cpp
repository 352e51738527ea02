#include "components/save_lock.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

// The names this process holds the save's lock on, and the locks that hold
// each, the latest last: a lock taken inside another's hold (the write step
// under a caller's lock never takes one, but a test or a second window may)
// is counted.
namespace {

std::mutex Guard;

std::map<std::string, std::vector<const TSaveLock*>>& HeldNames() {
    static std::map<std::string, std::vector<const TSaveLock*>> Names;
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
    HeldNames()[FileName].push_back(this);
    FName = FileName;
    FRegistered = true;
    return true;
}

void TSaveLock::Release() noexcept {
    if (FRegistered) {
        std::lock_guard<std::mutex> Hold(Guard);
        const auto Found = HeldNames().find(FName);
        if (Found != HeldNames().end()) {
            std::vector<const TSaveLock*>& Locks = Found->second;
            Locks.erase(std::remove(Locks.begin(), Locks.end(), this), Locks.end());
            if (Locks.empty())
                HeldNames().erase(Found);
        }
        FRegistered = false;
    }
    TFileLock::Release();
}

bool TSaveLock::HeldHere(const std::string& FileName) {
    std::lock_guard<std::mutex> Hold(Guard);
    return HeldNames().count(FileName) > 0;
}

std::intptr_t TSaveLock::HeldHandle(const std::string& FileName) {
    std::lock_guard<std::mutex> Hold(Guard);
    const auto Found = HeldNames().find(FileName);
    if (Found == HeldNames().end())
        return -1;
    for (auto Lock = Found->second.rbegin(); Lock != Found->second.rend(); ++Lock)
        if ((*Lock)->Held())
            return (*Lock)->Handle();
    return -1;
}
