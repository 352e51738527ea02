// What the core costs inside the process: the accessors and the name list of
// the file image beside a memcpy of the same bytes, the editing steps and the
// value text. bench/run pairs each Plain benchmark with the one of the same
// name without the prefix and prints the ratio.
//
// Every pair walks the same positions in the same order, taken from the save
// layout tables, the way the editors walk them: Offset set to a record's
// start, then each field at its offset in the record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/exception.h"
#include "core/record_editor.h"
#include "core/save_document.h"
#include "core/save_layout.h"
#include "core/value_text.h"
#include "examples/sample_save.h"

namespace {

// The sample save, loaded into a file image from a file as the editors load
// it, and the same bytes in a plain buffer for the Plain side.
struct TSample {
    TSaveDocument Document;
    TQevFileDump& Image = Document.Image();
    TQevBackUpFile& BackUpFile = Document.BackUpFile();
    std::vector<std::uint8_t> Plain;

    TSample() {
        Plain = MakeSampleSave();
        const char* TempDir = std::getenv("TMPDIR");
        std::string Dir =
            std::string(TempDir && *TempDir ? TempDir : "/tmp") + "/mired-bench-XXXXXX";
        if (::mkdtemp(Dir.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        const std::string Path = Dir + "/savedat.tvk";
        Image.FileName = Path;
        if (!WriteBytesToFile(Path, Plain) || !Image.LoadFile()) {
            std::fprintf(stderr, "cannot load the sample save: %s\n", Image.ErrMsg.c_str());
            std::exit(1);
        }
        ::unlink(Path.c_str());
        ::rmdir(Dir.c_str());
    }
};

TSample& Sample() {
    static TSample Instance;
    return Instance;
}

// Offsets in the record of the fields of Width bytes.
std::vector<std::int32_t> FieldOffsets(const TTableInfo& Table, int Width) {
    std::vector<std::int32_t> Offsets;
    for (std::size_t i = 0; i < Table.FieldCount; ++i)
        if (Table.Fields[i].Width == Width)
            Offsets.push_back(Table.Fields[i].Offset);
    return Offsets;
}

std::int64_t WordReads() {
    return CountryTable.RecordCount *
           static_cast<std::int64_t>(FieldOffsets(CountryTable, 2).size());
}

std::int64_t NameBytes() {
    return static_cast<std::int64_t>(WarlordTable.RecordCount) * WarlordTable.NameWidth;
}

// ReadWord over every two-byte field of the 38 country records.
void BM_ReadWord(benchmark::State& State) {
    TQevFileDump& Image = Sample().Image;
    const std::vector<std::int32_t> Offsets = FieldOffsets(CountryTable, 2);
    for (auto _ : State) {
        std::uint32_t Sum = 0;
        for (int Index = 0; Index < CountryTable.RecordCount; ++Index) {
            Image.Offset = RecordStart(CountryTable, Index);
            for (const std::int32_t Pos : Offsets)
                Sum += Image.ReadWord(Pos);
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * WordReads());
}

void BM_PlainReadWord(benchmark::State& State) {
    const std::uint8_t* Bytes = Sample().Plain.data();
    const std::vector<std::int32_t> Offsets = FieldOffsets(CountryTable, 2);
    for (auto _ : State) {
        std::uint32_t Sum = 0;
        for (int Index = 0; Index < CountryTable.RecordCount; ++Index) {
            const std::uint8_t* Record = Bytes + RecordStart(CountryTable, Index);
            for (const std::int32_t Pos : Offsets) {
                std::uint16_t Value;
                std::memcpy(&Value, Record + Pos, sizeof Value);
                Sum += Value;
            }
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * WordReads());
}

// WriteWord into every two-byte field of the 38 country records.
void BM_WriteWord(benchmark::State& State) {
    TQevFileDump& Image = Sample().Image;
    const std::vector<std::int32_t> Offsets = FieldOffsets(CountryTable, 2);
    std::uint16_t Value = 0;
    for (auto _ : State) {
        for (int Index = 0; Index < CountryTable.RecordCount; ++Index) {
            Image.Offset = RecordStart(CountryTable, Index);
            for (const std::int32_t Pos : Offsets)
                Image.WriteWord(Value++, Pos);
        }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * WordReads());
}

void BM_PlainWriteWord(benchmark::State& State) {
    std::uint8_t* Bytes = Sample().Plain.data();
    const std::vector<std::int32_t> Offsets = FieldOffsets(CountryTable, 2);
    std::uint16_t Value = 0;
    for (auto _ : State) {
        for (int Index = 0; Index < CountryTable.RecordCount; ++Index) {
            std::uint8_t* Record = Bytes + RecordStart(CountryTable, Index);
            for (const std::int32_t Pos : Offsets) {
                std::memcpy(Record + Pos, &Value, sizeof Value);
                ++Value;
            }
        }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * WordReads());
}

// ReadChar over every name byte of the 255 warlord records, each byte stored
// in a buffer: what the editors' name list reads, delivered somewhere.
void BM_ReadChar(benchmark::State& State) {
    TQevFileDump& Image = Sample().Image;
    std::vector<char> Names(static_cast<std::size_t>(NameBytes()));
    benchmark::DoNotOptimize(Names.data());
    for (auto _ : State) {
        char* To = Names.data();
        for (int Index = 0; Index < WarlordTable.RecordCount; ++Index) {
            Image.Offset = RecordStart(WarlordTable, Index);
            for (std::int32_t i = 0; i < WarlordTable.NameWidth; ++i)
                *To++ = Image.ReadChar(i);
        }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * NameBytes());
}

// The same bytes into the same buffer, one memcpy of each name field.
void BM_PlainReadChar(benchmark::State& State) {
    const std::uint8_t* Bytes = Sample().Plain.data();
    const std::size_t Width = static_cast<std::size_t>(WarlordTable.NameWidth);
    std::vector<char> Names(static_cast<std::size_t>(NameBytes()));
    benchmark::DoNotOptimize(Names.data());
    for (auto _ : State) {
        char* To = Names.data();
        for (int Index = 0; Index < WarlordTable.RecordCount; ++Index, To += Width)
            std::memcpy(To, Bytes + RecordStart(WarlordTable, Index), Width);
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * NameBytes());
}

// ReadBlock of every warlord's name field into a buffer, one call a name.
void BM_ReadBlock(benchmark::State& State) {
    TQevFileDump& Image = Sample().Image;
    const std::int32_t Width = WarlordTable.NameWidth;
    std::vector<char> Names(static_cast<std::size_t>(NameBytes()));
    benchmark::DoNotOptimize(Names.data());
    for (auto _ : State) {
        char* To = Names.data();
        for (int Index = 0; Index < WarlordTable.RecordCount; ++Index, To += Width) {
            Image.Offset = RecordStart(WarlordTable, Index);
            Image.ReadBlock(0, To, Width);
        }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * NameBytes());
}

// The plain side of ReadBlock: the same copies as that of ReadChar.
void BM_PlainReadBlock(benchmark::State& State) {
    BM_PlainReadChar(State);
}

// The warlord editor's list: 255 names, zero bytes left out.
void BM_ListNames(benchmark::State& State) {
    TSample& S = Sample();
    TRecordEditor Editor(WarlordTable, S.Document);
    for (auto _ : State) {
        std::vector<std::string> Names = Editor.ListNames();
        benchmark::DoNotOptimize(Names.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * WarlordTable.RecordCount);
}

// A list of the same 255 strings, each name field copied whole by one memcpy
// (zero bytes kept: there is nothing to look at byte by byte).
void BM_PlainListNames(benchmark::State& State) {
    const std::uint8_t* Bytes = Sample().Plain.data();
    const std::size_t Width = static_cast<std::size_t>(WarlordTable.NameWidth);
    for (auto _ : State) {
        std::vector<std::string> Names;
        Names.reserve(static_cast<std::size_t>(WarlordTable.RecordCount));
        for (int Index = 0; Index < WarlordTable.RecordCount; ++Index) {
            std::string Name(Width, '\0');
            std::memcpy(Name.data(), Bytes + RecordStart(WarlordTable, Index), Width);
            Names.push_back(std::move(Name));
        }
        benchmark::DoNotOptimize(Names.data());
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(State.iterations() * WarlordTable.RecordCount);
}

// One record's value texts, records taken in turn.
void BM_ShowRecord(benchmark::State& State, const TTableInfo* Table) {
    TSample& S = Sample();
    TRecordEditor Editor(*Table, S.Document);
    int Index = 0;
    for (auto _ : State) {
        std::vector<std::string> Texts = Editor.ShowRecord(Index);
        benchmark::DoNotOptimize(Texts.data());
        if (++Index == Table->RecordCount)
            Index = 0;
    }
    State.SetItemsProcessed(State.iterations());
}

// One record's texts converted and stored, records taken in turn, each given
// the texts it shows (so the image keeps its bytes).
void BM_CommitRecord(benchmark::State& State, const TTableInfo* Table) {
    TSample& S = Sample();
    TRecordEditor Editor(*Table, S.Document);
    std::vector<std::vector<std::string>> Texts;
    for (int Index = 0; Index < Table->RecordCount; ++Index)
        Texts.push_back(Editor.ShowRecord(Index));
    int Index = 0;
    for (auto _ : State) {
        Editor.CommitRecord(Index, Texts[static_cast<std::size_t>(Index)]);
        benchmark::ClobberMemory();
        if (++Index == Table->RecordCount)
            Index = 0;
    }
    State.SetItemsProcessed(State.iterations());
}

// Value text: every value of a two-byte field in turn, shown.
void BM_ValueToText(benchmark::State& State) {
    std::uint32_t Value = 0;
    for (auto _ : State) {
        std::string Text = ValueToText(Value);
        benchmark::DoNotOptimize(Text.data());
        Value = (Value + 7919) & 0xFFFFu;
    }
    State.SetItemsProcessed(State.iterations());
}

// Value text taken back: the forms a user types, in turn.
void BM_TextToValue(benchmark::State& State) {
    const std::vector<std::string> Texts = {"0",    "12", " 12 ",  "9999", "65535", "$1F",
                                            "0x10", "-1", "70000", "+300", "00042", "XFFFF"};
    std::size_t i = 0;
    for (auto _ : State) {
        std::int32_t Value = TextToValue(Texts[i]);
        benchmark::DoNotOptimize(Value);
        if (++i == Texts.size())
            i = 0;
    }
    State.SetItemsProcessed(State.iterations());
}

// A text that is no integer: the conversion error, thrown and caught.
void BM_TextToValueError(benchmark::State& State) {
    const std::string Text = "1.5";
    for (auto _ : State) {
        try {
            benchmark::DoNotOptimize(TextToValue(Text));
        } catch (const EConvertError& E) {
            benchmark::DoNotOptimize(E.what());
        }
    }
    State.SetItemsProcessed(State.iterations());
}

} // namespace

BENCHMARK(BM_ReadWord);
BENCHMARK(BM_PlainReadWord);
BENCHMARK(BM_WriteWord);
BENCHMARK(BM_PlainWriteWord);
BENCHMARK(BM_ReadChar);
BENCHMARK(BM_PlainReadChar);
BENCHMARK(BM_ReadBlock);
BENCHMARK(BM_PlainReadBlock);
BENCHMARK(BM_ListNames);
BENCHMARK(BM_PlainListNames);
BENCHMARK_CAPTURE(BM_ShowRecord, countries, &CountryTable);
BENCHMARK_CAPTURE(BM_ShowRecord, warlords, &WarlordTable);
BENCHMARK_CAPTURE(BM_CommitRecord, countries, &CountryTable);
BENCHMARK_CAPTURE(BM_CommitRecord, warlords, &WarlordTable);
BENCHMARK(BM_ValueToText);
BENCHMARK(BM_TextToValue);
BENCHMARK(BM_TextToValueError);

BENCHMARK_MAIN();
