#include "core/tab_separated.h"

#include <cstdint>

namespace {

bool IsRowEnd(char Byte) {
    return Byte == '\n' || Byte == '\r';
}

// Moves At past one line end ("\r\n" counting as one).
void SkipRowEnd(const std::string& Text, std::size_t& At) {
    if (Text[At] == '\r' && At + 1 < Text.size() && Text[At + 1] == '\n')
        ++At;
    ++At;
}

// A quoted cell from At (its opening quote): the cell's text, with At left on
// the byte after the cell. False, with nothing moved, when the quote is never
// closed.
bool ReadQuoted(const std::string& Text, std::size_t& At, std::string& Cell) {
    std::string Value;
    std::size_t i = At + 1;
    for (;;) {
        if (i >= Text.size())
            return false;
        if (Text[i] == '"') {
            if (i + 1 < Text.size() && Text[i + 1] == '"') {
                Value += '"';
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        Value += Text[i++];
    }
    // Spreadsheets never write bytes after a closing quote; a hand-made text
    // that does keeps them rather than losing them.
    while (i < Text.size() && Text[i] != '\t' && !IsRowEnd(Text[i]))
        Value += Text[i++];
    Cell = std::move(Value);
    At = i;
    return true;
}

bool NeedsQuotes(const std::string& Cell) {
    return (!Cell.empty() && Cell.front() == '"') ||
           Cell.find_first_of("\t\r\n") != std::string::npos;
}

} // namespace

std::vector<std::vector<std::string>> ParseTabSeparated(const std::string& Text,
                                                        std::size_t MaxRows, std::size_t MaxColumns,
                                                        TTabCut& Cut) {
    Cut = TTabCut();
    std::size_t RowsRead = 0;
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Row;
    std::size_t Cells = 0; // of the row being read, kept or not
    // A cell is kept, or only noted as cut when it lies beyond the limits.
    const auto Keep = [&](std::string&& Cell) {
        if (RowsRead < MaxRows && Cells < MaxColumns)
            Row.push_back(std::move(Cell));
        else if (!Cut.Any)
            Cut = {true, RowsRead, Cells};
        ++Cells;
    };
    std::size_t At = 0;
    while (At < Text.size()) {
        std::string Cell;
        if (Text[At] != '"' || !ReadQuoted(Text, At, Cell)) {
            const std::size_t End = Text.find_first_of("\t\r\n", At);
            const std::size_t Stop = End == std::string::npos ? Text.size() : End;
            Cell.assign(Text, At, Stop - At);
            At = Stop;
        }
        Keep(std::move(Cell));
        if (At >= Text.size())
            break;
        if (Text[At] == '\t') {
            ++At;
            // A tab at the very end still opens one more (empty) cell.
            if (At == Text.size())
                Keep(std::string());
            continue;
        }
        SkipRowEnd(Text, At);
        if (RowsRead < MaxRows)
            Rows.push_back(std::move(Row));
        ++RowsRead;
        Row.clear();
        Cells = 0;
    }
    if (Cells > 0 && RowsRead < MaxRows)
        Rows.push_back(std::move(Row));
    return Rows;
}

std::vector<std::vector<std::string>> ParseTabSeparated(const std::string& Text) {
    TTabCut Cut;
    return ParseTabSeparated(Text, SIZE_MAX, SIZE_MAX, Cut);
}

std::string FormatTabSeparated(const std::vector<std::vector<std::string>>& Rows) {
    std::string Text;
    for (const auto& Row : Rows) {
        for (std::size_t i = 0; i < Row.size(); ++i) {
            if (i > 0)
                Text += '\t';
            const std::string& Cell = Row[i];
            if (!NeedsQuotes(Cell)) {
                Text += Cell;
                continue;
            }
            Text += '"';
            for (const char Byte : Cell) {
                if (Byte == '"')
                    Text += '"';
                Text += Byte;
            }
            Text += '"';
        }
        Text += '\n';
    }
    return Text;
}
