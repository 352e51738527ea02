#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/save_layout.h"

class TQevFileDump;

/// One field that holds different values in two saves.
struct TFieldDifference {
    const TTableInfo* Table;
    int Index;
    const TFieldInfo* Field;
    std::uint32_t ValueA; ///< as ReadField gives it: 0 where the field lies outside A
    std::uint32_t ValueB;
};

/// What differs between two saves: every field of both tables (countries,
/// then warlords, records and fields in table order), then the count of the
/// other bytes that differ, bytes beyond the shorter save included.
struct TSaveDifferences {
    std::vector<TFieldDifference> Fields;
    std::size_t OtherBytes = 0;
    bool Any() const { return !Fields.empty() || OtherBytes > 0; }
};

/// Compares the images A and B (whose Offsets it sets).
TSaveDifferences CompareSaves(TQevFileDump& A, TQevFileDump& B);

/// CompareSaves of the files A.FileName and B.FileName, loaded into A and B
/// only as far as the tables go; the rest of two large files is compared
/// block by block as it is read, never held whole. False when one cannot be
/// read: Error holds the file image's message (LoadFile's), ErrCode its cause.
bool CompareSaveFiles(TQevFileDump& A, TQevFileDump& B, TSaveDifferences& Result,
                      std::string& Error, int& ErrCode);
