#include "core/save_diff.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "components/input_file.h"
#include "components/qevfileio.h"

namespace {

// Where the last table ends: no field lies beyond it.
std::size_t LayoutEnd() {
    std::int32_t End = 0;
    for (const TTableInfo* Table : AllTables)
        End = std::max(End, TableEnd(*Table));
    return static_cast<std::size_t>(End);
}

// The bytes at which A and B differ among their first Size, compared in
// blocks: a block that is the same costs one memcmp.
std::size_t CountDiffering(const std::uint8_t* A, const std::uint8_t* B, std::size_t Size) {
    constexpr std::size_t Block = 4096;
    std::size_t Count = 0;
    for (std::size_t From = 0; From < Size; From += Block) {
        const std::size_t Length = std::min(Block, Size - From);
        if (std::memcmp(A + From, B + From, Length) == 0)
            continue;
        for (std::size_t i = From; i < From + Length; ++i)
            Count += A[i] != B[i] ? 1 : 0;
    }
    return Count;
}

} // namespace

TSaveDifferences CompareSaves(TQevFileDump& A, TQevFileDump& B) {
    TSaveDifferences Result;
    const std::size_t SizeA = static_cast<std::size_t>(A.GetSize());
    const std::size_t SizeB = static_cast<std::size_t>(B.GetSize());
    const std::size_t Shorter = std::min(SizeA, SizeB);
    const std::size_t Longer = std::max(SizeA, SizeB);
    // Bytes of the fields reported: the rest is counted as "other bytes".
    // Fields lie only in the tables, so only their bytes need marking.
    std::vector<bool> Reported(std::min(Longer, LayoutEnd()), false);
    for (const TTableInfo* Table : AllTables) {
        for (int Index = 0; Index < Table->RecordCount; ++Index) {
            for (std::size_t f = 0; f < Table->FieldCount; ++f) {
                const TFieldInfo& Field = Table->Fields[f];
                const std::uint32_t ValueA = ReadField(A, *Table, Index, Field);
                const std::uint32_t ValueB = ReadField(B, *Table, Index, Field);
                if (ValueA == ValueB)
                    continue;
                Result.Fields.push_back({Table, Index, &Field, ValueA, ValueB});
                const auto Start = static_cast<std::size_t>(FieldStart(*Table, Index, Field));
                for (std::size_t p = Start;
                     p < Start + static_cast<std::size_t>(Field.Width) && p < Reported.size(); ++p)
                    Reported[p] = true;
            }
        }
    }
    // Every byte that differs, then those of the fields reported taken out.
    std::size_t Differing = CountDiffering(A.Data(), B.Data(), Shorter) + (Longer - Shorter);
    for (std::size_t p = 0; p < Reported.size(); ++p)
        if (Reported[p] && (p >= Shorter || A.Data()[p] != B.Data()[p]))
            --Differing;
    Result.OtherBytes = Differing;
    return Result;
}

namespace {

// Reads exactly Size bytes (fewer only at the end of the file).
std::size_t ReadFull(TInputFile& File, std::uint8_t* To, std::size_t Size) {
    std::size_t Done = 0;
    while (Done < Size) {
        const std::size_t Got = File.Read(reinterpret_cast<char*>(To) + Done, Size - Done);
        if (Got == 0)
            break;
        Done += Got;
    }
    return Done;
}

// LoadFile's message for a read that failed or came short.
bool ReadFailed(const TInputFile& File, std::string& Error, int& ErrCode) {
    Error = "ｽﾄﾘｰﾑからの読み込みｴﾗｰ";
    ErrCode = File.ErrCode != 0 ? File.ErrCode : EIO;
    return false;
}

// Reads past the first Size bytes.
bool Skip(TInputFile& File, std::uint8_t* Block, std::size_t BlockSize, std::uint64_t Size) {
    for (std::uint64_t Done = 0; Done < Size;) {
        const std::size_t Want =
            static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, Size - Done));
        if (ReadFull(File, Block, Want) != Want)
            return false;
        Done += Want;
    }
    return true;
}

} // namespace

bool CompareSaveFiles(TQevFileDump& A, TQevFileDump& B, TSaveDifferences& Result,
                      std::string& Error, int& ErrCode) {
    const std::int32_t Head = static_cast<std::int32_t>(LayoutEnd());
    std::int64_t LengthA = 0;
    std::int64_t LengthB = 0;
    for (const auto& [Image, Length] : {std::pair{&A, &LengthA}, std::pair{&B, &LengthB}})
        if (!Image->LoadHead(Head, Head, *Length)) {
            Error = Image->ErrMsg;
            ErrCode = Image->ErrCode;
            return false;
        }
    // The tables, and whatever else lies within their span, as two images.
    Result = CompareSaves(A, B);
    const std::uint64_t Shorter = static_cast<std::uint64_t>(std::min(LengthA, LengthB));
    const std::uint64_t Longer = static_cast<std::uint64_t>(std::max(LengthA, LengthB));
    const std::uint64_t From = static_cast<std::uint64_t>(Head);
    if (Longer <= From)
        return true;
    // Past the tables: the bytes beyond the shorter file, and those of both
    // compared block by block as they are read.
    Result.OtherBytes += static_cast<std::size_t>(Longer - std::max(Shorter, From));
    if (Shorter <= From)
        return true;
    TInputFile FileA;
    TInputFile FileB;
    if (!FileA.Open(A.FileName))
        return ReadFailed(FileA, Error, ErrCode);
    if (!FileB.Open(B.FileName))
        return ReadFailed(FileB, Error, ErrCode);
    constexpr std::size_t BlockSize = std::size_t(1) << 20;
    std::vector<std::uint8_t> BlockA(BlockSize);
    std::vector<std::uint8_t> BlockB(BlockSize);
    // The tables' bytes are read past; then each block of both.
    if (!Skip(FileA, BlockA.data(), BlockSize, From))
        return ReadFailed(FileA, Error, ErrCode);
    if (!Skip(FileB, BlockB.data(), BlockSize, From))
        return ReadFailed(FileB, Error, ErrCode);
    for (std::uint64_t At = From; At < Shorter;) {
        const std::size_t Want =
            static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, Shorter - At));
        // A file cut since its length was read is no whole file.
        if (ReadFull(FileA, BlockA.data(), Want) != Want)
            return ReadFailed(FileA, Error, ErrCode);
        if (ReadFull(FileB, BlockB.data(), Want) != Want)
            return ReadFailed(FileB, Error, ErrCode);
        Result.OtherBytes += CountDiffering(BlockA.data(), BlockB.data(), Want);
        At += Want;
    }
    return true;
}
