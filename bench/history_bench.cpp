// What the history costs a load and a write of a save whose history holds
// many versions, beside the same with an empty one (its single version of
// today). bench/run prints Versions:500 against Versions:1 of each.
//
// The load: LoadFile, then KeepOnLoad, which finds a version of today and
// adds nothing. The write: BackUpAndSave of a new content each time, which
// keeps the file before it (one more version; at 500 the cap lets the
// oldest go). The empty history is put back to its one version between
// iterations, outside the timing.
//
// Nothing is removed while the benchmarks run: the versions the empty
// history lets go between iterations, and each history when its benchmark
// ends, are moved into a folder removed at the end. On ext4 without a journal
// (this machine's disk) an inode freed less than 30-60 s ago is skipped, at a
// cost, by every new file of its group, so that removing a history of 500
// files just before a run would charge the next run's new files for it: a
// cost of the benchmark, not of the history, and no user's history has just
// lost hundreds of files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "examples/sample_save.h"

namespace {

namespace fs = std::filesystem;

// Where spent files go until the end (see above).
fs::path SpentFolder() {
    static const fs::path Folder = [] {
        const char* Base = std::getenv("TMPDIR");
        fs::path Path = fs::path(Base && *Base ? Base : "/tmp") /
                        ("mired-history-bench-spent-" + std::to_string(std::rand()));
        fs::create_directories(Path);
        return Path;
    }();
    return Folder;
}

void Spend(const fs::path& Path) {
    static unsigned Number = 0;
    fs::rename(Path, SpentFolder() / std::to_string(Number++));
}

// A folder of its own under TMPDIR, with the save and a history of Count
// versions (the newest of today), removed at the end.
struct TPlace {
    fs::path Dir;
    std::string Save;
    std::unique_ptr<THistory> History;
    THistory* Previous = nullptr;

    explicit TPlace(int Count) {
        const char* Base = std::getenv("TMPDIR");
        Dir = fs::path(Base && *Base ? Base : "/tmp") /
              ("mired-history-bench-" + std::to_string(Count) + "-" + std::to_string(std::rand()));
        fs::create_directories(Dir);
        Save = (Dir / "savedat.tvk").string();
        History = std::make_unique<THistory>((Dir / "history").string());
        Previous = THistory::Install(History.get());
        std::vector<std::uint8_t> Bytes = MakeSampleSave();
        const auto Now = std::chrono::system_clock::now();
        // Older versions first, a minute apart, each of another content.
        for (int n = Count - 1; n >= 0; --n) {
            Bytes[0] = static_cast<std::uint8_t>(n);
            Bytes[1] = static_cast<std::uint8_t>(n >> 8);
            THistory Dated((Dir / "history").string(),
                           [Now, n] { return Now - std::chrono::minutes(n); });
            if (!WriteBytesToFile(Save, Bytes) || !Dated.KeepBeforeWrite(Save).empty()) {
                std::fprintf(stderr, "cannot make the history\n");
                std::exit(1);
            }
        }
        // On disk before the timing, as a user's history is: the metadata the
        // file system still holds dirty from making 500 files would be
        // written by the first fsyncs of the run (without a journal, ext4
        // ties such blocks to the files and folders that dirtied them).
        ::sync();
    }
    ~TPlace() {
        THistory::Install(Previous);
        Spend(Dir);
    }
};

void BM_LoadHistory(benchmark::State& State) {
    TPlace Place(static_cast<int>(State.range(0)));
    for (auto _ : State) {
        TQevFileDump Image;
        Image.FileName = Place.Save;
        if (!Image.LoadFile())
            State.SkipWithError("load failed");
        const std::string Warning = THistory::Current().KeepOnLoad(
            Place.Save, Image.Data(), static_cast<std::size_t>(Image.GetSize()));
        if (!Warning.empty())
            State.SkipWithError(Warning.c_str());
        benchmark::DoNotOptimize(Image.Data());
    }
}

void BM_WriteHistory(benchmark::State& State) {
    const int Count = static_cast<int>(State.range(0));
    TPlace Place(Count);
    TQevFileDump Image;
    Image.FileName = Place.Save;
    if (!Image.LoadFile())
        State.SkipWithError("load failed");
    std::uint16_t Round = 0;
    for (auto _ : State) {
        Image.WriteWord(++Round, 100);
        TQevBackUpFile BackUp;
        const TWriteResult Result = BackUpAndSave(Image, BackUp, Place.Save);
        if (!Result.Saved || !Result.HistoryWarning.empty())
            State.SkipWithError("write failed");
        if (Count == 1) {
            State.PauseTiming();
            const std::vector<THistory::TVersion> Versions =
                THistory::Current().Versions(Place.Save);
            for (std::size_t i = 1; i < Versions.size(); ++i)
                Spend(Versions[i].Path);
            State.ResumeTiming();
        }
    }
}

BENCHMARK(BM_LoadHistory)->ArgName("Versions")->Arg(1)->Arg(500)->UseRealTime();
BENCHMARK(BM_WriteHistory)->ArgName("Versions")->Arg(1)->Arg(500)->UseRealTime();

} // namespace

int main(int Count, char** Arguments) {
    benchmark::Initialize(&Count, Arguments);
    if (benchmark::ReportUnrecognizedArguments(Count, Arguments))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code Ignored;
    fs::remove_all(SpentFolder(), Ignored);
    return 0;
}
