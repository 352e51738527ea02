#include "config_folder.h"

#include <windows.h>

namespace {

// The key in force now; null while HKEY_CURRENT_USER is the real one.
HKEY Current = nullptr;
int Count = 0;

} // namespace

TConfigFolder::TConfigFolder() {
    FPrevious = Current;
    // Below the real HKEY_CURRENT_USER, named by the process, so that a test
    // that dies before its destructor leaves a key no later run looks at.
    // Not volatile: the store makes lasting keys, which a volatile key
    // cannot hold.
    FPath = QStringLiteral("Software\\MiredTests\\") + QString::number(GetCurrentProcessId()) +
            QLatin1Char('-') + QString::number(++Count);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    HKEY Parent = nullptr;
    HKEY Key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\MiredTests", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Parent,
                        nullptr) == ERROR_SUCCESS &&
        RegCreateKeyExW(Parent,
                        FPath.mid(FPath.lastIndexOf(QLatin1Char('\\')) + 1).toStdWString().c_str(),
                        0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &Key,
                        nullptr) == ERROR_SUCCESS &&
        RegOverridePredefKey(HKEY_CURRENT_USER, Key) == ERROR_SUCCESS) {
        FKey = Key;
        Current = Key;
        FValid = true;
    } else {
        if (Key != nullptr)
            RegCloseKey(Key);
        RegOverridePredefKey(HKEY_CURRENT_USER, static_cast<HKEY>(FPrevious));
    }
    if (Parent != nullptr)
        RegCloseKey(Parent);
}

TConfigFolder::~TConfigFolder() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (FKey != nullptr) {
        RegCloseKey(static_cast<HKEY>(FKey));
        RegDeleteTreeW(HKEY_CURRENT_USER, FPath.toStdWString().c_str());
    }
    Current = static_cast<HKEY>(FPrevious);
    RegOverridePredefKey(HKEY_CURRENT_USER, Current);
}
