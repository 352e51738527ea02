#pragma once

#include <string>

/// The system's own words for the cause of a failure given as an errno
/// value (as SafeFile::LastError and the components report it): strerror's
/// text on POSIX; on Windows the system's message (FormatMessageW, in the
/// user's language) for the Windows error the value stands for there
/// (EBUSY: a sharing violation, "The process cannot access the file because
/// it is being used by another process."), strerror's text for a value no
/// Windows error maps to. UTF-8, no line break at its end.
std::string SystemMessage(int Errno);
