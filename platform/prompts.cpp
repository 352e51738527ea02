#include "platform/prompts.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "components/path_name.h"

TPrompts::~TPrompts() = default;
THelpEngine::~THelpEngine() = default;

namespace {

TQtPrompts& RealPrompts() {
    static TQtPrompts Real;
    return Real;
}

TPrompts* Installed = nullptr;
THelpEngine* Engine = nullptr;

QMessageBox::Icon IconOf(unsigned Flags) {
    switch (Flags & MB_ICONMASK) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

TPrompts& Prompts() {
    return Installed ? *Installed : RealPrompts();
}

TPrompts* SetPrompts(TPrompts* NewPrompts) {
    TPrompts* Old = Installed ? Installed : &RealPrompts();
    Installed = NewPrompts;
    return Old;
}

THelpEngine* SetHelpEngine(THelpEngine* NewEngine) {
    THelpEngine* Old = Engine;
    Engine = NewEngine;
    return Old;
}

THelpEngine* HelpEngine() {
    return Engine;
}

int TQtPrompts::MessageBox(QWidget* /*Owner*/, const QString& Text, const QString& Caption,
                           unsigned Flags, TMessageKind Kind) {
    // Without a parent the box is centred on the screen, as the system's boxes
    // owned by the hidden application window are; the modality keeps every
    // window of the program disabled while it is up.
    QMessageBox Box;
    Box.setWindowModality(Qt::ApplicationModal);
    Box.setTextFormat(Qt::PlainText);
    Box.setWindowTitle(Caption);
    Box.setText(Text);
    Box.setIcon(Kind == TMessageKind::ShowMessage ? QMessageBox::NoIcon : IconOf(Flags));
    const unsigned Buttons = Kind == TMessageKind::MessageBox ? Flags & MB_TYPEMASK : MB_OK;
    QPushButton* First = nullptr;
    QPushButton* No = nullptr;
    QPushButton* Cancel = nullptr;
    if (Buttons == MB_YESNO || Buttons == MB_YESNOCANCEL) {
        First = Box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        No = Box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        if (Buttons == MB_YESNOCANCEL)
            Cancel = Box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        Box.setEscapeButton(Cancel ? Cancel : No);
    } else {
        First = Box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        Box.setEscapeButton(First);
    }
    Box.setDefaultButton((Flags & MB_DEFMASK) == MB_DEFBUTTON2 && No ? No : First);
    // Qt wraps a text wider than 500 pixels, and Japanese then breaks
    // anywhere ("上書/きしますか"): the label is made as wide as the longest
    // line, as far as the screen allows.
    if (auto* Label = Box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        Label->ensurePolished();
        const QScreen* Screen = QGuiApplication::screenAt(QCursor::pos());
        if (!Screen)
            Screen = QGuiApplication::primaryScreen();
        const int ScreenWidth = Screen ? Screen->availableGeometry().width() : 800;
        // Qt's own limit for a box on such a screen, less the icon and margins.
        const int BoxLimit = ScreenWidth <= 1024 ? ScreenWidth : std::min(ScreenWidth - 480, 1000);
        Label->setMinimumWidth(MessageTextWidth(Text, Label->fontMetrics(), BoxLimit - 120));
    }
    // The window that was active gets the keyboard back: left to the window
    // manager, it goes to whichever window it likes (the table's editor).
    const QPointer<QWidget> Before = QApplication::activeWindow();
    Box.exec();
    if (Before && Before->isVisible())
        Before->activateWindow();
    if (!No)
        return IDOK;
    if (Box.clickedButton() == First)
        return IDYES;
    return Box.clickedButton() == No ? IDNO : IDCANCEL;
}

QStringList QtNameFilters(const QString& Filter) {
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Result;
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        QStringList Masks = Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& Mask : Masks)
            Mask = Mask.trimmed();
        Result.append(Parts[I] + QStringLiteral(" (") + Masks.join(QLatin1Char(' ')) +
                      QLatin1Char(')'));
    }
    return Result;
}

