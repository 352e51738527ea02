#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// Values below HKEY_CURRENT_USER (as TConfigFolder redirects it), written
/// and read straight through the registry, for the Windows placement tests.
/// Key is a path such as L"SOFTWARE\\QEV\\MIRED_E\\UNIT2".
namespace Registry {

enum class TKind { Dword, Qword, Text, Binary };

/// Creates Key (and the keys above it) and sets Name to Value, stored as
/// Kind: a REG_DWORD of its low 32 bits, a REG_QWORD, a REG_SZ of its
/// decimal digits, or a REG_BINARY of its four low bytes.
void Write(const std::wstring& Key, const std::wstring& Name, std::int64_t Value, TKind Kind);

/// Name of Key as a REG_DWORD, or nothing (missing, or of another type).
std::optional<std::uint32_t> ReadDword(const std::wstring& Key, const std::wstring& Name);

/// Creates Key as a volatile key: no lasting key can be made below it.
bool CreateVolatile(const std::wstring& Key);

} // namespace Registry
