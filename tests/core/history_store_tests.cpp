// The history where a write fails it: the version a restore writes back at
// the cap when the save then cannot be written, and the folder's list of
// versions when it is damaged in place. A file size limit (RLIMIT_FSIZE) is
// the failing disk here, so that the cases run unprivileged; it is POSIX's.
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevbkup.h"
#include "core/history.h"
#include "core/history_keep.h"
#include "core/restore.h"
#include "data_folder.h"
#include "history_fixture.h"
#include "row_name.h"

namespace {

namespace fs = std::filesystem;
using namespace HistoryFixture;

/// A history at its cap of versions: HistoryKeep::MaxVersions of them, a
/// minute apart, the newest a minute before Now. Version i (0 the newest)
/// holds Bytes(i).
class TFullHistoryTest : public THistoryTest {
protected:
    static TBytes Bytes(std::size_t i, std::size_t Size = 0) {
        TBytes Result = Content(1000 + static_cast<int>(i));
        Result.resize(std::max(Size, Result.size()), static_cast<std::uint8_t>(i));
        return Result;
    }

    /// Version Large holds LargeSize bytes, the others a few.
    void Fill(std::size_t Large, std::size_t LargeSize) {
        // The first write makes the folders; its version is then replaced.
        ASSERT_TRUE(Write(Content(1)).Saved);
        const std::string Folder = History.SaveFolder(Save);
        for (const THistory::TVersion& Version : History.Versions(Save))
            fs::remove(Version.Path);
        for (std::size_t i = 0; i < HistoryKeep::MaxVersions; ++i) {
            const TBytes Each = Bytes(i, i == Large ? LargeSize : 0);
            HistoryNames::TVersionName Name;
            Name.Time = Now - std::chrono::minutes(i + 1);
            Name.HasSize = true;
            Name.Size = Each.size();
            Name.Hash = HistoryNames::ContentHash(Each.data(), Each.size());
            const std::string Path = Folder + "/" + HistoryNames::VersionName(Name);
            WriteFile(Path, Each);
            // As the history writes them, whatever the umask.
            fs::permissions(Path, fs::perms::owner_read | fs::perms::owner_write);
        }
        fs::remove(Folder + "/versions");
        ASSERT_EQ(History.Versions(Save).size(), HistoryKeep::MaxVersions);
    }

    /// The contents of the whole versions in the history.
    std::set<TBytes> Held() {
        std::set<TBytes> Result;
        for (const THistory::TVersion& Version : History.Versions(Save)) {
            TBytes Read;
            std::string Error;
            if (History.ReadVersion(Save, Version, Read, Error))
                Result.insert(std::move(Read));
        }
        return Result;
    }
};

#ifndef _WIN32

/// Files beyond Limit bytes cannot be written while one lives (EFBIG).
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Limit) {
        getrlimit(RLIMIT_FSIZE, &FBefore);
        FSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Now = FBefore;
        Now.rlim_cur = Limit;
        setrlimit(RLIMIT_FSIZE, &Now);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FBefore);
        std::signal(SIGXFSZ, FSignal);
    }

private:
    rlimit FBefore{};
    void (*FSignal)(int) = nullptr;
};

struct TCapRestoreCase {
    const char* Name;
    std::size_t Number; ///< the version restored, 0 the newest
};

class RestoreAtTheCapTest : public TFullHistoryTest,
                            public testing::WithParamInterface<TCapRestoreCase> {};

