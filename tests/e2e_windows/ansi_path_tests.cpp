// The editors on a Windows whose ANSI code page is 932, one that ignores the
// manifest's UTF-8 entry: a save whose path is Japanese loads through the
// dialog, the status bar names it as chosen, and a write replaces it with its
// .BAK beside it. This program has no manifest, so under Wine it runs with the
// locale's code page: CMake runs it with LC_ALL=ja_JP.UTF-8.

#include <cstdint>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "row_name.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct TJapanesePath {
    const char* Name; ///< of the row
    QString Folder;   ///< under the test's folder
    QString File;
    QString BackUp;
};

void PrintTo(const TJapanesePath& Path, std::ostream* Out) {
    *Out << Path.Name;
}

class AnsiCodePage932 : public EditorFixture, public testing::WithParamInterface<TJapanesePath> {
protected:
    // Through Qt's wide-character calls, past the ANSI code page.
    static std::vector<std::uint8_t> Read(const QString& Path) {
        QFile File(Path);
        if (!File.open(QIODevice::ReadOnly))
            return {};
        const QByteArray Bytes = File.readAll();
        return {Bytes.begin(), Bytes.end()};
    }
    static bool Write(const QString& Path, const std::vector<std::uint8_t>& Bytes) {
        QFile File(Path);
        const auto Size = static_cast<qint64>(Bytes.size());
        return File.open(QIODevice::WriteOnly) &&
               File.write(reinterpret_cast<const char*>(Bytes.data()), Size) == Size;
    }
};

TEST_P(AnsiCodePage932, LoadsShowsAndWritesTheSave) {
    // Worth something only where the ANSI code page is Shift-JIS.
    ASSERT_EQ(u"日"_s.toLocal8Bit(), QByteArray("\x93\xfa")) << "the ANSI code page is not 932";
    Open(TEditorKind::Country);
    const QString Folder = Dir.filePath(GetParam().Folder);
    ASSERT_TRUE(QDir().mkpath(Folder));
    // With the system's backslashes, as a player types or pastes a path.
    const QString Path = QDir::toNativeSeparators(Folder + u'/' + GetParam().File);
    ASSERT_TRUE(Write(Path, Original));

    LoadWithDialog(Path);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(Form->StatusBar1->PanelText(0), Path);
    ASSERT_EQ(Form->ComboBox1->count(), 38);

    Pick(2);
    Type(0, u"1234"_s);
    Click(Form->Button3);
    EXPECT_EQ(Messages(), std::vector<std::string>{Notice(u"データを書き換えました。"_s)});
    EXPECT_EQ(FieldOf(Read(Path), 2, 0), 1234U);
    EXPECT_EQ(Read(Folder + u'/' + GetParam().BackUp), Original);
}

INSTANTIATE_TEST_SUITE_P(JapaneseNames, AnsiCodePage932,
                         testing::Values(TJapanesePath{"JapaneseFolder", u"日本語のフォルダ"_s,
                                                       u"savedat.tvk"_s, u"savedat.BAK"_s},
                                         // ソ, 表 and 能 end in 0x5C, the backslash, in Shift-JIS.
                                         TJapanesePath{"BackslashInShiftJis", u"ソ表能"_s,
                                                       u"ソ表能.tvk"_s, u"ソ表能.BAK"_s},
                                         TJapanesePath{"FullWidthAndSpace", u"天下統一 セーブ"_s,
                                                       u"セーブ１.tvk"_s, u"セーブ１.BAK"_s},
                                         // Read in code page 932, the last byte of 語
                                         // and the backslash would be one character,
                                         // and the backup would go beside the folder.
                                         TJapanesePath{"NoExtensionInAFolderWithADot",
                                                       u"x.日本語"_s, u"savedat"_s,
                                                       u"savedat.BAK"_s}),
                         RowName);

} // namespace
