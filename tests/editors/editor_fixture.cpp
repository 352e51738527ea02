/*
 * Drives an editor window with simulated clicks, keys and input-method text, and works out the
 * bytes a save should hold from its own table of field positions. Open writes the sample save
 * before it creates, shows and activates the window, and the mouse and key helpers rely on that
 * window being there. Create also points Fact at the table of the chosen editor; the field helpers
 * read through it, so they need Create or Open first. Recorded prompts are turned into one text
 * line per call, so a test can compare their wording and order at once.
 */
#include "editor_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTest>

#include "editors/country_editor.h"
#include "editors/warlord_editor.h"
#include "examples/sample_save.h"
#include "platform/application.h"

using namespace Qt::Literals::StringLiterals;

// Both tables are function-local statics, so the references handed out, and the pointer kept in
// Fact, stay valid across Destroy and a later Create. Boxes stand in the order of Form->Edits, not
// of file position: here offset 40 comes before 36.
const TEditorFacts& Facts(TEditorKind Kind) {
    static const TEditorFacts Country{"Country",
                                      13372,
                                      64,
                                      38,
                                      u"UNIT2"_s,
                                      QSize(379, 444),
                                      {
                                          {12, 2, u"金"_s, 9999},
                                          {16, 2, u"兵糧"_s, 9999},
                                          {20, 2, u"石高"_s, 999},
                                          {24, 1, u"治水"_s, 100},
                                          {28, 2, u"商業"_s, 999},
                                          {32, 2, u"文化"_s, 999},
                                          {40, 1, u"民忠"_s, 100},
                                          {36, 2, u"人口"_s, 9999},
                                          {44, 2, u"城"_s, 999},
                                      }};
    static const TEditorFacts Warlord{"Warlord",
                                      2150,
                                      44,
                                      255,
                                      u"UNIT3"_s,
                                      QSize(380, 444),
                                      {
                                          {16, 1, u"年齢"_s, 255},
                                          {18, 1, u"政治"_s, 255},
                                          {19, 1, u"戦闘"_s, 255},
                                          {20, 1, u"魅力"_s, 255},
                                          {21, 1, u"野望"_s, 255},
                                          {36, 1, u"忠誠"_s, 255},
                                          {37, 1, u"兵士"_s, 255},
                                          {38, 1, u"訓練"_s, 255},
                                          {39, 1, u"武装"_s, 255},
                                          {25, 1, u"行動"_s, 255},
                                      }};
    // Any kind other than Country gets the Warlord table, so a third kind would need its own
    // branch.
    return Kind == TEditorKind::Country ? Country : Warlord;
}

std::string KindName(TEditorKind Kind) {
    return Facts(Kind).Name;
}

void PrintTo(TEditorKind Kind, std::ostream* Out) {
    *Out << KindName(Kind);
}

// Flags are printed in decimal: MB_OK | MB_ICONSTOP gives "16", and a plain notice gives "0".
std::string MessageLine(bool IsNotice, const QString& Caption, unsigned Flags,
                        const QString& Text) {
    return (IsNotice ? u"ShowMessage|"_s : u"MessageBox|"_s).toStdString() + Caption.toStdString() +
           "|" + std::to_string(Flags) + "|" + Text.toStdString();
}

// Every call that is not a ShowMessage is written as a MessageBox, so dialog and help calls have
// to be filtered out beforehand.
std::vector<std::string> Described(const std::vector<TPromptCall>& Calls) {
    std::vector<std::string> Lines;
    for (const TPromptCall& Call : Calls)
        Lines.push_back(MessageLine(Call.Kind == TPromptCall::ShowMessageCall, Call.Caption,
                                    Call.Flags, Call.Text));
    return Lines;
}

// Text is quoted as it was typed, so an emptied box is reported with nothing between the quotes.
std::string ConversionReport(const QString& Text) {
    return MessageLine(false, Application->Title(), MB_OK | MB_ICONSTOP,
                       u"'"_s + Text + u"' は整数ではありません."_s);
}

std::string Notice(const QString& Text) {
    return MessageLine(true, Application->Title(), MB_OK, Text);
}

void EditorFixture::TearDown() {
    Destroy();
}

// Form owns the window, while Form2 or Form3 merely refers to it. Destroy comes first when a
// window already exists, so that the old one is gone before the new one is built.
TEditorForm* EditorFixture::Create(TEditorKind AKind) {
    Kind = AKind;
    Fact = &Facts(AKind);
    if (AKind == TEditorKind::Country) {
        Form2 = NewForm<TForm2>(nullptr);
        Form.reset(Form2);
    } else {
        Form3 = NewForm<TForm3>(nullptr);
        Form.reset(Form3);
    }
    return Form.get();
}

// The global references are cleared after the window is deleted, so that neither is left pointing
// at it.
void EditorFixture::Destroy() {
    Form.reset();
    Form2 = nullptr;
    Form3 = nullptr;
}

