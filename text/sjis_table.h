#pragma once

#include <string>

// Shift-JIS decoded through a table of every one- and two-byte input, for a
// build that has neither ICU nor the system's code page (the page in a
// browser). The table, sjis_table.inc, is made from DecodeSjis of the Linux
// build (MakeSjisTable); a test keeps the two equal, so that both builds
// decode every name alike.

/// DecodeSjis by the table: the same UTF-8 for every input, U+FFFD included.
std::string DecodeSjisByTable(const std::string& Bytes);

/// The text of sjis_table.inc as DecodeSjis gives it now (Linux build only).
std::string MakeSjisTable();
