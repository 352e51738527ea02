#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/prompts.h"

class QPushButton;
class QTextBrowser;

/// The help file is HTML in UTF-8, as QTextBrowser shows it; its topics are
/// addressed by context number: topic N begins at the anchor "context-N"
/// (<a name="context-N">). Topic 1 is the contents.
QString HelpTopicAnchor(int Context);

/// The help window: the help file in a browser, with a button back to the
/// contents and one that closes the window. It is a separate window owned by
/// the window that asked for help (so that it can be used while that window
/// is shown modally) and is destroyed with it.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* Owner);

    QTextBrowser* Browser;
    QPushButton* ContentsButton;
    QPushButton* CloseButton;

    /// Shows FileName at topic Context: the view scrolls so that the topic's
    /// anchor is at its top (as far as the document allows). A context with
    /// no anchor in the file shows the file from its beginning.
    void ShowTopic(const QString& FileName, int Context);
};

/// The program's help engine. ShowHelp reads the file first; a file that
/// cannot be read or is empty gives Application->ShowHelpFileError(HelpFile)
/// and nothing else happens.
/// Otherwise the help window (made at the first request, reused while it
/// lives) shows the topic and comes to the front.
class THelpViewer : public THelpEngine {
public:
    THelpViewer() = default;
    ~THelpViewer() override;
    THelpViewer(const THelpViewer&) = delete;
    THelpViewer& operator=(const THelpViewer&) = delete;

    void ShowHelp(const QString& HelpFile, int Context) override;

    /// The help window, or null while none is open.
    THelpWindow* Window() const { return FWindow; }

private:
    QPointer<THelpWindow> FWindow;
};

/// Installs the program's help viewer as the platform's help engine; call
/// once from main after the application object is made. Application->
/// HelpContext then opens the help window.
void InstallHelpViewer();
