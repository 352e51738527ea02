#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Data that need not be a save, read block by block: whatever reads, a
/// regular file, a pipe (`<(…)`, /dev/stdin), a device, or the standard input;
/// a directory is refused. Names are UTF-8 (widened on Windows).
class TInputFile {
public:
    TInputFile() = default;
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    /// Opens Name for reading. False when it does not open (ErrCode: its
    /// errno value); a directory opens but its first Read fails with EISDIR.
    bool Open(const std::string& Name);
    /// Reads the standard input, which stays open afterwards.
    void OpenStandardInput();

    /// Up to Size bytes into Buffer, retrying interrupted reads; 0 at the end
    /// and after a failure, whose errno value ErrCode then holds. Reads nothing
    /// more once Total() has passed Limit (when set), so that a reader learns
    /// there is more than it takes without reading all of it.
    std::size_t Read(char* Buffer, std::size_t Size);

    /// The length of a regular file opened, before any read: what a reader
    /// with a limit can refuse without reading it; -1 for anything else (a
    /// pipe, a device, a terminal) and when the system cannot tell.
    std::int64_t KnownSize() const;

    /// Stops reading once more than Limit bytes have arrived.
    void SetLimit(std::size_t Limit) { FLimit = Limit; }
    /// The bytes read so far.
    std::size_t Total() const { return FTotal; }

    /// The errno value of the failed open or read; 0 while none failed.
    int ErrCode = 0;

private:
    int FFd = -1;
    bool FOwned = false;
    bool FChecked = false;
    std::size_t FTotal = 0;
    std::size_t FLimit = static_cast<std::size_t>(-1);
};
