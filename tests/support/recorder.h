#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/prompts.h"

/// One prompt the program asked for.
struct TPromptCall {
    enum TKind { MessageBoxCall, ShowMessageCall, OpenDialogCall, HelpCall, ChoiceCall };
    TKind Kind = MessageBoxCall;
    QString Text;        ///< message text (message calls)
    QString Caption;     ///< caption (message calls)
    unsigned Flags = 0;  ///< MB_* style (message calls)
    QString Filter;      ///< "description|mask" (open dialog)
    QString InitialName; ///< preselected name (open dialog)
    QString InitialDir;  ///< the folder it starts in (open dialog)
    QString HelpFile;    ///< help file (help)
    int Context = 0;     ///< help context (help)
    int Answer = 0;      ///< button id returned (message calls)
    QString FileName;    ///< name returned (open dialog)
    QStringList Items;   ///< the list offered (choice; Caption and Text as for messages)
    int Chosen = -1;     ///< index returned (choice)
};

/// Prompts for tests: notes every call and answers from scripts instead of
/// showing anything. Constructing one installs it (SetPrompts); destroying it
/// reinstalls the prompts that were installed before.
///
/// Message answers come from Answers, front first; with Answers empty, an
/// MB_YESNO box gets DefaultYesNo, an MB_YESNOCANCEL box DefaultYesNoCancel
/// and every other box DefaultOk. Open dialogs
/// take their result from FileNames, front first; with FileNames empty they
/// answer "" (cancelled). Choices take their answer from Choices, front first;
/// with Choices empty they answer -1 (cancelled).
class TRecorder : public TPrompts {
public:
    TRecorder();
    ~TRecorder() override;
    TRecorder(const TRecorder&) = delete;
    TRecorder& operator=(const TRecorder&) = delete;

    std::vector<TPromptCall> Calls;
    std::deque<int> Answers;
    std::deque<QString> FileNames;
    std::deque<int> Choices;
    int DefaultOk = IDOK;
    int DefaultYesNo = IDYES;
    int DefaultYesNoCancel = IDCANCEL;
    /// Runs at each call, after it has been noted and before it answers (for a
    /// test that looks at the windows while the prompt would be shown).
    std::function<void(const TPromptCall&)> OnCall;

    /// The message calls only (MessageBox and ShowMessage), in order.
    std::vector<TPromptCall> Messages() const;
    /// The texts of the message calls, in order.
    std::vector<QString> Texts() const;
    void Clear() { Calls.clear(); }

    int MessageBox(QWidget* Owner, const QString& Text, const QString& Caption, unsigned Flags,
                   TMessageKind Kind) override;
    QString OpenFileName(QWidget* Owner, const QString& Filter, const QString& InitialName,
                         const QString& InitialDir) override;
    void ShowHelp(const QString& HelpFile, int Context) override;
    int ChooseItem(QWidget* Owner, const QString& Caption, const QString& Text,
                   const QStringList& Items) override;

private:
    TPrompts* Previous;
};
