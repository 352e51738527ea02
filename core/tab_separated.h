#pragma once

#include <string>
#include <vector>

// Blocks of cells as spreadsheets put them on the clipboard: cells separated
// by tabs, rows by line ends. Texts are UTF-8 bytes, passed through as they
// are.

/// The rows of Text, each a list of its cells. Rows end with "\n", "\r\n" or
/// a lone "\r"; one line end after the last row ends it and adds no row. A
/// cell that begins with '"' is quoted, as LibreOffice and Excel quote a cell
/// holding a tab, a line end or a quote: up to the next '"' that is not
/// doubled, tabs and line ends belong to the cell and "" stands for one '"';
/// what follows the closing quote up to the next tab or line end is appended
/// as it is. A quote that is never closed quotes nothing: the cell is taken
/// as written, its '"' included. The empty text is no rows; a row of one empty
/// cell stays a row (an empty line between two rows).
std::vector<std::vector<std::string>> ParseTabSeparated(const std::string& Text);

/// Rows in the same form: cells joined by tabs, each row ended by "\n". A
/// cell holding a tab, a line end or beginning with '"' is quoted, its quotes
/// doubled, so that ParseTabSeparated gives the same rows back.
std::string FormatTabSeparated(const std::vector<std::vector<std::string>>& Rows);
