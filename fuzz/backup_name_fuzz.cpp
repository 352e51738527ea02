// The backup name rule against a second implementation of the split rule,
// written apart from the component, under both code pages of file names:
// 932, where a Shift-JIS lead byte takes the byte after it out of the
// separators, dots, colons and wildcards, and 65001, where no byte does.
// Checked: the derived name, the wildcard refusal with its message and empty
// result, and that ErrMsg is touched only by a refusal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "components/path_name.h"
#include "components/qevbkup.h"
#include "fuzz/fuzz_check.h"

namespace {

const char WildcardMessage[] = "ファイル名にワイルドカードが含まれています。";
const char Untouched[] = "(untouched)";

struct TReferenceName {
    bool Wildcard = false;
    std::string Name;
};

TReferenceName ReferenceBackUpName(const std::string& Path, bool ShiftJis) {
    // Which bytes stand for themselves: the second byte of a double-byte
    // character never does. A lead byte at the very end, or before a byte that
    // is no trail byte of code page 932 (0x40-0x7E, 0x80-0xFC), stands alone.
    std::vector<bool> Plain(Path.size(), true);
    for (std::size_t i = 0; i < Path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Path[i]);
        const bool Lead = ShiftJis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
        const unsigned char Next =
            i + 1 < Path.size() ? static_cast<unsigned char>(Path[i + 1]) : 0;
        const bool Trail = (Next >= 0x40 && Next <= 0x7E) || (Next >= 0x80 && Next <= 0xFC);
        if (Lead && i + 1 < Path.size() && Trail) {
            Plain[i + 1] = false;
            ++i;
        }
    }
    const auto Is = [&](std::size_t i, char c) { return Plain[i] && Path[i] == c; };

    const std::size_t DriveEnd = Path.size() >= 2 && Is(1, ':') ? 2 : 0;
    std::size_t FinalBegin = DriveEnd;
    for (std::size_t i = DriveEnd; i < Path.size(); ++i)
        if (Is(i, '\\') || Is(i, '/'))
            FinalBegin = i + 1;
    const std::string Final = Path.substr(FinalBegin);
    std::string Stem = Path.substr(0, FinalBegin); // drive and directory
    if (Final != "." && Final != "..") {
        for (std::size_t i = FinalBegin; i < Path.size(); ++i)
            if (Is(i, '*') || Is(i, '?'))
                return {true, {}};
        std::size_t Dot = Path.size();
        for (std::size_t i = FinalBegin; i < Path.size(); ++i)
            if (Is(i, '.'))
                Dot = i;
        Stem += Path.substr(FinalBegin, Dot - FinalBegin);
    } else {
        Stem = Path;
    }
    if (Stem.empty())
        Stem = "~QEVBKUP";
    return {false, Stem + ".BAK"};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    // The rule is given paths trimmed, as BackUp hands them over.
    std::string Path(reinterpret_cast<const char*>(Data), Size);
    while (!Path.empty() && static_cast<unsigned char>(Path.back()) <= 0x20)
        Path.pop_back();
    std::size_t Blank = 0;
    while (Blank < Path.size() && static_cast<unsigned char>(Path[Blank]) <= 0x20)
        ++Blank;
    Path.erase(0, Blank);
    for (const int CodePage : {932, 65001}) {
        SetPathCodePage(CodePage);
        TQevBackUpFile BackUpFile;
        BackUpFile.ErrMsg = Untouched;
        const std::string Name = BackUpFile.MakeBackUpFileName(Path);
        const TReferenceName Expected = ReferenceBackUpName(Path, CodePage == 932);
        const std::string Page = " (code page " + std::to_string(CodePage) + ")";
        if (Expected.Wildcard) {
            FUZZ_CHECK(Name.empty(), "a name for a wildcard: \"" + Name + "\"" + Page, Path);
            FUZZ_CHECK(BackUpFile.ErrMsg == WildcardMessage,
                       "message \"" + BackUpFile.ErrMsg + "\"" + Page, Path);
        } else {
            FUZZ_CHECK(Name == Expected.Name,
                       "name \"" + Name + "\", expected \"" + Expected.Name + "\"" + Page, Path);
            FUZZ_CHECK(BackUpFile.ErrMsg == Untouched, "ErrMsg set on success" + Page, Path);
        }
    }
    return 0;
}
