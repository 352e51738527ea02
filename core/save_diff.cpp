/*
 * Compares two save images in two passes: first field by field through the layout, marking the
 * bytes of each differing field, then byte by byte, counting the differences left unmarked.
 */
#include "core/save_diff.h"

#include <algorithm>

#include "components/qevfileio.h"

TSaveDifferences CompareSaves(TQevFileDump& A, TQevFileDump& B) {
    TSaveDifferences Result;
    const std::size_t SizeA = static_cast<std::size_t>(A.GetSize());
    const std::size_t SizeB = static_cast<std::size_t>(B.GetSize());
    const std::size_t Longer = std::max(SizeA, SizeB);
    // Bytes of the fields reported: the rest is counted as "other bytes".
    std::vector<bool> Reported(Longer, false);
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
                // Marks the field's full width, so a two-byte field with one changed byte adds
                // nothing to OtherBytes.
                for (std::size_t p = Start;
                     p < Start + static_cast<std::size_t>(Field.Width) && p < Longer; ++p)
                    Reported[p] = true;
            }
        }
    }
    // The size tests come before the byte comparison and keep it inside both images. They also
    // count trailing zeros, which read as equal fields above: sizes 100 and 102 with no field
    // differing give 2.
    for (std::size_t p = 0; p < Longer; ++p)
        if (!Reported[p] && (p >= SizeA || p >= SizeB || A.Data()[p] != B.Data()[p]))
            ++Result.OtherBytes;
    return Result;
}
