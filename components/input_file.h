#pragma once

#include <cstddef>
#include <string>

/// Reading data that need not be a save: whatever reads, a regular file, a
/// pipe (`<(…)`, /dev/stdin), a device, or the standard input; a directory is
/// refused. Names are UTF-8 (widened on Windows).

enum class TInputStatus {
    Ok,         ///< Data holds every byte up to the end
    CannotOpen, ///< Name does not open for reading
    ReadError,  ///< it opened but did not read to its end (EISDIR: a directory)
    TooLong     ///< more than MaxSize bytes: Data holds MaxSize + 1 of them
};

/// Reads Name to its end, at most MaxSize bytes; ErrCode receives the errno
/// value of a failure (0 for Ok and TooLong). Throws std::bad_alloc when there
/// is no memory for Data.
TInputStatus ReadInputFile(const std::string& Name, std::size_t MaxSize, std::string& Data,
                           int& ErrCode);

/// The same for the standard input, which stays open.
TInputStatus ReadStandardInput(std::size_t MaxSize, std::string& Data, int& ErrCode);