int MessageTextWidth(const QString& Text, const QFontMetrics& Metrics, int MaxWidth) {
    int Widest = 0;
    for (const QString& Line : Text.split(QLatin1Char('\n')))
        Widest = std::max(Widest, Metrics.horizontalAdvance(Line));
    // A pixel of slack: the layout rounds the text's width down.
    return std::max(0, std::min(Widest + 1, MaxWidth));
}

QString TQtPrompts::OpenFileName(QWidget* Owner, const QString& Filter, const QString& InitialName,
                                 const QString& InitialDir) {
    QFileDialog Dialog(Owner);
#ifndef _WIN32
    // Qt's own dialog, not the desktop's: it honours the mask strictly and
    // takes a typed name that does not exist (AnyFile), as the system's open
    // dialog without options does. On Windows the system's own dialog does
    // both, speaks the user's language and knows the user's places.
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
#endif
    // The descriptions already name their masks ("セーブデータ（savedat.tvk）").
    Dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    Dialog.setDirectory(InitialDir.isEmpty() ? QDir::homePath() : InitialDir);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setWindowModality(Qt::ApplicationModal);
    const QStringList Filters = QtNameFilters(Filter);
    if (!Filters.isEmpty())
        Dialog.setNameFilters(Filters);
    if (!InitialName.isEmpty())
        Dialog.selectFile(InitialName);
    if (Dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList Chosen = Dialog.selectedFiles();
    return Chosen.isEmpty() ? QString() : Chosen.first();
}

void TQtPrompts::ShowHelp(const QString& HelpFile, int Context) {
    if (Engine) {
        Engine->ShowHelp(HelpFile, Context);
        return;
    }
    MessageBox(nullptr, QStringLiteral("ヘルプを表示できません。"), ProgramTitle(),
               MB_OK | MB_ICONSTOP, TMessageKind::MessageBox);
}

QString TitleFromExeName(const QString& ExePath) {
    // The text is UTF-8 here, whose bytes never pass for separators: code
    // page 65001 steps over none of them.
    const std::string Path = ExePath.toStdString();
    QString Name = QString::fromStdString(Path.substr(SplitPathName(Path, 65001).NameStart));
    const qsizetype Dot = Name.indexOf(QLatin1Char('.'));
    if (Dot >= 0)
        Name.truncate(Dot);
    if (Name.isEmpty())
        return Name;
    return Name.left(1).toUpper() + Name.mid(1).toLower();
}

QString ProgramTitle() {
    return TitleFromExeName(QCoreApplication::applicationFilePath());
}

QWidget* ActiveOwner() {
    if (QWidget* Modal = QApplication::activeModalWidget())
        return Modal;
    return QApplication::activeWindow();
}

void ShowError(const QString& Message) {
    Prompts().MessageBox(ActiveOwner(), Message + QLatin1Char('.'), ProgramTitle(),
                         MB_OK | MB_ICONSTOP, TMessageKind::MessageBox);
}

int TQtPrompts::ChooseItem(QWidget* Owner, const QString& Caption, const QString& Text,
                           const QStringList& Items) {
    QDialog Dialog(Owner);
    Dialog.setWindowTitle(Caption);
    Dialog.setWindowModality(Qt::ApplicationModal);
    auto* Column = new QVBoxLayout(&Dialog);
    Column->addWidget(new QLabel(Text, &Dialog));
    auto* List = new QListWidget(&Dialog);
    List->addItems(Items);
    List->setCurrentRow(0);
    Column->addWidget(List);
    auto* Buttons = new QDialogButtonBox(&Dialog);
    Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    Column->addWidget(Buttons);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    QObject::connect(List, &QListWidget::itemDoubleClicked, &Dialog, &QDialog::accept);
    Dialog.resize(Dialog.sizeHint().expandedTo(QSize(420, 240)));
    if (Dialog.exec() != QDialog::Accepted)
        return -1;
    return List->currentRow();
}
