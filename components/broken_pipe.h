#pragma once

/// Makes a write to a pipe or socket whose reader has gone fail with EPIPE
/// (a failed write the program sees and reports) instead of ending the
/// process with SIGPIPE. For programs whose output may be cut off after
/// they have done their work: mired-cli's output after a write of the save.
/// Windows has no such signal: there it does nothing.
void IgnoreBrokenPipe() noexcept;
