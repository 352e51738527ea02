// The single-instance guard on Windows: a named mutex in the session's
// namespace, which is what the lock file stands in for elsewhere.

#include "app/single_instance.h"

#include <utility>

#include <windows.h>

namespace {

const char* const MutexName = "Local\\AppMutex.mired";

std::wstring Widen(const std::string& Text) {
    if (Text.empty())
        return {};
    const int Length =
        MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
    std::wstring Wide(static_cast<std::size_t>(Length > 0 ? Length : 0), L'\0');
    if (Length > 0)
        MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(),
                            Length);
    return Wide;
}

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
    if (Wide.empty())
        return "エラー " + std::to_string(Error);
    const int Size = WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string Text(static_cast<std::size_t>(Size > 0 ? Size : 0), '\0');
    if (Size > 0)
        WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), Text.data(),
                            Size, nullptr, nullptr);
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
    const HANDLE Mutex = CreateMutexW(nullptr, FALSE, Widen(Name).c_str());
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
