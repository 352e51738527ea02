// The watch of a file: a write in place, a new file moved over it and a file
// made again after it was gone are heard, again after each; never while a
// question or dialog is open, but while its own window is modal.
#include <filesystem>

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "platform/file_watch.h"

using namespace Qt::Literals::StringLiterals;

namespace {

enum class TWrite { InPlace, ByRename, Remade };

class FileWatchTest : public testing::TestWithParam<TWrite> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Path = Dir.filePath(u"savedat.tvk"_s);
        Put(Path, "first");
        TFileWatch::Enabled = true;
        // The watch belongs to a window shown modally, as an editor is.
        Window.setWindowModality(Qt::ApplicationModal);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Watch = new TFileWatch(&Window);
        Watch->DelayMs = 50;
        Watch->OnChange = [this] { ++Heard; };
        Watch->Watch(Path);
    }
    void TearDown() override { TFileWatch::Enabled = false; }

    static void Put(const QString& Name, const QByteArray& Bytes) {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(File.write(Bytes), Bytes.size());
    }
    void Write(const QByteArray& Bytes) {
        switch (GetParam()) {
        case TWrite::InPlace:
            Put(Path, Bytes);
            break;
        case TWrite::ByRename:
            Put(Path + u".new"_s, Bytes);
            std::filesystem::rename(QFile::encodeName(Path + u".new"_s).toStdString(),
                                    QFile::encodeName(Path).toStdString());
            break;
        case TWrite::Remade:
            ASSERT_TRUE(QFile::remove(Path));
            Put(Path, Bytes);
            break;
        }
    }

    QTemporaryDir Dir;
    QString Path;
    QWidget Window;
    TFileWatch* Watch = nullptr;
    int Heard = 0;
};

std::string WriteName(const testing::TestParamInfo<TWrite>& Info) {
    switch (Info.param) {
    case TWrite::InPlace:
        return "InPlace";
    case TWrite::ByRename:
        return "ByRename";
    case TWrite::Remade:
        return "Remade";
    }
    return "?";
}

INSTANTIATE_TEST_SUITE_P(Writes, FileWatchTest,
                         testing::Values(TWrite::InPlace, TWrite::ByRename, TWrite::Remade),
                         WriteName);

} // namespace

TEST_P(FileWatchTest, HearsEveryWriteAgainAfterTheFirst) {
    Write("second");
    EXPECT_TRUE(QTest::qWaitFor([this] { return Heard >= 1; }, 30000));
    const int After = Heard;
    Write("third");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Heard > After; }, 30000));
}

TEST_P(FileWatchTest, WaitsWhileAnotherModalWindowIsOpen) {
    QDialog Question(&Window);
    Question.setWindowModality(Qt::ApplicationModal);
    Question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Question));
    Write("second");
    // Many quiet times pass: none of them acts over the question.
    QTest::qWait(500);
    EXPECT_EQ(Heard, 0);
    Question.close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Heard >= 1; }, 30000));
}

TEST(FileWatch, WatchesNothingWhenTurnedOff) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath(u"savedat.tvk"_s);
    TFileWatch::Enabled = false;
    TFileWatch Watch;
    Watch.Watch(Path);
    EXPECT_TRUE(Watch.FileName().isEmpty());
}
