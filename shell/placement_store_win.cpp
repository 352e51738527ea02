// The placement store on Windows: the registry, each value a REG_DWORD, as
// the program has always kept it, but under HKEY_CURRENT_USER. A program
// without administrator rights may not write HKEY_LOCAL_MACHINE on current
// Windows (every close would report a failed write), and placements are the
// user's own, as the per-user file elsewhere is.
#ifdef _WIN32

#include "shell/placement_store.h"

#include <algorithm>
#include <string>

#include <windows.h>

struct PlacementStore::TBacking {
    HKEY Key = nullptr;
};

PlacementStore::PlacementStore() : Backing(std::make_unique<TBacking>()) {}

PlacementStore::~PlacementStore() {
    CloseKey();
}

QString PlacementStore::FileName() {
    return QString();
}

bool PlacementStore::OpenKey(const QString& Key, bool CanCreate) {
    CloseKey();
    const std::wstring Path = Key.toStdWString();
    HKEY Opened = nullptr;
    LONG Result;
    if (CanCreate) {
        DWORD Disposition = 0;
        Result =
            RegCreateKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &Opened, &Disposition);
    } else {
        // A restore only reads: asking for more could be refused where
        // reading is allowed.
        Result = RegOpenKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_READ, &Opened);
    }
    if (Result != ERROR_SUCCESS)
        return false;
    Backing->Key = Opened;
    return true;
}

std::int32_t PlacementStore::ReadInteger(const QString& Name) {
    if (!Backing->Key)
        throw ERegistryException::Unreadable(Name);
    const std::wstring ValueName = Name.toStdWString();
    DWORD Type = 0;
    DWORD Data = 0;
    DWORD Size = sizeof(Data);
    const LONG Result = RegQueryValueExW(Backing->Key, ValueName.c_str(), nullptr, &Type,
                                         reinterpret_cast<BYTE*>(&Data), &Size);
    if (Result != ERROR_SUCCESS || Type != REG_DWORD || Size != sizeof(Data))
        throw ERegistryException::Unreadable(Name);
    return static_cast<std::int32_t>(Data);
}

void PlacementStore::WriteInteger(const QString& Name, std::int32_t Value) {
    if (!Backing->Key)
        throw ERegistryException::WriteFailed(Name);
    const std::wstring ValueName = Name.toStdWString();
    const DWORD Data = static_cast<DWORD>(Value);
    if (RegSetValueExW(Backing->Key, ValueName.c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&Data), sizeof(Data)) != ERROR_SUCCESS)
        throw ERegistryException::WriteFailed(Name);
}

QString PlacementStore::ReadString(const QString& Name) {
    if (!Backing->Key)
        throw ERegistryException::Unreadable(Name);
    const std::wstring ValueName = Name.toStdWString();
    DWORD Type = 0;
    DWORD Size = 0;
    if (RegQueryValueExW(Backing->Key, ValueName.c_str(), nullptr, &Type, nullptr, &Size) !=
            ERROR_SUCCESS ||
        Type != REG_SZ || Size > 64 * 1024)
        throw ERegistryException::Unreadable(Name);
    std::wstring Data(Size / sizeof(wchar_t) + 1, L'\0');
    DWORD Read = static_cast<DWORD>(Data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(Backing->Key, ValueName.c_str(), nullptr, &Type,
                         reinterpret_cast<BYTE*>(Data.data()), &Read) != ERROR_SUCCESS ||
        Type != REG_SZ)
        throw ERegistryException::Unreadable(Name);
    // The stored text need not end with its terminator.
    Data.resize(std::min<std::size_t>(Read / sizeof(wchar_t), Data.size()));
    const std::size_t End = Data.find(L'\0');
    if (End != std::wstring::npos)
        Data.resize(End);
    return QString::fromStdWString(Data);
}

void PlacementStore::WriteString(const QString& Name, const QString& Value) {
    if (!Backing->Key)
        throw ERegistryException::WriteFailed(Name);
    const std::wstring ValueName = Name.toStdWString();
    const std::wstring Data = Value.toStdWString();
    if (RegSetValueExW(Backing->Key, ValueName.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(Data.c_str()),
                       static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        throw ERegistryException::WriteFailed(Name);
}

void PlacementStore::CloseKey() {
    if (Backing->Key) {
        RegCloseKey(Backing->Key);
        Backing->Key = nullptr;
    }
}

#endif
