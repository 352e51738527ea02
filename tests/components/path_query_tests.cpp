// What the core asks the system of a path through components/: what a name
// is (SafeFile::KindOf) and the one name of a file (ResolvePath).
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "components/path_name.h"
#include "components/safe_file.h"
#include "row_name.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using SafeFile::TKind;

struct TKindCase {
    const char* Name;
    const char* Path; ///< in the test's folder, which holds file, folder,
                      ///< link (to file) and dangling (to nowhere)
    bool FollowLink;
    TKind Kind;
    bool Links; ///< needs symbolic links (a privilege on Windows)
};

class KindTest : public testing::TestWithParam<TKindCase> {};

TEST_P(KindTest, TellsWhatIsThere) {
    const TKindCase& Case = GetParam();
    TTempDir Dir;
    const fs::path Root = fs::u8path(Dir.Path());
    std::ofstream(Root / "file") << "x";
    fs::create_directory(Root / "folder");
    if (Case.Links) {
        std::error_code Error;
        fs::create_symlink(Root / "file", Root / "link", Error);
        if (!Error)
            fs::create_symlink(Root / "nowhere", Root / "dangling", Error);
        if (Error)
            GTEST_SKIP() << "no symbolic links here: " << Error.message();
    }
    TKind Kind = TKind::Other;
    std::string Error;
    EXPECT_TRUE(SafeFile::KindOf((Root / Case.Path).u8string(), Case.FollowLink, Kind, Error))
        << Error;
    EXPECT_EQ(Kind, Case.Kind);
}

INSTANTIATE_TEST_SUITE_P(
    Names, KindTest,
    testing::Values(TKindCase{"Missing", "none", false, TKind::Missing, false},
                    TKindCase{"AFileOnTheWayIsMissing", "file/x", true, TKind::Missing, false},
                    TKindCase{"Regular", "file", false, TKind::Regular, false},
                    TKindCase{"Folder", "folder", true, TKind::Folder, false},
                    TKindCase{"ALinkItself", "link", false, TKind::Link, true},
                    TKindCase{"WhatALinkLeadsTo", "link", true, TKind::Regular, true},
                    TKindCase{"ADanglingLinkIsThere", "dangling", false, TKind::Link, true},
                    TKindCase{"ADanglingLinkLeadsNowhere", "dangling", true, TKind::Missing, true}),
    RowName);

TEST(ResolvePathTest, GivesOneNameHoweverTheFileIsReached) {
    TTempDir Dir;
    const fs::path Root = fs::u8path(Dir.Path());
    fs::create_directory(Root / "saves");
    std::ofstream(Root / "saves" / "savedat.tvk") << "x";
    const std::string Direct = (Root / "saves" / "savedat.tvk").u8string();
    std::string Resolved, Error;
    ASSERT_TRUE(
        ResolvePath((Root / "saves" / ".." / "saves" / "savedat.tvk").u8string(), Resolved, Error))
        << Error;
    EXPECT_EQ(Resolved, Direct);
    // A name not there yet is resolved as far as the path exists.
    ASSERT_TRUE(ResolvePath((Root / "saves" / "." / "new.tvk").u8string(), Resolved, Error));
    EXPECT_EQ(Resolved, (Root / "saves" / "new.tvk").u8string());
    std::error_code Linked;
    fs::create_directory_symlink(Root / "saves", Root / "other", Linked);
    if (Linked)
        GTEST_SKIP() << "no symbolic links here: " << Linked.message();
    ASSERT_TRUE(ResolvePath((Root / "other" / "savedat.tvk").u8string(), Resolved, Error));
    EXPECT_EQ(Resolved, Direct);
}

} // namespace
