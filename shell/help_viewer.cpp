#include "shell/help_viewer.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/application.h"
#include "platform/fonts.h"

using namespace Qt::Literals::StringLiterals;

QString HelpTopicAnchor(int Context) {
    return u"context-"_s + QString::number(Context);
}

THelpWindow::THelpWindow(QWidget* Owner) : QWidget(Owner, Qt::Window) {
    setObjectName(u"HelpWindow"_s);
    setWindowTitle(u"Mired ヘルプ"_s);
    setFont(DesignFont(ProportionalFace(), 12));
    resize(560, 480);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(u"Browser"_s);
    // Links to other files or the web stay out of the help window.
    Browser->setOpenExternalLinks(false);

    ContentsButton = new QPushButton(u"目次"_s, this);
    ContentsButton->setObjectName(u"ContentsButton"_s);
    CloseButton = new QPushButton(u"閉じる"_s, this);
    CloseButton->setObjectName(u"CloseButton"_s);
    for (QPushButton* Button : {ContentsButton, CloseButton}) {
        Button->setAutoDefault(false);
        Button->setDefault(false);
    }

    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(ContentsButton);
    Buttons->addStretch(1);
    Buttons->addWidget(CloseButton);
    auto* Column = new QVBoxLayout(this);
    Column->addLayout(Buttons);
    Column->addWidget(Browser, 1);

    connect(ContentsButton, &QPushButton::clicked, this,
            [this] { Browser->scrollToAnchor(HelpTopicAnchor(1)); });
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
}

void THelpWindow::ShowTopic(const QString& FileName, int Context) {
    QUrl Url = QUrl::fromLocalFile(FileName);
    Url.setFragment(HelpTopicAnchor(Context));
    // The file's name ends in ".HLP", which says nothing about its content:
    // name the type so that it is always read as HTML.
    Browser->setSource(Url, QTextDocument::HtmlResource);
    const QString Title = Browser->documentTitle();
    if (!Title.isEmpty())
        setWindowTitle(Title);
}

THelpViewer::~THelpViewer() {
    // The installed viewer outlives the application object; a window left by
    // then goes with the process.
    if (QCoreApplication::instance())
        delete FWindow.data();
}

void THelpViewer::ShowHelp(const QString& HelpFile, int Context) {
    // The browser shows an empty page for a file it cannot read; look first,
    // so that the user learns why instead.
    QFile File(HelpFile);
    if (!File.open(QIODevice::ReadOnly) || File.size() == 0) {
        Application->ShowHelpFileError(HelpFile);
        return;
    }
    File.close();

    // A window shown modally blocks every window but its own children, so
    // the help window belongs to the window that asked for help.
    QWidget* Owner = QApplication::activeModalWidget();
    if (!Owner)
        Owner = QApplication::activeWindow();
    if (FWindow && Owner == FWindow.data())
        Owner = FWindow->parentWidget();
    if (!FWindow)
        FWindow = new THelpWindow(Owner);
    else if (FWindow->parentWidget() != Owner)
        FWindow->setParent(Owner, Qt::Window);

    FWindow->ShowTopic(HelpFile, Context);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void InstallHelpViewer() {
    // Lives until the program ends; its window dies with its owner or here.
    static THelpViewer Viewer;
    SetHelpEngine(&Viewer);
}
