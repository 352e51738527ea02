#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A sample savedat.tvk of our own making and the helpers tests build their
// fixtures with. Standard library only: the positions below are stated here
// again on purpose, so that tests of the save layout compare two independent
// statements of it.
//
// The sample is 16384 bytes. Every byte that no editor reads or writes (before
// the warlord table, between and after the tables, and the unused bytes inside
// the records) holds SampleNoise(position), which is never zero, so that a test
// can tell an untouched byte from a cleared one. Name fields hold their name
// followed by zero bytes. Records with something to show:
//
//   country 0  表川          Gold 12000, above the editor's 0 to 9999
//   country 1  能登丘        Provisions FF FF (65535), FloodControl FF (255)
//   country 2  ソラ国        every field at the editor's maximum: Gold 0F 27 (9999), ...
//   country 3  41 42 00 43   "ABC" with a zero byte inside
//   country 4  all zero      an empty name; every value 0
//   country 5  東 西 + 1F    a space and a control byte
//   country 6  ﾐﾚﾀﾞﾙ         half-width katakana
//   country 7  東西南北      fills all 8 bytes
//   others     国ＮＮ        ＮＮ the index in full-width digits
//
//   warlord 0  鳴海ソウ      every value FF (255)
//   warlord 1  表木能之介    every value 0
//   warlord 2  霞ノ野月丸之助 fills all 14 bytes
//   warlord 3  ｶｹﾞﾛｳ         half-width katakana
//   warlord 4  all zero      an empty name
//   warlord 5  93 8C 00 90 BC 東 and 西 with a zero byte between
//   warlord 6  朝霧十兵衛    十 also ends in 5C
//   others     武将ＮＮＮ    ＮＮＮ the index in full-width digits

inline constexpr std::size_t SampleSaveSize = 16384;

inline constexpr std::size_t SampleWarlordFirst = 2150;
inline constexpr std::size_t SampleWarlordSize = 44;
inline constexpr std::size_t SampleWarlordCount = 255;
inline constexpr std::size_t SampleWarlordNameWidth = 14;
inline constexpr std::size_t SampleCountryFirst = 13372;
inline constexpr std::size_t SampleCountrySize = 64;
inline constexpr std::size_t SampleCountryCount = 38;
inline constexpr std::size_t SampleCountryNameWidth = 8;

/// The whole sample save, the same bytes on every call.
std::vector<std::uint8_t> MakeSampleSave();

/// The noise byte at a file position: 1 to 255, never 0.
std::uint8_t SampleNoise(std::size_t Position);

/// Length bytes of noise, as SampleNoise gives them: a fixture of any length.
std::vector<std::uint8_t> NoiseBytes(std::size_t Length);

/// Copies Bytes to Position, growing Save with noise if it is too short.
void PutBytes(std::vector<std::uint8_t>& Save, std::size_t Position,
              const std::vector<std::uint8_t>& Bytes);

/// A name field of Width bytes at Position: Bytes, then zero bytes up to Width.
/// Bytes longer than Width are cut at Width.
void PutName(std::vector<std::uint8_t>& Save, std::size_t Position, std::size_t Width,
             const std::vector<std::uint8_t>& Bytes);

/// The low Width bytes (1, 2 or 4) of Value at Position, little-endian.
void PutValue(std::vector<std::uint8_t>& Save, std::size_t Position, int Width,
              std::uint32_t Value);

/// The unsigned little-endian value of Width bytes at Position; 0 past the end.
std::uint32_t GetValue(const std::vector<std::uint8_t>& Save, std::size_t Position, int Width);

/// Writes Bytes as the whole file Path; false when that fails.
bool WriteBytesToFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes);

/// The whole content of the file Path, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadBytesFromFile(const std::string& Path);
