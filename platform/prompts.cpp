#include "platform/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/application.h"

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
    QPushButton* First = nullptr;
    QPushButton* No = nullptr;
    if (Kind == TMessageKind::MessageBox && (Flags & MB_TYPEMASK) == MB_YESNO) {
        First = Box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
        No = Box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
        Box.setEscapeButton(No);
    } else {
        First = Box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        Box.setEscapeButton(First);
    }
    Box.setDefaultButton(First);
    Box.exec();
    if (No)
        return Box.clickedButton() == First ? IDYES : IDNO;
    return IDOK;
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

QString TQtPrompts::OpenFileName(QWidget* Owner, const QString& Filter,
                                 const QString& InitialName) {
    // Qt's own dialog, not the desktop's: it honours the mask strictly and
    // takes a typed name that does not exist (AnyFile), as the system's open
    // dialog without options does.
    QFileDialog Dialog(Owner);
    Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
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
    const QString Title = Application ? Application->Title() : QString();
    MessageBox(nullptr, QStringLiteral("ヘルプを表示できません。"), Title, MB_OK | MB_ICONSTOP,
               TMessageKind::MessageBox);
}
