#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string>

/// A key under HKEY_CURRENT_USER, the user's own part of the registry. Names
/// are UTF-8. The key is closed with the object or by the next Open.
class TRegistryKey {
public:
    TRegistryKey() = default;
    ~TRegistryKey();
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;

    /// Opens Path ("SOFTWARE\\QEV\\MIRED_E\\UNIT1"): to read and write, made
    /// when missing, when CanCreate; else only to read, so that a key the
    /// user may read but not write still reads. False when it cannot be
    /// opened (or, without CanCreate, is missing).
    bool Open(const std::string& Path, bool CanCreate);
    void Close() noexcept;
    bool IsOpen() const noexcept { return FKey != nullptr; }

    /// The value Name when it is a REG_DWORD of four bytes; false for any
    /// other type, a missing value or a closed key.
    bool ReadDword(const std::string& Name, std::uint32_t& Value) const;
    /// Stores Value as the REG_DWORD Name; false when the key is closed or
    /// the write is refused.
    bool WriteDword(const std::string& Name, std::uint32_t Value);
    /// The value Name as UTF-8 when it is a REG_SZ of at most 64 KiB (its
    /// terminator need not be stored); false for any other type or size, a
    /// missing value or a closed key.
    bool ReadText(const std::string& Name, std::string& Value) const;
    /// Stores Value (UTF-8) as the REG_SZ Name; false when the key is closed,
    /// Value is no UTF-8 or the write is refused.
    bool WriteText(const std::string& Name, const std::string& Value);

private:
    void* FKey = nullptr; // HKEY
};

#endif