// A failed ASSERT leaves this function but not the calling test. A second Open in one test writes
// the sample save afresh over the earlier one.
void EditorFixture::Open(TEditorKind AKind) {
    ASSERT_TRUE(Dir.isValid());
    ASSERT_TRUE(Placements.IsValid());
    ASSERT_TRUE(QDir(Dir.path()).mkpath(u"game"_s));
    SavePath = Dir.filePath(u"game/savedat.tvk"_s);
    Original = MakeSampleSave();
    ASSERT_TRUE(WriteBytesToFile(QFile::encodeName(SavePath).toStdString(), Original));

    Create(AKind);
    Form->Show();
    Form->activateWindow();
    // Focus and key events depend on the window being active, and activation arrives
    // asynchronously.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
}

QString EditorFixture::ShownPath() const {
    return QDir::toNativeSeparators(SavePath);
}

// The answer is queued before the click, because the dialog is asked for while the click is being
// handled.
void EditorFixture::LoadWithDialog(const QString& Path) {
    if (!Path.isEmpty())
        Recorder.FileNames.push_back(Path);
    Click(Form->Button1);
}

void EditorFixture::Pick(int Index) {
    TComboBox* Combo = Form->ComboBox1;
    // The user's click on the list takes the focus first, as it leaves a box.
    Click(Combo->lineEdit());
    Combo->showPopup();
    QAbstractItemView* View = Combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View->window()));
    const QModelIndex Item = View->model()->index(Index, 0);
    // An entry far down, such as 254, lies outside the visible part of the list; without
    // scrolling, the click would miss it.
    View->scrollTo(Item);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(Item).center());
    ASSERT_FALSE(View->window()->isVisible());
}

// The box keeps the focus afterwards, so its exit check has not run yet; a Tab or a click on
// another control sets it off.
void EditorFixture::Type(std::size_t Box, const QString& Text) {
    TEdit* Edit = Form->Edits.at(Box);
    Click(Edit);
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    bool Ascii = true;
    for (QChar Char : Text)
        Ascii = Ascii && Char.unicode() < 0x80;
    // Typing an empty string would send no key at all, so Backspace deletes the selected text
    // instead.
    if (Text.isEmpty()) {
        QTest::keyClick(Edit, Qt::Key_Backspace);
    } else if (Ascii) {
        QTest::keyClicks(Edit, Text);
    } else {
        // What the keyboard cannot type comes from the input method, as a
        // Japanese user types full-width text.
        QInputMethodEvent Commit;
        Commit.setCommitString(Text);
        QApplication::sendEvent(Edit, &Commit);
    }
}

void EditorFixture::Tab() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

void EditorFixture::Click(QWidget* Control) {
    QTest::mouseClick(Control, Qt::LeftButton);
}

// A file that cannot be read gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> EditorFixture::OnDisk(const QString& Path) const {
    return ReadBytesFromFile(QFile::encodeName(Path).toStdString())
        .value_or(std::vector<std::uint8_t>{});
}

QString EditorFixture::BackUpPath() const {
    return Dir.filePath(u"game/savedat.BAK"_s);
}

// For Country, record 2, box 0: 13372 + 2 * 64 + 12 = 13512. Index is not checked against Count,
// whereas a Box out of range throws.
std::size_t EditorFixture::FieldAt(int Index, std::size_t Box) const {
    return Fact->First + static_cast<std::size_t>(Index) * Fact->Size + Fact->Boxes.at(Box).Offset;
}

std::uint32_t EditorFixture::FieldOf(const std::vector<std::uint8_t>& Save, int Index,
                                     std::size_t Box) const {
    return GetValue(Save, FieldAt(Index, Box), Fact->Boxes.at(Box).Width);
}

// Changes the given buffer alone, which lets a test build the expected image one field at a time.
void EditorFixture::SetField(std::vector<std::uint8_t>& Save, int Index, std::size_t Box,
                             std::uint32_t Value) const {
    PutValue(Save, FieldAt(Index, Box), Fact->Boxes.at(Box).Width, Value);
}

std::vector<QString> EditorFixture::BoxTexts() const {
    std::vector<QString> Texts;
    for (const TEdit* Edit : Form->Edits)
        Texts.push_back(Edit->Text());
    return Texts;
}

// Gives plain decimal without padding and ignores Max, so a stored 65535 is expected as "65535"
// even where the exit check stops at 9999.
std::vector<QString> EditorFixture::RecordTexts(const std::vector<std::uint8_t>& Save,
                                                int Index) const {
    std::vector<QString> Texts;
    for (std::size_t Box = 0; Box < Fact->Boxes.size(); ++Box)
        Texts.push_back(QString::number(FieldOf(Save, Index, Box)));
    return Texts;
}
