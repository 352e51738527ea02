/*
 * Keeps one registry key handle and moves numbers and text through it, turning UTF-8 names and
 * text into UTF-16 for the wide registry calls and text back again on reading. Open must succeed
 * before a read or write can; until then they return false without touching the registry. System
 * error codes are reduced to that same false.
 */
#include "components/registry.h"

#include <algorithm>

#include <windows.h>

#include "components/utf16.h"

TRegistryKey::~TRegistryKey() {
    Close();
}

bool TRegistryKey::Open(const std::string& Path, bool CanCreate) {
    // Closing comes before anything that can fail, so a failed Open leaves the object closed, not
    // on its earlier key.
    Close();
    std::wstring Wide;
    if (!Widen(Path, Wide))
        return false;
    HKEY Opened = nullptr;
    LONG Result;
    if (CanCreate) {
        DWORD Disposition = 0;
        Result =
            ::RegCreateKeyExW(HKEY_CURRENT_USER, Wide.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &Opened, &Disposition);
    } else {
        // Only reading: asking for more could be refused where reading is
        // allowed.
        Result = ::RegOpenKeyExW(HKEY_CURRENT_USER, Wide.c_str(), 0, KEY_READ, &Opened);
    }
    if (Result != ERROR_SUCCESS)
        return false;
    FKey = Opened;
    return true;
}

void TRegistryKey::Close() noexcept {
    if (FKey != nullptr) {
        ::RegCloseKey(static_cast<HKEY>(FKey));
        // With the handle null, a second Close, such as the destructor's after an explicit one,
        // does nothing.
        FKey = nullptr;
    }
}

bool TRegistryKey::ReadDword(const std::string& Name, std::uint32_t& Value) const {
    std::wstring Wide;
    if (FKey == nullptr || !Widen(Name, Wide))
        return false;
    DWORD Type = 0;
    DWORD Data = 0;
    // Goes in as the room in Data and comes back as the bytes stored: a longer value fails the
    // call, a shorter one the size check. Value is assigned only after both.
    DWORD Size = sizeof(Data);
    if (::RegQueryValueExW(static_cast<HKEY>(FKey), Wide.c_str(), nullptr, &Type,
                           reinterpret_cast<BYTE*>(&Data), &Size) != ERROR_SUCCESS ||
        Type != REG_DWORD || Size != sizeof(Data))
        return false;
    Value = Data;
    return true;
}

bool TRegistryKey::WriteDword(const std::string& Name, std::uint32_t Value) {
    std::wstring Wide;
    if (FKey == nullptr || !Widen(Name, Wide))
        return false;
    const DWORD Data = Value;
    return ::RegSetValueExW(static_cast<HKEY>(FKey), Wide.c_str(), 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&Data), sizeof(Data)) == ERROR_SUCCESS;
}

bool TRegistryKey::ReadText(const std::string& Name, std::string& Value) const {
    std::wstring WideName;
    if (FKey == nullptr || !Widen(Name, WideName))
        return false;
    const HKEY Key = static_cast<HKEY>(FKey);
    DWORD Type = 0;
    DWORD Size = 0;
    if (::RegQueryValueExW(Key, WideName.c_str(), nullptr, &Type, nullptr, &Size) !=
            ERROR_SUCCESS ||
        Type != REG_SZ || Size > 64 * 1024)
        return false;
    // The extra element covers an odd byte count: 7 bytes give 3 + 1 elements, room for 8. A value
    // that outgrows this between the two queries makes the second fail.
    std::wstring Data(Size / sizeof(wchar_t) + 1, L'\0');
    DWORD Read = static_cast<DWORD>(Data.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(Key, WideName.c_str(), nullptr, &Type,
                           reinterpret_cast<BYTE*>(Data.data()), &Read) != ERROR_SUCCESS ||
        Type != REG_SZ)
        return false;
    // The stored text need not end with its terminator.
    Data.resize(std::min<std::size_t>(Read / sizeof(wchar_t), Data.size()));
    // "AB" stored with its terminator arrives as 6 bytes, so 3 elements, and is cut to 2 here.
    // Text after an embedded null is dropped too.
    const std::size_t End = Data.find(L'\0');
    if (End != std::wstring::npos)
        Data.resize(End);
    return Narrow(Data, Value);
}

bool TRegistryKey::WriteText(const std::string& Name, const std::string& Value) {
    std::wstring WideName;
    std::wstring Data;
    if (FKey == nullptr || !Widen(Name, WideName) || !Widen(Value, Data))
        return false;
    // The size is in bytes and counts the terminator: "AB" passes 6, an empty text 2.
    return ::RegSetValueExW(static_cast<HKEY>(FKey), WideName.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(Data.c_str()),
                            static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}
