#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "components/safe_file.h"

/// Internal to the file layer: what safe_file.cpp (POSIX) and
/// safe_file_win.cpp (Windows) do alike. Each side hands in the system's
/// calls; the loops, the checks and the causes they report are these.
namespace SafeFile {

/// Makes Code what LastError reports on this thread.
void SetLastErrorCode(int Code) noexcept;

/// Status, with Cause made what LastError reports: how LoadWhole fails.
TLoadStatus LoadFailed(TLoadStatus Status, int Cause) noexcept;

/// Eight hex digits that differ from call to call and from process to
/// process, for the names of temporaries.
std::string RandomPart();

/// Reads up to Want bytes of an open file, from where the last call left off,
/// into Data; Got receives how many came, 0 at the end. False when reading
/// failed, with the cause where the system leaves it (errno, GetLastError).
using TReadSome = std::function<bool(std::uint8_t* Data, std::size_t Want, std::size_t& Got)>;

/// Writes all Size bytes at Data; false when they did not all get written.
using TWriteAll = std::function<bool(const std::uint8_t* Data, std::size_t Size)>;

/// LoadWhole once the regular file is open and its length Length known: too
/// large above MaxSize, else Grow (as LoadWhole describes) and Read until the
/// file ends, whatever Length said. Where Promised, a file that ends before
/// Length bytes is a read error (EIO). Sets LastError: SystemCause() after a
/// failed Read, EFBIG, ENOMEM, or 0 for Ok. When Length is more than Head,
/// only the first Head bytes are read (LoadHead), and a file that ends
/// before them is a read error where Promised.
TLoadStatus ReadWhole(std::int64_t Length, bool Promised, std::size_t MaxSize,
                      const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                      std::size_t& Size, const TReadSome& Read, int (*SystemCause)(),
                      std::size_t Head = SIZE_MAX);

/// Whether the file read through Read from its start holds the Size bytes at
/// Data, compared block by block; false on a difference, on a failed read
/// (ReadFailed set) or on an early end.
bool HoldsBytes(const std::uint8_t* Data, std::size_t Size, const TReadSome& Read,
                bool& ReadFailed);

/// Copies through Read until it ends, writing every block with Write:
/// SourceError when reading failed, WriteError when writing did, else Ok.
TStatus CopyBlocks(const TReadSome& Read, const TWriteAll& Write);

} // namespace SafeFile
