/*
 * Pins the Japanese wording made from English reasons about history, locks and backups. A table
 * drives Reason with one message per row, while BackUpNotMade and HistoryWarning are called
 * directly with the errno value or flags that change their text. Whole strings are compared, line
 * breaks and punctuation included, so a changed wording fails here until the expected text
 * follows. The paths are only text; no file is opened.
 */
#include "text/japanese_reasons.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "row_name.h"

namespace {

struct TReasonCase {
    // Becomes the last part of the test's name through RowName, so it must be unique in the table
    // and consist of ASCII letters, digits or underscores, as GoogleTest requires.
    const char* Name;
    std::string English;
    std::string Japanese;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const TReasonCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ReasonTest : public testing::TestWithParam<TReasonCase> {};

// Every reason the history, the locks and the private folders give comes
// out in Japanese, with what to do where the user can do something.
TEST_P(ReasonTest, SaysItInJapanese) {
    EXPECT_EQ(JapaneseReasons::Reason(GetParam().English), GetParam().Japanese);
}

// The system's text for EACCES can differ between C libraries, so the CannotCreate row builds its
// input from it, while the Japanese it expects is fixed.
const std::string Denied = std::strerror(EACCES);

// The rows show the rules of the translation. The "history: " prefix and the "; no copy kept" tail
// disappear. What stands in the parentheses picks the advice: "(mode 0777)" leads to a chmod
// command, "(Everyone)" to the folder's security properties. In TwoLines both lines are translated
// separately and joined again. Text that is already Japanese passes unchanged, and an unknown
// reason is kept in English behind 詳しい理由, so that no information is lost.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ReasonTest,
    testing::Values(
        TReasonCase{
            "OpenToOthers",
            "history: /home/たろう/.local/share/QEV may be written by other users (mode "
            "0777); no copy kept",
            "/home/たろう/.local/share/QEV はほかのユーザーも書き込めます（モード 0777）。\n"
            "自分だけが書き込めるようにしてください（chmod go-w "
            "/home/たろう/.local/share/QEV）。"},
        TReasonCase{"PortableOpenToOthers",
                    "history: D:\\Mired\\data may be written by other users (Everyone); no "
                    "copy kept",
                    "D:\\Mired\\data はほかのユーザー（Everyone）も書き込めます。\n"
                    "フォルダーのプロパティの［セキュリティ］で、自分だけが使えるようにしてくださ"
                    "い。"},
        TReasonCase{"PortableReadByOthers",
                    "history: D:\\Mired\\data may be read by other users (Users); no copy kept",
                    "D:\\Mired\\data はほかのユーザー（Users）も読めます。\n"
                    "フォルダーのプロパティの［セキュリティ］で、自分だけが使えるようにしてくださ"
                    "い。"},
        TReasonCase{"PortableOnFat",
                    "history: E:\\Mired\\data may be read and written by anyone: its file "
                    "system (FAT32) keeps no permissions; no copy kept",
                    "E:\\Mired\\data のファイルシステム（FAT32）は権限を持たないため、だれでも"
                    "読み書きできます。\nMired のフォルダーを NTFS のドライブへ移すと、履歴が残り"
                    "ます。"},
        TReasonCase{"PortableOwnedByAnother",
                    "history: D:\\Mired\\data is owned by another user (はなこ)",
                    "D:\\Mired\\data はほかのユーザー（はなこ）のものです。\n"
                    "別の場所へ移すと、Mired が自分のものを作り直します。"},
        TReasonCase{"OwnedByAnother", "history: /d/QEV is owned by another user (uid 1001)",
                    "/d/QEV はほかのユーザー（uid 1001）のものです。\n"
                    "別の場所へ移すと、Mired が自分のものを作り直します。"},
        TReasonCase{"Link", "history: /d/QEV/MIRED_E is a symbolic link; no copy kept",
                    "/d/QEV/MIRED_E はシンボリックリンクです。\n"
                    "リンクを消すと、Mired がフォルダーを作り直します。"},
        TReasonCase{"CannotCreate", "history: cannot create /d/QEV: " + Denied,
                    "/d/QEV を作れません：書き込み（または読み取り）が許されていません。"},
        TReasonCase{"Damaged",
                    "/d/h/1.tvk is damaged: its content does not match the hash in its name",
                    "/d/h/1.tvk は壊れています（中身が名前のハッシュと合いません）。"
                    "ほかの版を選んでください。"},
        TReasonCase{"VersionIsALink", "/d/h/1.tvk is a symbolic link, which is not followed",
                    "/d/h/1.tvk はシンボリックリンクで、履歴の版ではありません（リンクの先は読み"
                    "ません）。ほかの版を選んでください。"},
        TReasonCase{"Locked",
                    "/s/savedat.tvk is locked by another program (process 12, mired-cli, "
                    "shared); gave up after 3 s",
                    "/s/savedat.tvk はほかのプログラム（プロセス 12、mired-cli、共有）が使用中です"
                    "（3 秒待ちました）。\nそのプログラムを終えてから、もう一度行ってください。"},
        TReasonCase{"DiskFull", "history: cannot keep a copy in /d/h (the disk is full or failed)",
                    "/d/h に写しを書き込めません（ディスクがいっぱいか、故障しています）。\n"
                    "ディスクに空きを作ってください。"},
        TReasonCase{"BadKeep",
                    "history: MIRED_HISTORY_KEEP='x' is not a number of versions (0 to 1000); it "
                    "is ignored",
                    "環境変数 MIRED_HISTORY_KEEP の値 'x' は版の数（0～1000）ではないため、"
                    "使いません。"},
        TReasonCase{"NoFolder", "history: no folder for it: neither XDG_DATA_HOME nor HOME is set",
                    "履歴を置くフォルダーがありません：環境変数 XDG_DATA_HOME も HOME "
                    "も設定されていません。"},
        TReasonCase{"TwoLines", "history: /d/a does not exist\nhistory: /d/b is no regular file",
                    "/d/a がありません。\n/d/b は通常のファイルではありません。"},
        TReasonCase{"AlreadyJapanese", "ファイル /s/x.tvk が開けません。",
                    "ファイル /s/x.tvk が開けません。"},
        TReasonCase{"Unknown", "history: something new", "詳しい理由: something new"}),
    RowName);

// A backup that could not be made is told with its name, why, and what to
// do; the backup component's own message adds nothing to its cause.
TEST(BackUpNotMade, SaysWhyAndWhatToDo) {
    // With an errno value the cause comes from that value: EISDIR becomes "a folder of the same
    // name", and the general message passed beside it does not appear in the result.
    EXPECT_EQ(JapaneseReasons::BackUpNotMade("/s/savedat.BAK",
                                             "バックアップ処理でエラーが発生しました。", EISDIR),
              "ただし、バックアップ /s/savedat.BAK は作れませんでした：同じ名前のフォルダーがあり"
              "ます。\n/s/savedat.BAK は今回書き換える前のファイルではありません。\n"
              "/s/savedat.BAK にあるものを別の場所へ移してください。"
              "そのあと、もう一度書き込むとバックアップが作られます。");
    // With errno 0 the cause is taken from the message instead. The text then ends without the
    // advice to write again, since another try under the same name would meet the same refusal.
    EXPECT_EQ(
        JapaneseReasons::BackUpNotMade(
            "/s/ savedat.BAK", "no backup made: the file name begins or ends with a blank", 0),
        "ただし、バックアップ /s/ savedat.BAK は作れませんでした。\n"
        "ファイル名の前後に空白があるため、バックアップは作りません。\n"
        "/s/ savedat.BAK は今回書き換える前のファイルではありません。");
}

// At a load nothing is written; before a write, whether it went through.
TEST(HistoryWarning, HeadingSaysWhenItHappened) {
    const std::string Reason = "history: /d/a does not exist";
    // The first flag selects the heading for a load, which says nothing about writing.
    EXPECT_EQ(JapaneseReasons::HistoryWarning(Reason, true, false),
              "読み込んだファイルの写しを履歴に残せませんでした。\n/d/a がありません。");
    // The second flag adds the parenthesised remark that the write went through.
    EXPECT_EQ(JapaneseReasons::HistoryWarning(Reason, false, true),
              "書き換える前のファイルを履歴に残せませんでした（書き込みは行いました）。\n"
              "/d/a がありません。");
    // With both flags false the remark is missing, so the user is not told of a write that did not
    // happen.
    EXPECT_EQ(JapaneseReasons::HistoryWarning(Reason, false, false),
              "書き換える前のファイルを履歴に残せませんでした。\n/d/a がありません。");
}

} // namespace
