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

/// The first cell a limited ParseTabSeparated did not keep.
struct TTabCut {
    bool Any = false;     ///< whether any cell lay beyond the limits
    std::size_t Row = 0;  ///< its row in the text, from 0
    std::size_t Cell = 0; ///< its place in that row, from 0
};

/// ParseTabSeparated keeping at most MaxRows rows of at most MaxColumns
/// cells: what lies beyond is read past, not kept, and Cut names the first
/// cell left out, in reading order. A block from the clipboard, however
/// large, so takes no more memory than the table it is pasted into.
std::vector<std::vector<std::string>> ParseTabSeparated(const std::string& Text,
                                                        std::size_t MaxRows, std::size_t MaxColumns,
                                                        TTabCut& Cut);

/// Rows in the same form: cells joined by tabs, each row ended by "\n". A
/// cell holding a tab, a line end or beginning with '"' is quoted, its quotes
/// doubled, so that ParseTabSeparated gives the same rows back.
std::string FormatTabSeparated(const std::vector<std::vector<std::string>>& Rows);
