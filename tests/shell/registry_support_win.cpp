/*
 * Writes and reads test values directly through the Windows registry API, so that the placement
 * tests can prepare and check the store without using it. Each function opens what it needs below
 * HKEY_CURRENT_USER and keeps no handle afterwards, so calls share nothing but the registry
 * itself.
 */
#include "registry_support.h"

#include <windows.h>

namespace Registry {

void Write(const std::wstring& Key, const std::wstring& Name, std::int64_t Value, TKind Kind) {
    HKEY Handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &Handle, nullptr) != ERROR_SUCCESS)
        return;
    const auto Set = [&](DWORD Type, const void* Data, std::size_t Size) {
        RegSetValueExW(Handle, Name.c_str(), 0, Type, static_cast<const BYTE*>(Data),
                       static_cast<DWORD>(Size));
    };
    // The low 32 bits in two's complement: -50 becomes 0xFFFFFFCE, which a cast back to a signed
    // 32-bit integer turns into -50 again.
    const DWORD Low = static_cast<DWORD>(Value);
    const std::wstring Digits = std::to_wstring(Value);
    switch (Kind) {
    case TKind::Dword:
        Set(REG_DWORD, &Low, sizeof Low);
        break;
    case TKind::Qword:
        Set(REG_QWORD, &Value, sizeof Value);
        break;
    case TKind::Text:
        // The size is in bytes and includes the terminating null: "20" takes 3 × 2 = 6.
        Set(REG_SZ, Digits.c_str(), (Digits.size() + 1) * sizeof(wchar_t));
        break;
    case TKind::Binary:
        Set(REG_BINARY, &Low, sizeof Low);
        break;
    }
    RegCloseKey(Handle);
}

std::optional<std::uint32_t> ReadDword(const std::wstring& Key, const std::wstring& Name) {
    DWORD Type = 0;
    DWORD Data = 0;
    DWORD Size = sizeof Data;
    // Any type is let through and then compared, so a value of another type gives nothing and is
    // not converted.
    if (RegGetValueW(HKEY_CURRENT_USER, Key.c_str(), Name.c_str(), RRF_RT_ANY, &Type, &Data,
                     &Size) != ERROR_SUCCESS ||
        Type != REG_DWORD || Size != sizeof Data)
        return std::nullopt;
    return Data;
}

bool CreateVolatile(const std::wstring& Key) {
    HKEY Handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &Handle, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(Handle);
    return true;
}

} // namespace Registry
