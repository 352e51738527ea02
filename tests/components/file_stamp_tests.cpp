// The file stamp: tells a file another program wrote from the one stamped.
#include "components/file_stamp.h"

#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

// The temporary stream is closed at the end of the statement, so the file is complete before the
// caller stamps it. An existing file is cut to nothing first.
void Write(const std::string& Path, const std::string& Bytes) {
    std::ofstream(std::filesystem::u8path(Path), std::ios::binary | std::ios::trunc) << Bytes;
}

// Puts the modification time back to Stamp's, so that only the content tells.
void SetTime(const std::string& Path, const TFileStamp& Stamp) {
#ifdef _WIN32
    // FILETIME counts 100 ns from 1601, the stamp ns from 1970.
    const auto Ticks = static_cast<std::uint64_t>(Stamp.ModifiedNs / 100 + 116444736000000000ll);
    // The 64-bit count is split into its low and high halves, in that order.
    const FILETIME Time{static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
    const HANDLE File =
        CreateFileW(std::filesystem::u8path(Path).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    const bool Set = SetFileTime(File, nullptr, nullptr, &Time);
    // Closed before the assertion, which returns from the function when it fails and would leave
    // the handle open.
    CloseHandle(File);
    ASSERT_TRUE(Set);
#else
    timespec Times[2];
    Times[0].tv_sec = Times[1].tv_sec = Stamp.ModifiedNs / 1000000000;
    // The remainder goes in as nanoseconds: 1500000000 becomes 1 s and 500000000 ns. The access
    // time is set to the same value.
    Times[0].tv_nsec = Times[1].tv_nsec = Stamp.ModifiedNs % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
#endif
}

// Each test gets a fresh folder and starts without the file. Temp must stay declared before Path,
// which is built from it.
class FileStampTest : public ::testing::Test {
protected:
    const TTempDir Temp{"mired-stamp"};
    const std::string Path = Temp / "savedat.tvk";
};

} // namespace

TEST_F(FileStampTest, SameFileSameStamp) {
    Write(Path, "abcdef");
    const TFileStamp First = TFileStamp::Of(Path);
    EXPECT_TRUE(First.Exists);
    EXPECT_EQ(First.Size, 6);
    EXPECT_EQ(First.Digest,
              TFileStamp::DigestOf(reinterpret_cast<const std::uint8_t*>("abcdef"), 6));
    EXPECT_EQ(TFileStamp::Of(Path), First);
}

TEST_F(FileStampTest, ContentChangedWithinTheSameTickShows) {
    Write(Path, "abcdef");
    const TFileStamp First = TFileStamp::Of(Path);
    Write(Path, "abcdeX");
    // Length and time now equal those of the first stamp, so the digest alone can tell the two
    // apart.
    SetTime(Path, First);
    const TFileStamp Second = TFileStamp::Of(Path);
    EXPECT_EQ(Second.ModifiedNs, First.ModifiedNs);
    EXPECT_NE(Second, First);
}

TEST_F(FileStampTest, SameBytesWrittenAgainShowByTheirTime) {
    Write(Path, "abcdef");
    const TFileStamp First = TFileStamp::Of(Path);
    TFileStamp Later = First;
    // Moves the time by one second instead of waiting for the clock to advance.
    Later.ModifiedNs += 1000000000;
    SetTime(Path, Later);
    EXPECT_NE(TFileStamp::Of(Path), First);
}

TEST_F(FileStampTest, MissingFileOrFolderHasNoStamp) {
    EXPECT_FALSE(TFileStamp::Of(Path).Exists);
    EXPECT_FALSE(TFileStamp::Of(Temp.Path()).Exists);
    Write(Path, "");
    const TFileStamp Empty = TFileStamp::Of(Path);
    // An empty file does have a stamp, and Exists keeps it apart from that of a missing one.
    EXPECT_TRUE(Empty.Exists);
    EXPECT_NE(Empty, TFileStamp::Of(Path + ".gone"));
}

// The stamp of bytes just read is the file's own stamp while the file holds
// them, and differs from it once the file holds others.
TEST_F(FileStampTest, BytesJustReadStampAsTheFileDoes) {
    // Path is still consulted beside the bytes: without a regular file there, the result has no
    // stamp.
    const auto Of = [this](const std::string& Bytes) {
        return TFileStamp::OfBytes(Path, reinterpret_cast<const std::uint8_t*>(Bytes.data()),
                                   Bytes.size());
    };
    EXPECT_FALSE(Of("abcdef").Exists) << "no file";
    Write(Path, "abcdef");
    EXPECT_EQ(Of("abcdef"), TFileStamp::Of(Path));
    EXPECT_NE(Of("abcdeX"), TFileStamp::Of(Path)) << "the file changed since the read";
    Write(Path, "");
    // A null pointer is accepted together with a length of 0.
    EXPECT_EQ(TFileStamp::OfBytes(Path, nullptr, 0), TFileStamp::Of(Path));
    EXPECT_FALSE(TFileStamp::OfBytes(Temp.Path(), nullptr, 0).Exists) << "a folder";
}
