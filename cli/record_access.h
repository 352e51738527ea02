#pragma once

#include <cstdint>
#include <string>

#include "core/save_layout.h"

class TQevFileDump;

// How mired-cli names records and prints names.

/// "countries[3]": how messages and diff lines name a record.
std::string RecordWhere(const TTableInfo& Table, int Index);

/// The record's name decoded from Shift-JIS to UTF-8.
std::string DecodedName(TQevFileDump& Image, const TTableInfo& Table, int Index);

/// Text with every control character (U+0000 to U+001F, U+007F and U+0080 to
/// U+009F) written as \xNN, two upper-case hex digits of its code, so that a
/// name can neither break a line nor drive a terminal.
std::string EscapeControls(const std::string& Utf8);
