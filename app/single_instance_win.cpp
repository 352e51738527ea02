// The single-instance guard on Windows: a named mutex in the session's
// namespace, which is what the lock file stands in for elsewhere.

#include "app/single_instance.h"

#include <utility>

#include <windows.h>

#include "components/utf16.h"

namespace {

const char* const MutexName = "Local\\AppMutex.mired";

/// The system's text for Error, in the user's language, as UTF-8.
std::string SystemText(DWORD Error) {
    wchar_t* Buffer = nullptr;
    const DWORD Length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, Error, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
    std::wstring Wide =
        Length > 0 && Buffer != nullptr ? std::wstring(Buffer, Length) : std::wstring();
    if (Buffer != nullptr)
        LocalFree(Buffer);
    while (!Wide.empty() && (Wide.back() == L'\n' || Wide.back() == L'\r' || Wide.back() == L' '))
        Wide.pop_back();
    std::string Text;
    if (Wide.empty() || !Narrow(Wide, Text))
        return "エラー " + std::to_string(Error);
    return Text;
}

} // namespace

TAppMutex TAppMutex::Acquire() {
    return AcquireNamed(MutexName);
}

TAppMutex TAppMutex::AcquireNamed(const std::string& Name) {
    TAppMutex Guard;
    Guard.FFileName = Name;
    // Creating and testing are one call: of two copies started at the same
    // instant, one creates the mutex and the other is told it exists. The
    // handle is not inherited by programs started from here.
    std::wstring WideName;
    if (!Widen(Name, WideName)) {
        Guard.FErrMsg = "ミューテックス " + Name + " を作れません（名前が UTF-8 ではありません）";
        return Guard;
    }
    const HANDLE Mutex = CreateMutexW(nullptr, FALSE, WideName.c_str());
    const DWORD Error = GetLastError();
    if (Mutex == nullptr) {
        Guard.FErrMsg = "ミューテックス " + Name + " を作れません（" + SystemText(Error) + "）";
        return Guard;
    }
    if (Error == ERROR_ALREADY_EXISTS) {
        CloseHandle(Mutex);
        Guard.FState = Exists;
        return Guard;
    }
    Guard.FState = Created;
    Guard.FHandle = Mutex;
    return Guard;
}

TAppMutex::TAppMutex(TAppMutex&& Other) noexcept
    : FState(Other.FState), FHandle(std::exchange(Other.FHandle, nullptr)),
      FFileName(std::move(Other.FFileName)), FErrMsg(std::move(Other.FErrMsg)) {}

TAppMutex& TAppMutex::operator=(TAppMutex&& Other) noexcept {
    if (this != &Other) {
        if (FHandle != nullptr)
            CloseHandle(FHandle);
        FState = Other.FState;
        FHandle = std::exchange(Other.FHandle, nullptr);
        FFileName = std::move(Other.FFileName);
        FErrMsg = std::move(Other.FErrMsg);
    }
    return *this;
}

TAppMutex::~TAppMutex() {
    if (FHandle != nullptr)
        CloseHandle(FHandle);
}
