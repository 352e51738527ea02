#include "components/path_name.h"

#include <atomic>
#include <filesystem>

// Choices made here, and why:
//
// - The name rule reads the path byte by byte and steps over the second byte
//   of a double-byte character, because in Shift-JIS that byte may be 0x5C,
//   the backslash (ソ, 表, 能 end in it). Which bytes lead a double-byte
//   character depends on the code page of the paths: only 932 has any. Under
//   UTF-8 every byte of a multi-byte character is 0x80 or above, so none of
//   them can be taken for a separator, dot, colon or wildcard, and no byte
//   needs stepping over.
// - A Shift-JIS lead byte swallows the byte after it only when that byte can
//   end a character (0x40-0x7E, 0x80-0xFC): under a Shift-JIS locale a UTF-8
//   folder name may end in a lead byte, and taking the '/' after it for a
//   trail byte would put the backup in another folder, over another file.
// - The code page is the system's (SystemCodePage, in path_name.cpp or
//   path_name_win.cpp): the codeset of the locale the environment names, or
//   on Windows the ANSI code page.

namespace {

// 0 until the system's code page has been looked up.
std::atomic<int> PathCodePage{0};

bool IsLeadByte(unsigned char Byte, int CodePage) {
    return CodePage == 932 && ((Byte >= 0x81 && Byte <= 0x9F) || (Byte >= 0xE0 && Byte <= 0xFC));
}

bool IsTrailByte(unsigned char Byte) {
    return (Byte >= 0x40 && Byte <= 0x7E) || (Byte >= 0x80 && Byte <= 0xFC);
}

// Whether the byte at At and the one after it make one double-byte character.
// A lead byte followed by a byte that can never end a character of code page
// 932 ('/', '.', ':', a UTF-8 byte 0xFD-0xFF, the end) stands alone, so that
// the byte after it keeps its meaning: a UTF-8 folder name read as Shift-JIS
// must not swallow the separator that ends it.
bool IsDoubleByte(const std::string& Path, std::size_t At, int CodePage) {
    return At + 1 < Path.size() && IsLeadByte(static_cast<unsigned char>(Path[At]), CodePage) &&
           IsTrailByte(static_cast<unsigned char>(Path[At + 1]));
}

} // namespace

int GetPathCodePage() {
    int CodePage = PathCodePage.load();
    if (CodePage == 0) {
        int Unset = 0;
        PathCodePage.compare_exchange_strong(Unset, SystemCodePage());
        CodePage = PathCodePage.load();
    }
    return CodePage;
}

void SetPathCodePage(int CodePage) {
    PathCodePage.store(CodePage);
}

TPathName SplitPathName(const std::string& Path, int CodePage) {
    const std::size_t Size = Path.size();
    const auto Byte = [&Path](std::size_t At) { return static_cast<unsigned char>(Path[At]); };

    // The drive: two bytes whose second is a colon (not the trail of a character).
    std::size_t NameStart = Size >= 2 && Byte(1) == ':' && !IsDoubleByte(Path, 0, CodePage) ? 2 : 0;
    for (std::size_t At = NameStart; At < Size; ++At) {
        if (IsDoubleByte(Path, At, CodePage))
            ++At;
        else if (Byte(At) == '\\' || Byte(At) == '/')
            NameStart = At + 1;
    }
    // "." and ".." name directories: they belong to the directory part.
    const std::size_t NameLength = Size - NameStart;
    if ((NameLength == 1 || NameLength == 2) &&
        Path.find_first_not_of('.', NameStart) == std::string::npos)
        NameStart = Size;

    TPathName Parts{NameStart, Size, false};
    for (std::size_t At = NameStart; At < Size; ++At) {
        if (IsDoubleByte(Path, At, CodePage))
            ++At;
        else if (Byte(At) == '.')
            Parts.Dot = At;
        else if (Byte(At) == '*' || Byte(At) == '?')
            Parts.Wildcard = true;
    }
    return Parts;
}

std::string ChangeFileExt(const std::string& Path, const std::string& Extension) {
    return Path.substr(0, SplitPathName(Path, GetPathCodePage()).Dot) + Extension;
}

namespace NativePath {

namespace {

// u8path and u8string: UTF-8 both ways on Windows, the bytes as they are on
// POSIX. A text that is no UTF-8 throws there.
template <class TStep> std::string Lexical(const std::string& Path, TStep Step) {
    try {
        return Step(std::filesystem::u8path(Path)).u8string();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::string Normal(const std::string& Path) {
    return Lexical(Path, [](const std::filesystem::path& P) { return P.lexically_normal(); });
}

std::string Parent(const std::string& Path) {
    return Lexical(Path, [](const std::filesystem::path& P) { return P.parent_path(); });
}

std::string FileName(const std::string& Path) {
    return Lexical(Path, [](const std::filesystem::path& P) { return P.filename(); });
}

std::string Stem(const std::string& Path) {
    return Lexical(Path, [](const std::filesystem::path& P) { return P.stem(); });
}

} // namespace NativePath