// The version restored is larger than any file the limit lets be written:
// its save fails after the history took the file it replaces.
TEST_P(RestoreAtTheCapTest, AFailedSaveLosesNoVersionAndASuccessfulOneKeepsTheCap) {
    const std::size_t Oldest = HistoryKeep::MaxVersions - 1;
    const std::size_t Number = GetParam().Number;
    Fill(Number, 8192);
    const TBytes Wanted = Bytes(Number, 8192);
    const TBytes Before = ReadFile(Save);
    const THistory::TVersion Version = History.Versions(Save).at(Number);
    {
        const TFileSizeLimit Limit(4096);
        TRestore Restore;
        TQevBackUpFile BackUp;
        EXPECT_EQ(Restore.Run(Save, Version, {}, BackUp), TRestore::TStatus::Failed);
    }
    EXPECT_EQ(ReadFile(Save), Before);
    std::set<TBytes> Kept = Held();
    EXPECT_EQ(Kept.count(Wanted), 1u) << "the version restored is gone with the save that failed";
    // Only the oldest may have made room for the file the restore replaces.
    for (std::size_t i = 0; i < Oldest; ++i) {
        if (i != Number) {
            ASSERT_EQ(Kept.count(Bytes(i)), 1u) << "version " << i;
        }
    }

    // Undisturbed, the restore writes it back and the cap holds again.
    Now += 1min;
    TRestore Restore;
    TQevBackUpFile BackUp;
    ASSERT_EQ(Restore.Run(Save, Version, {}, BackUp), TRestore::TStatus::Restored);
    EXPECT_EQ(Restore.Result.HistoryWarning, "");
    EXPECT_EQ(ReadFile(Save), Wanted);
    EXPECT_EQ(History.Versions(Save).size(), HistoryKeep::MaxVersions);
    EXPECT_EQ(Held().count(Before), 1u) << "the file it replaced went into the history";
}

INSTANTIATE_TEST_SUITE_P(Restores, RestoreAtTheCapTest,
                         testing::Values(TCapRestoreCase{"TheOldest", HistoryKeep::MaxVersions - 1},
                                         TCapRestoreCase{"TheNewest", 0}),
                         RowName);

#endif

// ---- the folder's list of versions ----

using ListTest = THistoryTest;

std::vector<std::string> Lines(const TBytes& Text) {
    std::vector<std::string> Result(1);
    for (const std::uint8_t Byte : Text) {
        if (Byte == '\n')
            Result.emplace_back();
        else
            Result.back() += static_cast<char>(Byte);
    }
    Result.pop_back();
    return Result;
}

TBytes Joined(const std::vector<std::string>& Lines) {
    TBytes Text;
    for (const std::string& Line : Lines) {
        Text.insert(Text.end(), Line.begin(), Line.end());
        Text.push_back('\n');
    }
    return Text;
}

// A list torn or written over in place may still read as a list: every line
// in its form, the count right, "end" at the end. A version it lost would be
// untracked for good, beyond every cap.
TEST_F(ListTest, AListThatLostALineInPlaceIsNotTaken) {
    for (int n = 1; n <= 3; ++n) {
        Now += 1min;
        ASSERT_TRUE(Write(Content(n)).Saved);
    }
    const std::string List = History.SaveFolder(Save) + "/versions";
    std::vector<std::string> Text = Lines(ReadFile(List));
    if (Text.empty())
        GTEST_SKIP() << "no list where the folder tells no stamp or whole seconds only";
    // The count is the line before the first version's; the oldest goes.
    std::size_t First = 0;
    while (First < Text.size() && Text[First].find('\t') == std::string::npos)
        ++First;
    ASSERT_EQ(Text[First - 1], "3");
    Text[First - 1] = "2";
    Text.erase(Text.begin() + static_cast<std::ptrdiff_t>(First) + 2);
    {
        // In place, as a torn write leaves it: the folder's names unchanged.
        std::fstream Out(List, std::ios::in | std::ios::out | std::ios::binary);
        const TBytes Bytes = Joined(Text);
        Out.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
        Out.flush();
        fs::resize_file(List, Bytes.size());
    }
    SetEnvironment(THistory::KeepVariable, "1");
    Now += 31 * 24h;
    ASSERT_TRUE(Write(Content(4)).Saved);
    EXPECT_EQ(Contents(), (std::vector<TBytes>{Content(3)}))
        << "the version the list lost is untracked";
}

} // namespace
