#pragma once

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

/// The standard streams of a program, as UTF-8.
///
/// Output is UTF-8 bytes. On Windows a standard stream that is a console is
/// written as UTF-16 through the console's own call, a whole line at a time,
/// so that the console never sees part of a character; one that is a file or
/// a pipe gets the UTF-8 bytes, as on Linux. Elsewhere the bytes go as they
/// are.

enum class TStandardStream { Input = 0, Output = 1, Error = 2 };

/// Whether Stream is a terminal (on Windows: a console).
bool IsTerminal(TStandardStream Stream) noexcept;

/// Sets up the standard streams of a command-line program for UTF-8 bytes.
/// On Windows: binary mode on all three (LF line ends, no end of input at
/// Ctrl-Z), and std::cout and std::cerr, where they are consoles, written
/// through TConsoleLineBuffer (a failed write of the console fails the
/// stream, as a full disk fails a file); std::cerr then writes at each line's
/// end rather than after each insertion. Elsewhere it changes nothing. Call
/// once, before the first output.
void SetUpStandardStreams();

/// Writes Text for the user of a windowed program (--help, --version): to
/// the standard output when it is a file, a pipe or a terminal; on Windows,
/// where a windowed program has no console of its own, otherwise to the
/// console of the program that started it (attached for the purpose), and
/// when there is none, in a message box captioned Caption. True when the
/// text arrived (in a message box: once the box was shown).
bool WriteProgramText(const std::string& Text, const std::string& Caption);

/// A stream buffer that hands UTF-8 text to Sink in whole lines: each line
/// once its '\n' has come (several complete lines in one call when they came
/// together), and at a flush (sync) what is left up to the last complete
/// character. A line longer than LongLine bytes is handed over in parts, each
/// ending on a whole character. Bytes that are no UTF-8 are handed over as
/// they are. Sink returns false on failure, which fails the stream (overflow
/// and sync report it); the text it was given is dropped.
class TConsoleLineBuffer : public std::streambuf {
public:
    using TSink = std::function<bool(const std::string& Text)>;
    static constexpr std::size_t LongLine = 16384;

    explicit TConsoleLineBuffer(TSink Sink);

protected:
    int_type overflow(int_type Character) override;
    std::streamsize xsputn(const char* Text, std::streamsize Count) override;
    int sync() override;

private:
    bool WriteLines();
    bool WriteAll();
    bool Hand(std::size_t Count);

    TSink FSink;
    std::string FPending;
};

/// The length of the longest prefix of Text that does not end inside a UTF-8
/// character: Text.size() unless its last bytes begin a character that the
/// bytes after them do not complete. Bytes that are no UTF-8 count as whole.
std::size_t CompleteUtf8Length(const std::string& Text);

/// The end of the piece of Text that begins at From and holds at most
/// MaxUnits code units (at least one), moved back by one where it would
/// part a surrogate pair. The console takes a long line in such pieces.
std::size_t Utf16PieceEnd(const std::wstring& Text, std::size_t From, std::size_t MaxUnits);
