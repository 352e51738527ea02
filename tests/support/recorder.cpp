/*
 * Stands in for the program's prompts so that tests run without dialogs. The four overrides share
 * one path: build a TPromptCall, fill in what its kind uses, take the front of the matching script
 * if there is one, append the record to Calls, then run OnCall. An answer is returned from the
 * local Call, so a callback may clear Calls or raise further prompts without disturbing it.
 */
#include "recorder.h"

// Previous is declared last, so Calls and the scripts already exist when SetPrompts makes this
// object reachable. Nested recorders must be destroyed in reverse order, or Previous would name a
// dead one.
TRecorder::TRecorder() : Previous(SetPrompts(this)) {}

TRecorder::~TRecorder() {
    SetPrompts(Previous);
}

std::vector<TPromptCall> TRecorder::Messages() const {
    std::vector<TPromptCall> Result;
    for (const TPromptCall& Call : Calls)
        if (Call.Kind == TPromptCall::MessageBoxCall || Call.Kind == TPromptCall::ShowMessageCall)
            Result.push_back(Call);
    return Result;
}

std::vector<QString> TRecorder::Texts() const {
    std::vector<QString> Result;
    for (const TPromptCall& Call : Messages())
        Result.push_back(Call.Text);
    return Result;
}

int TRecorder::MessageBox(QWidget* /*Owner*/, const QString& Text, const QString& Caption,
                          unsigned Flags, TMessageKind Kind) {
    TPromptCall Call;
    Call.Kind = Kind == TMessageKind::ShowMessage ? TPromptCall::ShowMessageCall
                                                  : TPromptCall::MessageBoxCall;
    Call.Text = Text;
    Call.Caption = Caption;
    Call.Flags = Flags;
    // The entry is removed before OnCall runs, so a prompt raised inside the callback gets the
    // next one.
    if (!Answers.empty()) {
        Call.Answer = Answers.front();
        Answers.pop_front();
    } else {
        // The mask drops icon and default-button bits, so MB_YESNO | MB_ICONQUESTION still counts
        // as MB_YESNO.
        const unsigned Buttons = Flags & MB_TYPEMASK;
        Call.Answer = Buttons == MB_YESNO         ? DefaultYesNo
                      : Buttons == MB_YESNOCANCEL ? DefaultYesNoCancel
                                                  : DefaultOk;
    }
    Calls.push_back(Call);
    if (OnCall)
        OnCall(Call);
    return Call.Answer;
}

QString TRecorder::OpenFileName(QWidget* /*Owner*/, const QString& Filter,
                                const QString& InitialName, const QString& InitialDir) {
    TPromptCall Call;
    Call.Kind = TPromptCall::OpenDialogCall;
    Call.Filter = Filter;
    Call.InitialName = InitialName;
    Call.InitialDir = InitialDir;
    if (!FileNames.empty()) {
        Call.FileName = FileNames.front();
        FileNames.pop_front();
    }
    Calls.push_back(Call);
    if (OnCall)
        OnCall(Call);
    return Call.FileName;
}

void TRecorder::ShowHelp(const QString& HelpFile, int Context) {
    TPromptCall Call;
    Call.Kind = TPromptCall::HelpCall;
    Call.HelpFile = HelpFile;
    Call.Context = Context;
    Calls.push_back(Call);
    if (OnCall)
        OnCall(Call);
}

int TRecorder::ChooseItem(QWidget* /*Owner*/, const QString& Caption, const QString& Text,
                          const QStringList& Items) {
    TPromptCall Call;
    Call.Kind = TPromptCall::ChoiceCall;
    Call.Caption = Caption;
    Call.Text = Text;
    Call.Items = Items;
    if (!Choices.empty()) {
        Call.Chosen = Choices.front();
        Choices.pop_front();
    }
    Calls.push_back(Call);
    if (OnCall)
        OnCall(Call);
    return Call.Chosen;
}
