#include "components/console.h"

#include <cstring>
#include <utility>

// The line buffer is the same on every system; only the sink differs. Lines
// are handed over whole because a console shown text in parts may see part
// of a character: a UTF-8 character split between two writes turns into two
// or three replacement characters.

namespace {

// How many bytes the UTF-8 character that Lead begins has: 1 for ASCII and
// for bytes that begin none.
std::size_t CharacterLength(unsigned char Lead) {
    if (Lead >= 0xC2 && Lead <= 0xDF)
        return 2;
    if (Lead >= 0xE0 && Lead <= 0xEF)
        return 3;
    if (Lead >= 0xF0 && Lead <= 0xF4)
        return 4;
    return 1;
}

bool IsContinuation(unsigned char Byte) {
    return (Byte & 0xC0) == 0x80;
}

} // namespace

std::size_t CompleteUtf8Length(const std::string& Text) {
    // A character is at most four bytes: only the last three can begin one
    // that is not complete.
    const std::size_t Size = Text.size();
    for (std::size_t Back = 1; Back <= 3 && Back <= Size; ++Back) {
        const auto Byte = static_cast<unsigned char>(Text[Size - Back]);
        if (IsContinuation(Byte))
            continue;
        const std::size_t Length = CharacterLength(Byte);
        if (Length <= Back)
            return Size;
        // The bytes after the lead are continuations (the loop passed them):
        // a character that more bytes would complete.
        return Size - Back;
    }
    return Size;
}

std::size_t Utf16PieceEnd(const std::wstring& Text, std::size_t From, std::size_t MaxUnits) {
    const std::size_t Left = Text.size() - From;
    if (Left <= MaxUnits)
        return Text.size();
    std::size_t End = From + (MaxUnits > 0 ? MaxUnits : 1);
    const auto Last = static_cast<unsigned long>(Text[End - 1]);
    const bool HighSurrogate = Last >= 0xD800 && Last <= 0xDBFF;
    if (HighSurrogate && End - From > 1)
        --End;
    return End;
}

TConsoleLineBuffer::TConsoleLineBuffer(TSink Sink) : FSink(std::move(Sink)) {}

bool TConsoleLineBuffer::Hand(std::size_t Count) {
    if (Count == 0)
        return true;
    const std::string Text = FPending.substr(0, Count);
    FPending.erase(0, Count);
    return FSink(Text);
}

bool TConsoleLineBuffer::WriteLines() {
    bool Ok = true;
    const std::size_t LastLine = FPending.rfind('\n');
    if (LastLine != std::string::npos)
        Ok = Hand(LastLine + 1);
    while (FPending.size() > LongLine) {
        // At most three bytes short of LongLine: never nothing.
        const std::size_t Whole = CompleteUtf8Length(FPending.substr(0, LongLine));
        Ok = Hand(Whole) && Ok;
    }
    return Ok;
}

bool TConsoleLineBuffer::WriteAll() {
    const bool Ok = WriteLines();
    return Hand(CompleteUtf8Length(FPending)) && Ok;
}

TConsoleLineBuffer::int_type TConsoleLineBuffer::overflow(int_type Character) {
    if (traits_type::eq_int_type(Character, traits_type::eof()))
        return traits_type::not_eof(Character);
    FPending += traits_type::to_char_type(Character);
    if (traits_type::to_char_type(Character) != '\n' && FPending.size() <= LongLine)
        return Character;
    return WriteLines() ? Character : traits_type::eof();
}

std::streamsize TConsoleLineBuffer::xsputn(const char* Text, std::streamsize Count) {
    if (Count <= 0)
        return 0;
    const auto Size = static_cast<std::size_t>(Count);
    FPending.append(Text, Size);
    if (std::memchr(Text, '\n', Size) == nullptr && FPending.size() <= LongLine)
        return Count;
    return WriteLines() ? Count : 0;
}

int TConsoleLineBuffer::sync() {
    return WriteAll() ? 0 : -1;
}
