#pragma once

#include <string>

/// Decodes Shift-JIS bytes (code page 932 with its NEC and IBM extensions), as
/// the names in a save file are stored, to UTF-8. A byte that does not decode,
/// and a lead byte with no second byte, become U+FFFD; control bytes stay the
/// control characters they are.
std::string DecodeSjis(const std::string& Bytes);
