// mired-cli's import reader on arbitrary data: the first byte picks the format
// (guessed, JSON, CSV), the table it is limited to (none, countries,
// warlords) and the size of the blocks a second reading is fed in (1 to 8
// bytes), the rest is the data. Whatever comes in, the reader ends with
// either assignments that all name a real record and field of an allowed
// table, or at least one message saying what is wrong; every assigned text
// converts to a value or is refused with the conversion error, nothing else;
// and the data fed in small blocks reads exactly as the data whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/records_io.h"
#include "core/exception.h"
#include "core/save_layout.h"
#include "core/value_text.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0)
        return 0;
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    const TDataFormat Formats[] = {TDataFormat::Guess, TDataFormat::Json, TDataFormat::Csv};
    const TTableInfo* const Tables[] = {nullptr, &CountryTable, &WarlordTable};
    const TDataFormat Format = Formats[Data[0] % 3];
    const TTableInfo* const Table = Tables[(Data[0] / 3) % 3];

    std::vector<TAssignment> Assignments;
    std::vector<std::string> Errors;
    const std::string Body = Input.substr(1);
    const bool Read = ParseImportData(Body, Format, Table, Assignments, Errors);
    FUZZ_CHECK(Read == Errors.empty(), "result and messages disagree", Input);

    const std::size_t Block = 1 + (Data[0] / 9u) % 8u;
    std::size_t At = 0;
    std::vector<TAssignment> BlockAssignments;
    std::vector<std::string> BlockErrors;
    const bool BlockRead = ParseImportData(
        [&](char* Buffer, std::size_t Room) {
            const std::size_t Count = std::min({Room, Block, Body.size() - At});
            Body.copy(Buffer, Count, At);
            At += Count;
            return Count;
        },
        Format, Table, BlockAssignments, BlockErrors);
    FUZZ_CHECK(At == Body.size(), "the data was not read to its end", Input);
    FUZZ_CHECK(BlockRead == Read && BlockErrors == Errors &&
                   BlockAssignments.size() == Assignments.size(),
               "the data read in blocks of " + std::to_string(Block) + " differs", Input);
    for (std::size_t i = 0; i < Assignments.size(); ++i)
        FUZZ_CHECK(BlockAssignments[i].Field == Assignments[i].Field &&
                       BlockAssignments[i].Index == Assignments[i].Index &&
                       BlockAssignments[i].Text == Assignments[i].Text &&
                       BlockAssignments[i].Where == Assignments[i].Where,
                   "assignment " + std::to_string(i) + " differs in blocks", Input);

    for (const std::string& Error : Errors)
        FUZZ_CHECK(!Error.empty(), "an empty message", Input);
    if (!Read)
        return 0;
    for (const TAssignment& Assignment : Assignments) {
        FUZZ_CHECK(Assignment.Table == &CountryTable || Assignment.Table == &WarlordTable,
                   "no table", Input);
        FUZZ_CHECK(!Table || Assignment.Table == Table, "a record of another table", Input);
        FUZZ_CHECK(Assignment.Index >= 0 && Assignment.Index < Assignment.Table->RecordCount,
                   "record " + std::to_string(Assignment.Index) + " outside the table", Input);
        const TFieldInfo* const Fields = Assignment.Table->Fields;
        FUZZ_CHECK(Assignment.Field >= Fields &&
                       Assignment.Field < Fields + Assignment.Table->FieldCount,
                   "a field of another table", Input);
        FUZZ_CHECK(!Assignment.Where.empty(), "an assignment nobody can name", Input);
        try {
            TextToValue(Assignment.Text);
        } catch (const EConvertError&) {
        }
    }
    return 0;
}
